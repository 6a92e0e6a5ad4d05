/*
 * Holds one set of camera poses and lens values and derives from it what a stitching test needs:
 * settings and records for the stitcher, ray-traced camera images, and the exact flow between two
 * views. Because the records, the images and the flow share these numbers, a difference from the
 * stitcher's result is not a difference in geometry. Camera positions are kept in millimetres,
 * while the scene is traced in metres, so worldPosition() stands between them. The constructor
 * places the cameras, and images are then rendered on first request and kept.
 */
#include "StitcherRig.h"

#include "CameraParameters.h"
#include "Kernels.h"
#include "ParallelRows.h"
#include "StitcherParameters.h"

#include <QString>
#include <algorithm>

namespace {

// Focal length and centre are pixels of the 2048-pixel image and must be multiplied by
// sizeFactor() wherever they are used; the distortion and the field angles hold at any size.
constexpr float defaultFocal = 590.909119f;
constexpr float defaultCentre = 1024.0f;
constexpr float defaultDistortion[4] = {0.02359665f, -0.0103246104f, 0.00191163598f, -0.000130800006f};
constexpr float ringRadius = 30.0f;
constexpr float poleHeight = 20.0f;
constexpr float perDegree = 0.017453292f;
constexpr float defaultFlowFov = 1.65806282f;

// Yaw 0 is +z and yaw 90 is +x: yaw 90 at fraction 1 and height 0 gives about (30, 0, 0)
// millimetres.
QVector3D ringPosition(float yaw, float fraction, float height)
{
    return QVector3D(ringRadius * fraction * std::sin(yaw * perDegree), height,
                     ringRadius * fraction * std::cos(yaw * perDegree));
}

// The radial cameras stand on the full ring in its plane. The upper and lower pairs stand at half
// the radius, 15 mm from the axis, and 20 mm above or below that plane. The index order matters,
// since slices and records refer to cameras by it.
void placeCameras(std::array<StitcherRig::Camera, StitcherRig::cameraCount>& cameras)
{
    const float radialYaws[4] = {-90.0f, -30.0f, 30.0f, 90.0f};
    for (int i = 0; i < 4; ++i) {
        cameras[i] = StitcherRig::Camera{radialYaws[i], 0.0f, 0.0f, ringPosition(radialYaws[i], 1.0f, 0.0f)};
    }
    // Up is -y in the camera and panorama frames.
    cameras[4] = StitcherRig::Camera{-60.0f, 90.0f, 0.0f, ringPosition(-60.0f, 0.5f, -poleHeight)};
    cameras[5] = StitcherRig::Camera{60.0f, 90.0f, 0.0f, ringPosition(60.0f, 0.5f, -poleHeight)};
    cameras[6] = StitcherRig::Camera{-60.0f, -90.0f, 0.0f, ringPosition(-60.0f, 0.5f, poleHeight)};
    cameras[7] = StitcherRig::Camera{60.0f, -90.0f, 0.0f, ringPosition(60.0f, 0.5f, poleHeight)};
}

} // namespace

StitcherRig::StitcherRig(int imageSize, double sphereRadius)
    : StitcherRig(Options{imageSize, sphereRadius, std::nullopt, defaultMaxLensFov, std::nullopt})
{
}

StitcherRig::StitcherRig(int imageSize, double sphereRadius, const NearBox& box)
    : StitcherRig(Options{imageSize, sphereRadius, box, defaultMaxLensFov, std::nullopt})
{
}

// The scene gets the focal length scaled to the image size, 295.45 pixels for a 1024-pixel image,
// so that its noise keeps its wavelength in pixels at each size. It copies the box, so the pointer
// into the options is needed only during construction.
StitcherRig::StitcherRig(const Options& options)
    : size(options.imageSize)
    , maxLensFov(options.maxLensFov)
    , world(defaultFocal * static_cast<float>(options.imageSize) / fullSize, options.sphereRadius,
            options.nearBox ? &*options.nearBox : nullptr, options.markers.value_or(RigScene::markers()))
{
    placeCameras(cameras);
}

LensDescriptor StitcherRig::lens(int camera) const
{
    (void)camera;
    // All eight cameras share one lens, so the index does not change the result.
    LensDescriptor l{};
    const float f = sizeFactor();
    const float diameter = circleDiameter();
    // The circle is given as fractions of the image width, which do not depend on the size: at
    // 2048 pixels the offset is (1024 - 990) / 2048 = 0.0166 and the scale 1980 / 2048 = 0.967.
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
    l.flowFov = defaultFlowFov;
    l.maxLensFov = maxLensFov;
    return l;
}

void StitcherRig::configure(StitcherParameters& parameters) const
{
    const float f = sizeFactor();
    parameters.inputWidth = static_cast<float>(size);
    parameters.inputHeight = static_cast<float>(size);
    parameters.lensDiameter = circleDiameter();
    // The margins shrink with the image and are cut to whole pixels: a 1000-pixel image gives 146
    // from 146.48.
    parameters.leftInputMargin = static_cast<int32_t>(300.0f * f);
    parameters.rightInputMargin = static_cast<int32_t>(300.0f * f);
    parameters.maxLensFOV = maxLensFov;
}

void StitcherRig::fill(Datastorage& store) const
{
    const float f = sizeFactor();
    store.setFieldsOfView(defaultFlowFov, maxLensFov);
    for (int i = 0; i < cameraCount; ++i) {
        const Camera& c = cameras[i];
        // The diameter keys count from 1 (d1 to d8), the camera parameters from 0.
        store.setValue(QStringLiteral("d%1").arg(i + 1), circleDiameter());
        const QVector3D t = poseTranslation(i);
        store.setCameraParameters(i, c.yaw, c.pitch, c.roll, defaultCentre * f, defaultCentre * f, t.x(), t.y(), t.z(),
                                  195.0, defaultFocal * f, defaultFocal * f, defaultDistortion[0], defaultDistortion[1],
                                  defaultDistortion[2], defaultDistortion[3]);
    }
}

// Same values as fill() except that yaw and roll change sign, so camera 0 at yaw -90 is recorded
// as 90. The translation still comes from the pose with its signs unchanged.
std::array<CaptureLensRecord, StitcherRig::cameraCount> StitcherRig::metadataRecords() const
{
    const float f = sizeFactor();
    std::array<CaptureLensRecord, cameraCount> records{};
    for (int i = 0; i < cameraCount; ++i) {
        const Camera& c = cameras[i];
        const QVector3D t = poseTranslation(i);
        records[i] = CaptureLensRecord{i,
                                       -c.yaw,
                                       c.pitch,
                                       -c.roll,
                                       defaultCentre * f,
                                       defaultCentre * f,
                                       t.x(),
                                       t.y(),
                                       t.z(),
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

QVector3D StitcherRig::poseTranslation(int camera) const
{
    // The kernels turn panorama directions into a camera with the pose's rotation R, so the camera
    // sits physically at its inverse pose's origin -R^T t; t = -R place puts it at its place on the
    // rig (the store's cameraCentre is then the place with y and z negated).
    const Camera& c = cameras[camera];
    // The pose is built with a zero translation, so map() applies its rotation alone.
    const QMatrix4x4 rotation = cameraPoseMatrix(QVector3D(c.yaw, c.pitch, c.roll), QVector3D());
    return -rotation.map(c.position);
}

void StitcherRig::worldPosition(int camera, double* metres) const
{
    metres[0] = 0.001 * cameras[camera].position.x();
    metres[1] = 0.001 * cameras[camera].position.y();
    metres[2] = 0.001 * cameras[camera].position.z();
}

void StitcherRig::render(int camera, std::vector<float>& pixels) const
{
    // Pixels that no sample of the lens reaches keep these zeros, alpha included.
    pixels.assign(static_cast<size_t>(size) * size * 4, 0.0f);
    const LensDescriptor l = lens(camera);
    const float centre = (l.circleOffsetX + 0.5f * l.circleScaleX) * l.imageWidth;
    const RotationQuaternion q =
        Kernels::rotationQuaternion(cameras[camera].yaw, cameras[camera].pitch, cameras[camera].roll);
    double origin[3];
    worldPosition(camera, origin);
    parallelRows(size, [&](int y) {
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
                float turned[3];
                // The lens gives a direction in the camera's frame; the camera's own rotation
                // turns it into the rig frame the scene is traced in.
                rotateByQuaternion(q, d[0], d[1], d[2], turned);
                const double direction[3] = {turned[0], turned[1], turned[2]};
                float rgb[3];
                world.colour(origin, direction, rgb);
                for (int i = 0; i < 3; ++i) {
                    sum[i] += rgb[i];
                }
                ++seen;
            }
            // Dividing by the samples seen, not by four, keeps the circle's rim from darkening:
            // with one sample inside, the pixel takes that sample's full colour and alpha 1.
            if (seen > 0) {
                float* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
                p[0] = sum[2] / seen;
                p[1] = sum[1] / seen;
                p[2] = sum[0] / seen;
                p[3] = 1.0f;
            }
        }
    });
}

// An empty vector marks an image not yet made. The lock is held for the whole render, so a second
// caller waits instead of rendering again; render() and its row threads must therefore never call
// image(). A filled vector is not changed again, so the returned reference stays valid as long as
// the rig.
const std::vector<float>& StitcherRig::image(int camera)
{
    std::lock_guard<std::mutex> guard(lock);
    if (images[camera].empty()) {
        render(camera, images[camera]);
    }
    return images[camera];
}

std::vector<uint16_t> StitcherRig::packedFrame(int camera)
{
    const std::vector<float>& bgra = image(camera);
    std::vector<uint16_t> packed(bgra.size() / 4 * 3);
    const auto sample = [](float v) {
        // The noise is a sum of waves and can leave 0 to 1, so it is clamped before the conversion
        // to 16 bits; 0.5 becomes 32768.
        return static_cast<uint16_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 65535.0f));
    };
    for (size_t i = 0, n = bgra.size() / 4; i < n; ++i) {
        packed[3 * i] = sample(bgra[4 * i + 2]);
        packed[3 * i + 1] = sample(bgra[4 * i + 1]);
        packed[3 * i + 2] = sample(bgra[4 * i]);
    }
    return packed;
}

// Follows one pixel from A's view through camera A into the scene, then from the point it meets
// through camera B into B's view. Finite hits carry the parallax between the cameras; for a hit at
// infinity both rays are parallel and only the rotations count. The outputs are written only when
// the result is true.
bool StitcherRig::analyticFlow(const Slice& slice, int viewSize, float scale, float x, float y, float* u,
                               float* v) const
{
    const LensDescriptor lensA = lens(slice.cameraA);
    const LensDescriptor lensB = lens(slice.cameraB);
    const Camera& a = cameras[slice.cameraA];
    const Camera& b = cameras[slice.cameraB];
    const float centre = 0.5f * static_cast<float>(viewSize);
    // Maps pixel centres of the flow image to the view: at scale 0.5, x = 10 covers view pixels 20
    // and 21 and gives 20.5.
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
    // Only the return value matters here: it tells whether the camera's own lens sees the
    // direction, which the view's lens alone does not settle.
    float probe[2];
    if (lensProject(&lensA, inCamera[0], inCamera[1], inCamera[2], &probe[0], &probe[1]) == 0) {
        return false;
    }
    float turned[3];
    rotateByQuaternion(Kernels::rotationQuaternion(a.yaw, a.pitch, a.roll), inCamera[0], inCamera[1], inCamera[2],
                       turned);
    double origin[3];
    worldPosition(slice.cameraA, origin);
    const double direction[3] = {turned[0], turned[1], turned[2]};
    const RigScene::Hit hit = world.trace(origin, direction);
    double originB[3];
    worldPosition(slice.cameraB, originB);
    double toB[3];
    if (!world.reaches(originB, hit, toB)) {
        return false;
    }
    const float point[3] = {static_cast<float>(toB[0]), static_cast<float>(toB[1]), static_cast<float>(toB[2])};
    float inB[3];
    rotateByInverse(Kernels::rotationQuaternion(b.yaw, b.pitch, b.roll), point[0], point[1], point[2], inB);
    if (lensProject(&lensB, inB[0], inB[1], inB[2], &probe[0], &probe[1]) == 0) {
        return false;
    }
    const RotationQuaternion turnB = Kernels::rotationQuaternion(
        b.yaw + slice.reverseAngles.x(), b.pitch + slice.reverseAngles.y(), b.roll + slice.reverseAngles.z());
    float viewB[3];
    // The inverse turn led from A's view into its camera, so the forward turn leads from B's
    // camera into its view.
    rotateByQuaternion(turnB, inB[0], inB[1], inB[2], viewB);
    // B's view has the lens's focal length and distortion, but its circle spans the whole square.
    // This puts the centre at half the view size, the same centre A's view was unprojected about,
    // so the two positions can be subtracted.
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
    // The shift is measured in view pixels and scaled to flow-image pixels: 8 at scale 0.5 gives
    // 4.
    return true;
}
