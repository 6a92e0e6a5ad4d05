#pragma once

#include "Datastorage.h"
#include "LensModel.h"
#include "SliceLayout.h"

#include <QVector3D>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

class StitcherParameters;

// A synthetic eight-sensor rig: cameras 0 to 3 at record yaws -90, -30, 30 and 90 on a 60 mm
// ring, 4 and 5 looking up, 6 and 7 down, all with the default intrinsics at 2048 x 2048 or
// scaled to a smaller square. The scene is a sphere of radius R around the rig (infinitely far
// by default) carrying band-limited noise and a few coloured markers; camera images are ray
// traced through the lens model the kernels use, supersampled 2 x 2, each once and then kept.
// Thread-safe: images are made under a lock.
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
    struct Marker
    {
        float yaw;
        float pitch;
        float radius; // degrees
        float colour[3];
    };

    static constexpr int cameraCount = 8;
    static constexpr int fullSize = 2048;

    explicit StitcherRig(int imageSize = fullSize, double sphereRadius = std::numeric_limits<double>::infinity());

    int imageSize() const { return size; }
    float sizeFactor() const { return static_cast<float>(size) / fullSize; }
    float circleDiameter() const { return 1980.0f * sizeFactor(); }
    const Camera& camera(int index) const { return cameras[index]; }
    static const std::vector<Marker>& markers();
    LensDescriptor lens(int camera) const;

    // The parameters' input size and the store's records for every camera, as the stage sets
    // them from a frame's metadata (yaw and roll already negated back).
    void configure(StitcherParameters& parameters) const;
    void fill(Datastorage& store) const;
    // The capture-metadata records of the cameras in the signs the stage negates on import.
    std::array<CaptureLensRecord, cameraCount> metadataRecords() const;

    // RGBA floats (channels B, G, R, A as the stage's images hold them), imageSize square.
    const std::vector<float>& image(int camera);

    // Scene colour (R, G, B) seen along a world direction from a world point (metres).
    void sceneColour(const float* origin, const float* direction, float* rgb) const;

    // The exact flow between the prepared views of a slice at pixel (x, y) of the flow image:
    // view size S, flow scale scale. False where either view does not see the point.
    bool analyticFlow(const Slice& slice, int viewSize, float scale, float x, float y, float* u, float* v) const;

private:
    void render(int camera, std::vector<float>& pixels) const;
    void worldPosition(int camera, float* metres) const;

    int size;
    double radius;
    std::array<Camera, cameraCount> cameras;
    std::array<std::vector<float>, cameraCount> images;
    std::mutex lock;
    std::vector<std::array<float, 5>> waves;
};
