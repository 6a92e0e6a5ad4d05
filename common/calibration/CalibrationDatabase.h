#pragma once

#include "Matrix3.h"
#include "SpectralCsv.h"

#include <QMutex>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CalibrationData;
class Dimensions;
class FramePool;
class ReadableFrame;
class Ticket;
class WritableFrame;

// What a calibration query asks for. getData builds no value for IntegerBlackLevel, BlackLevel
// and the lens and pose numbers (cx to fieldofview), which the parameter getters answer; 8 has
// no meaning.
enum class CalibrationKey : int32_t
{
    FixedPatternNoise = 0,
    CCM = 1,
    deviceCCM = 2,
    wpgain = 3,
    brightness = 4,
    scale = 5,
    DeadPixelList = 6,
    IntegerBlackLevel = 7,
    SpatialBlackLevel = 9,
    BlackLevel = 10,
    InverseEncodingMapping = 11,
    DemosaicGamma = 12,
    cx = 13,
    cy = 14,
    fx = 15,
    fy = 16,
    K1 = 17,
    K2 = 18,
    K3 = 19,
    K4 = 20,
    yaw = 21,
    pitch = 22,
    roll = 23,
    extrinsic_x = 24,
    extrinsic_y = 25,
    extrinsic_z = 26,
    fieldofview = 27,
};

// One value asked for: unloaded until first built, then final until the device is removed.
struct CalibrationEntry
{
    enum State : int32_t
    {
        Unloaded = 0,
        Missing = 1,
        ValueHeld = 2,
        IntegerHeld = 3,
        FloatHeld = 4,
    };

    int32_t state = Unloaded;
    std::shared_ptr<ReadableFrame> value;
    int32_t integer = 0;
    float number = 0.0f;
};

// The local store of calibration packages: per camera (the ticket's device id) and sensor (its
// camera index) it builds each value once, from the camera's newest package in the directory,
// and keeps it. Queried from the stage threads of the image processing, stitcher, preview and
// readers: mutex serialises every public operation and guards every field below it, and is held
// for a whole build (zip reading and Lua included). Not recursive: nothing called under it locks
// it again. Value frames live in host memory and stay valid for as long as anyone holds them.
class CalibrationDatabase
{
public:
    // directory: the calibration directory, in the local 8-bit encoding.
    explicit CalibrationDatabase(const std::string& directory);
    virtual ~CalibrationDatabase();
    CalibrationDatabase(const CalibrationDatabase&) = delete;
    CalibrationDatabase& operator=(const CalibrationDatabase&) = delete;

    // The value's frame, or null when missing or when the key names no value getData builds.
    std::shared_ptr<ReadableFrame> getData(const Ticket& ticket, CalibrationKey key, int32_t a1 = 0, int32_t a2 = 0,
                                           int32_t a3 = 0);
    // The value's first 4, 9 or 1 floats; false and out untouched when it is missing.
    bool getVector4(const Ticket& ticket, CalibrationKey key, int32_t a1, float out[4]);
    bool getMatrix3(const Ticket& ticket, CalibrationKey key, int32_t a1, Matrix3& out);
    bool getScalar(const Ticket& ticket, CalibrationKey key, int32_t a1, float& out);
    // Lens and pose numbers (cx to fieldofview) and BlackLevel; the default when missing.
    float getSensorParameter(const Ticket& ticket, CalibrationKey key, float defaultValue);
    // IntegerBlackLevel; the default when missing.
    int32_t getSensorIntParameter(const Ticket& ticket, CalibrationKey key, int32_t defaultValue);
    // The bare file name of the device's package, empty when it has none.
    QString calibrationFileName(const Ticket& ticket);
    // Forgets the device's package and values, so that the next query reads the directory again.
    void removeDevice(const QString& deviceId);
    // A CSV table member of the device's package (a sensor's when sensorIndex >= 0), no header.
    bool readCsvTable(const QString& deviceId, int sensorIndex, const QString& name, FloatColumns& columns);
    bool readCsvTable(const QString& deviceId, int sensorIndex, const QString& name, DoubleColumns& columns);

    const std::string& directory() const { return calibrationDirectory; }

private:
    // The value builders of getData; called with mutex held.
    std::shared_ptr<ReadableFrame> buildFixedPatternNoise(const Ticket& ticket, int32_t selector);
    std::shared_ptr<ReadableFrame> buildSpatialBlackLevel(const Ticket& ticket, int32_t fallback, float& blackLevel);
    std::shared_ptr<ReadableFrame> buildInverseEncodingMapping(int32_t type, int32_t bits, int32_t parameter);
    std::shared_ptr<ReadableFrame> buildDemosaicGamma(int32_t bits);

    // A value frame being filled: its pool (kept by the store) and the frame's writable side.
    struct ValueFrame
    {
        std::shared_ptr<FramePool> pool;
        std::shared_ptr<WritableFrame> frame;
        void* data = nullptr;
        float* floats() const { return static_cast<float*>(data); }
    };

    // The device's package, opened on first use; null when it has none. Called with mutex held.
    CalibrationData* findData(const std::string& deviceId);
    template <class Columns>
    bool readCsvColumns(const QString& deviceId, int sensorIndex, const QString& name, Columns& columns);

    ValueFrame createValueFrame(const std::string& poolName, const Dimensions& dimensions);
    // Marks the frame written and takes it back ready; null when the pool refuses.
    static std::shared_ptr<ReadableFrame> publish(ValueFrame& value);

    std::shared_ptr<ReadableFrame> buildColourTable(const Ticket& ticket, CalibrationKey key, int32_t a1);
    std::shared_ptr<ReadableFrame> buildDeadPixelList(const Ticket& ticket);
    bool loadFixedPatternNoise(const Ticket& ticket, float* record);
    bool loadSpatialBlackLevel(const Ticket& ticket, float* record, float& blackLevel);

    using KeyEntries = std::map<int32_t, std::map<int32_t, CalibrationEntry>>;
    using SensorEntries = std::map<int32_t, KeyEntries>;

    const std::string calibrationDirectory;
    mutable QMutex mutex;
    std::map<std::string, SensorEntries> values;
    std::map<int32_t, std::map<int32_t, std::map<int32_t, CalibrationEntry>>> encodingValues;
    std::vector<std::shared_ptr<FramePool>> pools;
    std::map<std::string, std::unique_ptr<CalibrationData>> packages;
};

// Catmull-Rom interpolation between p1 and p2 at t, in double from float samples.
float catmullRom(float p0, float p1, float p2, float p3, float t);
// Along each of the four rows at tx, then down the four results at ty; samples row-major.
float bicubicCatmullRom(const float samples[16], float tx, float ty);
