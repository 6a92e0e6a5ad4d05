#include "StitcherRig.h"

#include "Kernels.h"
#include "StitcherParameters.h"

#include <QString>
#include <algorithm>
#include <random>
#include <thread>

namespace {

constexpr float defaultFocal = 590.909119f;
constexpr float defaultCentre = 1024.0f;
constexpr float defaultDistortion[4] = {0.02359665f, -0.0103246104f, 0.00191163598f, -0.000130800006f};
constexpr float ringRadius = 30.0f;
constexpr float poleHeight = 20.0f;
constexpr float perDegree = 0.017453292f;

QVector3D ringPosition(float yaw, float fraction, float height)
{
    return QVector3D(ringRadius * fraction * std::sin(yaw * perDegree), height,
                     ringRadius * fraction * std::cos(yaw * perDegree));
}

} // namespace

StitcherRig::StitcherRig(int imageSize, double sphereRadius)
    : size(imageSize)
    , radius(sphereRadius)
{
    const float radialYaws[4] = {-90.0f, -30.0f, 30.0f, 90.0f};
    for (int i = 0; i < 4; ++i) {
        cameras[i] = Camera{radialYaws[i], 0.0f, 0.0f, ringPosition(radialYaws[i], 1.0f, 0.0f)};
    }
    // Up is -y in the camera and panorama frames.
    cameras[4] = Camera{-60.0f, 90.0f, 0.0f, ringPosition(-60.0f, 0.5f, -poleHeight)};
    cameras[5] = Camera{60.0f, 90.0f, 0.0f, ringPosition(60.0f, 0.5f, -poleHeight)};
    cameras[6] = Camera{-60.0f, -90.0f, 0.0f, ringPosition(-60.0f, 0.5f, poleHeight)};
    cameras[7] = Camera{60.0f, -90.0f, 0.0f, ringPosition(60.0f, 0.5f, poleHeight)};

    // Plane waves over the directions, of 12 to 40 pixels' wavelength at the lens's focal length.
    std::mt19937 random(2048);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float focal = defaultFocal * sizeFactor();
    for (int i = 0; i < 40; ++i) {
        const float z = 2.0f * unit(random) - 1.0f;
        const float a = 6.2831853f * unit(random);
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const float k = 6.2831853f * focal / (12.0f + 28.0f * unit(random));
        waves.push_back({k * r * std::cos(a), k * r * std::sin(a), k * z, 6.2831853f * unit(random),
                         0.03f * (0.5f + unit(random))});
    }
}

const std::vector<StitcherRig::Marker>& StitcherRig::markers()
{
    static const std::vector<Marker> list = {{0.0f, 0.0f, 3.0f, {1.0f, 0.1f, 0.1f}},
                                             {60.0f, 10.0f, 3.0f, {0.1f, 1.0f, 0.1f}},
                                             {-60.0f, -10.0f, 3.0f, {0.1f, 0.1f, 1.0f}},
                                             {0.0f, 45.0f, 3.0f, {1.0f, 1.0f, 0.1f}}};
    return list;
}

LensDescriptor StitcherRig::lens(int camera) const
{
    (void)camera;
    LensDescriptor l{};
    const float f = sizeFactor();
    const float diameter = circleDiameter();
    l.circleOffsetX = (defaultCentre * f - 0.5f * diameter) / static_cast<float>(size);
    l.circleOffsetY = l.circleOffsetX;
    l.circleScaleX = diameter / static_cast<float>(size);
    l.circleScaleY = l.circleScaleX;
    l.k0 = defaultDistortion[0];
    l.k1 = defaultDistortion[1];
    l.k2 = defaultDistortion[2];
    l.k3 = defaultDistortion[3];
    l.halfFov = 195.0f / 360.0f * 3.14159265f;
    l.meanFocal = defaultFocal * f;
    l.imageWidth = static_cast<float>(size);
    l.flowFov = 1.65806282f;
    l.maxLensFov = 1.70169604f;
    return l;
}

void StitcherRig::configure(StitcherParameters& parameters) const
{
    const float f = sizeFactor();
    parameters.inputWidth = static_cast<float>(size);
    parameters.inputHeight = static_cast<float>(size);
    parameters.lensDiameter = circleDiameter();
    parameters.leftInputMargin = static_cast<int32_t>(300.0f * f);
    parameters.rightInputMargin = static_cast<int32_t>(300.0f * f);
}

void StitcherRig::fill(Datastorage& store) const
{
    const float f = sizeFactor();
    for (int i = 0; i < cameraCount; ++i) {
        const Camera& c = cameras[i];
        store.setValue(QStringLiteral("d%1").arg(i + 1), circleDiameter());
        store.setCameraParameters(i, c.yaw, c.pitch, c.roll, defaultCentre * f, defaultCentre * f, c.position.x(),
                                  c.position.y(), c.position.z(), 195.0, defaultFocal * f, defaultFocal * f,
                                  defaultDistortion[0], defaultDistortion[1], defaultDistortion[2],
                                  defaultDistortion[3]);
    }
}

std::array<CaptureLensRecord, StitcherRig::cameraCount> StitcherRig::metadataRecords() const
{
    const float f = sizeFactor();
    std::array<CaptureLensRecord, cameraCount> records{};
    for (int i = 0; i < cameraCount; ++i) {
        const Camera& c = cameras[i];
        records[i] = CaptureLensRecord{i,
                                       -c.yaw,
                                       c.pitch,
                                       -c.roll,
                                       defaultCentre * f,
                                       defaultCentre * f,
                                       c.position.x(),
                                       c.position.y(),
                                       c.position.z(),
                                       195.0f,
                                       defaultFocal * f,
                                       defaultFocal * f,
                                       defaultDistortion[0],
                                       defaultDistortion[1],
                                       defaultDistortion[2],
                                       defaultDistortion[3]};
    }
    return records;
}

void StitcherRig::worldPosition(int camera, float* metres) const
{
    metres[0] = 0.001f * cameras[camera].position.x();
    metres[1] = 0.001f * cameras[camera].position.y();
    metres[2] = 0.001f * cameras[camera].position.z();
}

void StitcherRig::sceneColour(const float* origin, const float* direction, float* rgb) const
{
    // The point on the sphere, seen as a direction from the rig's centre.
    float u[3] = {direction[0], direction[1], direction[2]};
    if (std::isfinite(radius)) {
        const double b = origin[0] * direction[0] + origin[1] * direction[1] + origin[2] * direction[2];
        const double c = origin[0] * origin[0] + origin[1] * origin[1] + origin[2] * origin[2] - radius * radius;
        const double t = -b + std::sqrt(std::max(0.0, b * b - c));
        for (int i = 0; i < 3; ++i) {
            u[i] = static_cast<float>((origin[i] + t * direction[i]) / radius);
        }
    }
    float grey = 0.5f;
    for (const std::array<float, 5>& w : waves) {
        grey += w[4] * std::sin(w[0] * u[0] + w[1] * u[1] + w[2] * u[2] + w[3]);
    }
    rgb[0] = rgb[1] = rgb[2] = grey;
    for (const Marker& m : markers()) {
        const float p = m.pitch * perDegree;
        const float y = m.yaw * perDegree;
        const float d[3] = {std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)};
        const float c = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
        if (c > std::cos(m.radius * perDegree)) {
            for (int i = 0; i < 3; ++i) {
                rgb[i] = 0.5f * grey + 0.5f * m.colour[i];
            }
        }
    }
}

void StitcherRig::render(int camera, std::vector<float>& pixels) const
{
    pixels.assign(static_cast<size_t>(size) * size * 4, 0.0f);
    const LensDescriptor l = lens(camera);
    const float centre = (l.circleOffsetX + 0.5f * l.circleScaleX) * l.imageWidth;
    const RotationQuaternion q =
        Kernels::rotationQuaternion(cameras[camera].yaw, cameras[camera].pitch, cameras[camera].roll);
    float origin[3];
    worldPosition(camera, origin);
    const int threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int y = t; y < size; y += threads) {
                for (int x = 0; x < size; ++x) {
                    float sum[3] = {0, 0, 0};
                    int seen = 0;
                    for (int s = 0; s < 4; ++s) {
                        const float px = static_cast<float>(x) - 0.25f + 0.5f * static_cast<float>(s & 1);
                        const float py = static_cast<float>(y) - 0.25f + 0.5f * static_cast<float>(s >> 1);
                        float d[3];
                        if (lensUnprojectAbout(&l, centre, centre, px, py, d) == 0) {
                            continue;
                        }
                        float world[3];
                        rotateByQuaternion(q, d[0], d[1], d[2], world);
                        float rgb[3];
                        sceneColour(origin, world, rgb);
                        for (int i = 0; i < 3; ++i) {
                            sum[i] += rgb[i];
                        }
                        ++seen;
                    }
                    if (seen > 0) {
                        float* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
                        p[0] = sum[2] / seen;
                        p[1] = sum[1] / seen;
                        p[2] = sum[0] / seen;
                        p[3] = 1.0f;
                    }
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
}

const std::vector<float>& StitcherRig::image(int camera)
{
    std::lock_guard<std::mutex> guard(lock);
    if (images[camera].empty()) {
        render(camera, images[camera]);
    }
    return images[camera];
}

bool StitcherRig::analyticFlow(const Slice& slice, int viewSize, float scale, float x, float y, float* u,
                               float* v) const
{
    const LensDescriptor lensA = lens(slice.cameraA);
    const LensDescriptor lensB = lens(slice.cameraB);
    const Camera& a = cameras[slice.cameraA];
    const Camera& b = cameras[slice.cameraB];
    const float centre = 0.5f * static_cast<float>(viewSize);
    const float ax = (x + 0.5f) / scale - 0.5f;
    const float ay = (y + 0.5f) / scale - 0.5f;
    float view[3];
    if (lensUnprojectAbout(&lensA, centre, centre, ax, ay, view) == 0) {
        return false;
    }
    // The view's direction in camera A's frame, then in the world, as the kernels turn them.
    const RotationQuaternion turnA =
        Kernels::rotationQuaternion(a.yaw + slice.angles.x(), a.pitch + slice.angles.y(), a.roll + slice.angles.z());
    float inCamera[3];
    rotateByInverse(turnA, view[0], view[1], view[2], inCamera);
    float probe[2];
    if (lensProject(&lensA, inCamera[0], inCamera[1], inCamera[2], &probe[0], &probe[1]) == 0) {
        return false;
    }
    float world[3];
    rotateByQuaternion(Kernels::rotationQuaternion(a.yaw, a.pitch, a.roll), inCamera[0], inCamera[1], inCamera[2],
                       world);
    float origin[3];
    worldPosition(slice.cameraA, origin);
    float point[3] = {world[0], world[1], world[2]};
    float originB[3];
    worldPosition(slice.cameraB, originB);
    if (std::isfinite(radius)) {
        const double bb = origin[0] * world[0] + origin[1] * world[1] + origin[2] * world[2];
        const double c = origin[0] * origin[0] + origin[1] * origin[1] + origin[2] * origin[2] - radius * radius;
        const double t = -bb + std::sqrt(std::max(0.0, bb * bb - c));
        for (int i = 0; i < 3; ++i) {
            point[i] = static_cast<float>(origin[i] + t * world[i] - originB[i]);
        }
    }
    float inB[3];
    rotateByInverse(Kernels::rotationQuaternion(b.yaw, b.pitch, b.roll), point[0], point[1], point[2], inB);
    if (lensProject(&lensB, inB[0], inB[1], inB[2], &probe[0], &probe[1]) == 0) {
        return false;
    }
    const RotationQuaternion turnB = Kernels::rotationQuaternion(
        b.yaw + slice.reverseAngles.x(), b.pitch + slice.reverseAngles.y(), b.roll + slice.reverseAngles.z());
    float viewB[3];
    rotateByQuaternion(turnB, inB[0], inB[1], inB[2], viewB);
    LensDescriptor square = lensB;
    square.circleOffsetX = 0.0f;
    square.circleOffsetY = 0.0f;
    square.circleScaleX = 1.0f;
    square.circleScaleY = 1.0f;
    square.imageWidth = static_cast<float>(viewSize);
    float bx = 0.0f;
    float by = 0.0f;
    if (lensProject(&square, viewB[0], viewB[1], viewB[2], &bx, &by) == 0) {
        return false;
    }
    *u = (bx - ax) * scale;
    *v = (by - ay) * scale;
    return true;
}
