#pragma once

#include "LuaTableRef.h"
#include "PfmImage.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>

struct zip;

// One opened calibration package of one camera: finds the newest package of the device in the
// calibration directory, and hands out its members' bytes, the Lua states of its metadata
// chunks and its PFM images. It keeps no lock: the store owns every instance and calls it only
// under the store's mutex.
class CalibrationData
{
public:
    // A member larger than this is taken as missing, so that a zip bomb cannot exhaust memory.
    static constexpr int64_t defaultMemberSizeLimit = int64_t(128) << 20;

    // The highest package format version open() reads; newer packages are not this program's to use.
    static uint32_t maxSupportedVersion();

    explicit CalibrationData(int64_t memberSizeLimit = defaultMemberSizeLimit);
    virtual ~CalibrationData();
    CalibrationData(const CalibrationData&) = delete;
    CalibrationData& operator=(const CalibrationData&) = delete;

    // Opens the device's package of the highest format version present (7 down to 2), the one
    // of largest stamp among them; outFileName, when given, receives its bare file name.
    bool open(const QString& directory, const QString& deviceId, QString* outFileName = nullptr);
    // Opens the package at path read-only and records path, stamp and version.
    bool openFile(const QString& path);
    // Opens a package held in memory (kept by the object); it has no path, stamp or version.
    bool openMemory(const QByteArray& bytes);

    const QString& path() const { return packagePath; }
    int32_t version() const { return formatVersion; }
    int32_t stamp() const { return releaseStamp; }

    // The first member whose name matches pattern (searched anywhere in the name unless
    // anchored); empty when none matches, it cannot be read whole or it is too large.
    QByteArray readMember(const QString& pattern);
    // The sensor id given for a sensor index by the top-level meta.dat; 0 when unknown.
    int32_t sensorId(int sensorIndex);
    // The sensor's own meta.dat, read once.
    QByteArray sensorMeta(int sensorIndex);
    // The first member matching "^<sensor id>/" + name; name is a pattern, not anchored at its end.
    QByteArray readSensorMember(int sensorIndex, const QString& name);
    // A state after running the sensor's meta.dat, made anew on every call.
    LuaState sensorLuaState(int sensorIndex);
    PfmImage readPfmMember(const QString& pattern);
    LuaState runLuaMember(const QString& pattern);

private:
    QString sensorFolder(int sensorIndex);
    void close();

    zip* archive = nullptr;
    int64_t memberSizeLimit;
    int32_t releaseStamp = 0;
    int32_t formatVersion = 0;
    QString packagePath;
    QByteArray archiveBytes;
    std::map<int, QByteArray> sensorMetaCache;
    std::map<int, int32_t> sensorIdCache;
};

// The release stamp of a package name (".._<8 lower-case hex digits>.zip"); 0 when absent or
// beyond the signed 32-bit range.
int32_t stampFromName(const QString& name);
// The format version of a package name ("_v<8 digits>_"); 0 when absent.
int32_t versionFromName(const QString& name);
// The sensor id as the folder name of its members: 8 upper-case hexadecimal digits.
QString sensorIdText(int32_t sensorId);
