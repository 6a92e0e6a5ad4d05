#pragma once

#include "CameraParameters.h"
#include "SliceLayout.h"

#include <CL/cl.h>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector4D>
#include <QVector>
#include <cstdint>

class GPUArray;
class StitcherParameters;

// One camera's lens values as handed to the capture-metadata export.
struct CaptureLensRecord
{
    int32_t camera;
    float yaw;
    float pitch;
    float roll;
    float centreX;
    float centreY;
    float positionX;
    float positionY;
    float positionZ;
    float fov;
    float focalX;
    float focalY;
    float k0;
    float k1;
    float k2;
    float k3;
};
static_assert(sizeof(CaptureLensRecord) == 64, "sixteen four-byte fields");

// The stage's store of camera data: named values, one camera record per camera, the slice
// layout and the lens defaults. Owned by the stage and changed only on the stage thread, never
// while flow jobs run; the jobs' worker threads read it concurrently through the const
// operations, which must not detach (no lock).
class Datastorage
{
public:
    // The export holds one record, which fits this many camera blocks behind the device block.
    static constexpr int maxExportRecords = 8;
    // Camera blocks naming a camera outside the rig are ignored on import.
    static constexpr int rigCameraCount = 8;

    explicit Datastorage(StitcherParameters* parameters);
    ~Datastorage();
    Datastorage(const Datastorage&) = delete;
    Datastorage& operator=(const Datastorage&) = delete;

    bool setFieldsOfView(float flowFov, float maxLensFov);
    void setValue(const QString& key, const QVariant& value);
    QVariant value(const QString& key) const;
    QList<QVariant> valueList(const QString& prefix, int first, int last) const;

    bool setCameraParameters(int camera, double yaw, double pitch, double roll, double centreX, double centreY,
                             double positionX, double positionY, double positionZ, double fov, double focalX,
                             double focalY, double k0, double k1, double k2, double k3);
    void checkIntrinsics();
    // Camera -1 is the panorama's virtual camera; any other index outside the list raises code 1.
    CameraParameters cameraParameters(int camera) const;
    int cameraCount() const { return cameras.size(); }
    void updatePanoramaCamera();
    bool allCamerasAtOrigin() const;

    void updateSliceLayout(bool extraFlows, float startAngle, float endAngle, int count);
    const SliceLayout& sliceLayout() const { return layout; }

    void createCLBuffers(GPUArray& gpus);
    cl_mem lensBuffer() const { return lens; }
    cl_mem inversePoseBuffer() const { return inversePose; }
    cl_mem poseBuffer() const { return pose; }

    void exportCaptureMetadata(const QString& path, const CaptureLensRecord* records, int count);
    void importCaptureMetadata(const QString& path);
    void load(const QString& path);
    void save(const QString& path);

    // The bytes of an export file, as exportCaptureMetadata writes them.
    static QByteArray captureMetadataBytes(const CaptureLensRecord* records, int count);

    float defaultFov = 195.0f;
    float defaultFocal = 590.909119f;
    QVector4D defaultDistortion{0.02359665f, -0.0103246104f, 0.00191163598f, -0.000130800006f};
    float flowFov = 1.65806282f;
    float maxLensFov = 1.70169604f;

private:
    void releaseBuffers();

    QHash<QString, QVariant> values;
    QVector<CameraParameters> cameras;
    CameraParameters panoramaCamera;
    SliceLayout layout;
    cl_mem lens = nullptr;
    cl_mem inversePose = nullptr;
    cl_mem pose = nullptr;
    StitcherParameters* parameters;
};
