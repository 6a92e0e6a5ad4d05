#include "GroundTruthPanorama.h"

#include "Kernels.h"
#include "RigTestSupport.h"
#include "StitcherRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int W = 720;
constexpr int H = 360;
constexpr double perDegree = 3.14159265358979323846 / 180.0;
constexpr double infinite = std::numeric_limits<double>::infinity();
// The rig's cameras' focal length at 256 pixels: only sets the noise's wavelength.
constexpr float focal = 73.86f;

RigScene::NearBox magentaBox(double x, double y, double z, double sx, double sy, double sz)
{
    RigScene::NearBox box{};
    box.centre = QVector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    box.size = QVector3D(static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz));
    box.colour[0] = 1.0f;
    box.colour[1] = 0.2f;
    box.colour[2] = 1.0f;
    return box;
}

double columnOfYaw(double yaw)
{
    return (yaw + 180.0) * W / 360.0;
}

double rowOfPitch(double pitch)
{
    return (90.0 - pitch) * H / 180.0;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(a[i] - b[i])));
    }
    return largest;
}

} // namespace

// The coloured markers land at their yaw and pitch: column c stands for yaw c * 360 / W - 180,
// row r for pitch 90 - r * 180 / H; for the default markers and for a list the scene is given.
TEST(GroundTruthPanorama, MarkersLandAtTheirAnglesInTheMonoPanorama)
{
    const std::vector<RigScene::Marker> moved = {{25.0f, -5.0f, 3.0f, {1.0f, 0.1f, 0.1f}}};
    for (const std::vector<RigScene::Marker>& markers : {RigScene::markers(), moved}) {
        const RigScene scene(focal, 0.5, nullptr, markers);
        const std::vector<float> mono = GroundTruthPanorama::render(scene, GroundTruthPanorama::Mono, W, H);
        ASSERT_EQ(mono.size(), static_cast<size_t>(W) * H * 4);
        for (const RigScene::Marker& m : scene.sceneMarkers()) {
            const Blob blob = findBlob(mono, W, H, markerPicker(m.colour));
            ASSERT_GT(blob.count, 50) << "marker at yaw " << m.yaw << ", pitch " << m.pitch;
            EXPECT_NEAR(blob.x, columnOfYaw(m.yaw), 1.0) << "marker at yaw " << m.yaw << ", pitch " << m.pitch;
            EXPECT_NEAR(blob.y, rowOfPitch(m.pitch), 1.0) << "marker at yaw " << m.yaw << ", pitch " << m.pitch;
        }
    }
}

TEST(GroundTruthPanorama, GivesNothingForEmptySizesOrBadEyeRadii)
{
    const RigScene scene(focal, infinite, nullptr);
    struct Row
    {
        int width;
        int height;
        double radius;
    };
    for (const Row& row : {Row{0, H, 0.015}, Row{W, -1, 0.015}, Row{W, H, -0.01}, Row{W, H, infinite},
                           Row{W, H, std::numeric_limits<double>::quiet_NaN()}}) {
        EXPECT_TRUE(
            GroundTruthPanorama::render(scene, GroundTruthPanorama::LeftEye, row.width, row.height, row.radius).empty())
            << row.width << " x " << row.height << ", radius " << row.radius;
    }
    EXPECT_EQ(GroundTruthPanorama::render(scene, GroundTruthPanorama::LeftEye, 4, 2, 0.0).size(), 4u * 2u * 4u);
}

// With everything infinitely far the eyes' places do not matter: both eyes are the mono
// panorama. A near sphere makes them differ, so the eyes do start off the centre.
TEST(GroundTruthPanorama, EyesEqualTheMonoPanoramaOnlyAtInfinity)
{
    for (double radius : {infinite, 0.3}) {
        const RigScene scene(focal, radius, nullptr);
        const std::vector<float> mono = GroundTruthPanorama::render(scene, GroundTruthPanorama::Mono, W / 4, H / 4);
        for (GroundTruthPanorama::View eye : {GroundTruthPanorama::LeftEye, GroundTruthPanorama::RightEye}) {
            const std::vector<float> view = GroundTruthPanorama::render(scene, eye, W / 4, H / 4);
            ASSERT_EQ(view.size(), mono.size());
            if (std::isinf(radius)) {
                EXPECT_EQ(largestDifference(view, mono), 0.0) << "eye " << eye;
            } else {
                EXPECT_GT(largestDifference(view, mono), 0.1) << "eye " << eye;
            }
        }
    }
}

// The box from the left eye lies asin(r / D) further right (greater yaw) than from the centre,
// and from the right eye as far left, whichever way it stands; its pitch grows a little as the
// eye is nearer to it than the centre along the line of sight.
TEST(GroundTruthPanorama, NearBoxShowsCrossedDisparityInTheEyes)
{
    struct Row
    {
        const char* name;
        double centre[3];
        double size[3];
    };
    const Row rows[] = {{"plate ahead", {0.0, 0.0, 0.25}, {0.04, 0.04, 0.004}},
                        {"plate to the right, raised", {0.3, -0.05, 0.0}, {0.004, 0.04, 0.04}},
                        {"cube behind on the left", {-0.2, 0.02, -0.2}, {0.02, 0.02, 0.02}}};
    const double r = GroundTruthPanorama::defaultEyeRadius;
    for (const Row& row : rows) {
        const double* c = row.centre;
        const RigScene::NearBox box = magentaBox(c[0], c[1], c[2], row.size[0], row.size[1], row.size[2]);
        const RigScene scene(focal, infinite, &box);
        const double D = std::hypot(c[0], c[2]);
        const double yaw = std::atan2(c[0], c[2]) / perDegree;
        const double shift = std::asin(r / D) / perDegree;
        const double eyePitch = std::atan2(-c[1], std::sqrt(D * D - r * r)) / perDegree;
        struct Expected
        {
            GroundTruthPanorama::View view;
            double yaw;
            double pitch;
        };
        const Expected views[] = {{GroundTruthPanorama::Mono, yaw, std::atan2(-c[1], D) / perDegree},
                                  {GroundTruthPanorama::LeftEye, yaw + shift, eyePitch},
                                  {GroundTruthPanorama::RightEye, yaw - shift, eyePitch}};
        for (const Expected& e : views) {
            const Blob blob = findBlob(GroundTruthPanorama::render(scene, e.view, W, H), W, H, isMagenta);
            ASSERT_GT(blob.count, 30) << row.name << ", view " << e.view;
            std::printf("%s, view %d: box at column %.2f (expected %.2f), row %.2f (expected %.2f)\n", row.name, e.view,
                        blob.x, columnOfYaw(e.yaw), blob.y, rowOfPitch(e.pitch));
            EXPECT_NEAR(blob.x, columnOfYaw(e.yaw), 1.0) << row.name << ", view " << e.view;
            EXPECT_NEAR(blob.y, rowOfPitch(e.pitch), 1.0) << row.name << ", view " << e.view;
        }
    }
}

// The box hides what lies behind it from every view.
TEST(GroundTruthPanorama, NearBoxHidesTheMarkerBehindIt)
{
    const RigScene::Marker& red = RigScene::markers().at(0);
    const RigScene::NearBox box = magentaBox(0.0, 0.0, 0.25, 0.12, 0.12, 0.01);
    const RigScene open(focal, 0.5, nullptr);
    const RigScene covered(focal, 0.5, &box);
    for (GroundTruthPanorama::View view :
         {GroundTruthPanorama::Mono, GroundTruthPanorama::LeftEye, GroundTruthPanorama::RightEye}) {
        EXPECT_GT(
            findBlob(GroundTruthPanorama::render(open, view, W / 2, H / 2), W / 2, H / 2, markerPicker(red.colour))
                .count,
            20)
            << "view " << view;
        EXPECT_EQ(
            findBlob(GroundTruthPanorama::render(covered, view, W / 2, H / 2), W / 2, H / 2, markerPicker(red.colour))
                .count,
            0)
            << "view " << view;
    }
}

// The panorama and the cameras share their conventions: at infinity each camera's image, looked
// up through the lens model for a panorama pixel's direction turned into the camera (as the
// stitcher's projections do), shows what the mono panorama holds there.
TEST(GroundTruthPanorama, CamerasSeeWhatTheMonoPanoramaHoldsAtInfinity)
{
    StitcherRig rig(256);
    const int w = W / 2;
    const int h = H / 2;
    const std::vector<float> mono = GroundTruthPanorama::render(rig.scene(), GroundTruthPanorama::Mono, w, h);
    for (int camera = 0; camera < StitcherRig::cameraCount; ++camera) {
        const std::vector<float>& image = rig.image(camera);
        const LensDescriptor lens = rig.lens(camera);
        const StitcherRig::Camera& c = rig.camera(camera);
        const RotationQuaternion q = Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll);
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float d[3];
                panoramaDirection(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                  static_cast<float>(h), 0, d);
                float v[3];
                rotateByInverse(q, d[0], d[1], d[2], v);
                float px = 0.0f;
                float py = 0.0f;
                // Well inside the field, away from the image circle's edge.
                if (v[2] < std::cos(40.0 * perDegree) || lensProject(&lens, v[0], v[1], v[2], &px, &py) == 0) {
                    continue;
                }
                const int ix = static_cast<int>(std::floor(px));
                const int iy = static_cast<int>(std::floor(py));
                const float fx = px - static_cast<float>(ix);
                const float fy = py - static_cast<float>(iy);
                for (int channel = 0; channel < 3; ++channel) {
                    auto at = [&](int i, int j) {
                        return image[(static_cast<size_t>(iy + j) * rig.imageSize() + (ix + i)) * 4 + channel];
                    };
                    const float seen =
                        (1 - fy) * ((1 - fx) * at(0, 0) + fx * at(1, 0)) + fy * ((1 - fx) * at(0, 1) + fx * at(1, 1));
                    sum += std::fabs(seen - mono[(static_cast<size_t>(y) * w + x) * 4 + channel]);
                }
                ++count;
            }
        }
        ASSERT_GT(count, 500) << "camera " << camera;
        // Resampling leaves well under 0.005; a turned or mirrored convention about 0.14.
        EXPECT_LT(sum / (3 * count), 0.005) << "camera " << camera;
    }
}
