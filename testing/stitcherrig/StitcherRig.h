#pragma once

#include "Datastorage.h"
#include "LensModel.h"
#include "RigScene.h"
#include "SliceLayout.h"

#include <QVector3D>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

class StitcherParameters;

// A synthetic eight-sensor rig: cameras 0 to 3 at record yaws -90, -30, 30 and 90 on a 60 mm
// ring, 4 and 5 looking up, 6 and 7 down, all with the default intrinsics at 2048 x 2048 or
// scaled to a smaller square. The scene (RigScene) is a sphere of radius R around the rig
// (infinitely far by default) carrying band-limited noise and a few coloured markers, and
// optionally a near box in front of it; camera images are ray traced through the lens model
// the kernels use, supersampled 2 x 2, each once and then kept. Ground-truth panoramas of the
// same scene: GroundTruthPanorama.
// Thread-safe: images are made under a lock; everything else is read-only after construction.
class StitcherRig
{
public:
    struct Camera
    {
        float yaw;
        float pitch;
        float roll;
        QVector3D position; // millimetres
    };
    using Marker = RigScene::Marker;
    using NearBox = RigScene::NearBox;

    static constexpr int cameraCount = 8;
    static constexpr int fullSize = 2048;
    // The data store's default lens field (radians): the largest angle off the axis the lens
    // model sees, 97.5 degrees of a 195-degree lens.
    static constexpr float defaultMaxLensFov = 1.70169604f;

    struct Options
    {
        int imageSize = fullSize;
        double sphereRadius = std::numeric_limits<double>::infinity(); // metres
        std::optional<NearBox> nearBox;
        float maxLensFov = defaultMaxLensFov;
        // The markers on the sphere; the scene's default list when not given.
        std::optional<std::vector<Marker>> markers;
    };

    explicit StitcherRig(int imageSize = fullSize, double sphereRadius = std::numeric_limits<double>::infinity());
    StitcherRig(int imageSize, double sphereRadius, const NearBox& box);
    explicit StitcherRig(const Options& options);

    int imageSize() const { return size; }
    float sizeFactor() const { return static_cast<float>(size) / fullSize; }
    float circleDiameter() const { return 1980.0f * sizeFactor(); }
    const Camera& camera(int index) const { return cameras[index]; }
    static const std::vector<Marker>& markers() { return RigScene::markers(); }
    const RigScene& scene() const { return world; }
    LensDescriptor lens(int camera) const;

    // The parameters' input size and lens field, and the store's fields of view and records for
    // every camera, as the stage sets them from a frame's metadata (yaw and roll already negated
    // back).
    void configure(StitcherParameters& parameters) const;
    void fill(Datastorage& store) const;
    // The position a camera's record carries (millimetres): the translation of its pose.
    QVector3D poseTranslation(int camera) const;
    // The capture-metadata records of the cameras in the signs the stage negates on import.
    std::array<CaptureLensRecord, cameraCount> metadataRecords() const;

    // RGBA floats (channels B, G, R, A as the stage's images hold them), imageSize square.
    const std::vector<float>& image(int camera);

    // The camera's image as a producer writes an input frame of the stage: packed R, G, B
    // 16-bit samples (full scale 65535), imageSize square, row 0 at the top.
    std::vector<uint16_t> packedFrame(int camera);

    // A camera's centre in the scene, metres.
    void worldPosition(int camera, double* metres) const;

    // The exact flow between the prepared views of a slice at pixel (x, y) of the flow image:
    // view size S, flow scale scale. Any slice: main (radial pairs) or extra (a radial camera
    // and a top or bottom one). False where either view does not see the point, or where B's
    // line of sight to the point A sees is blocked by the near box.
    bool analyticFlow(const Slice& slice, int viewSize, float scale, float x, float y, float* u, float* v) const;

private:
    void render(int camera, std::vector<float>& pixels) const;

    int size;
    float maxLensFov;
    RigScene world;
    std::array<Camera, cameraCount> cameras;
    std::array<std::vector<float>, cameraCount> images;
    std::mutex lock;
};
