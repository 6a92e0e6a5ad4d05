#include "StitcherRig.h"

#include "CameraParameters.h"
#include "Datastorage.h"
#include "Kernels.h"
#include "RigTestSupport.h"
#include "StitcherParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int size = 256;
constexpr double perDegree = 3.14159265358979323846 / 180.0;

StitcherRig::NearBox magentaBox(double x, double y, double z, double edge)
{
    StitcherRig::NearBox box{};
    box.centre = QVector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    box.size = QVector3D(static_cast<float>(edge), static_cast<float>(edge), static_cast<float>(edge));
    box.colour[0] = 1.0f;
    box.colour[1] = 0.2f;
    box.colour[2] = 1.0f;
    return box;
}

// The world ray of camera image position (x, y): the camera's centre and a unit direction.
void cameraRay(const StitcherRig& rig, int camera, double x, double y, double* origin, double* direction)
{
    const LensDescriptor lens = rig.lens(camera);
    const float centre = (lens.circleOffsetX + 0.5f * lens.circleScaleX) * lens.imageWidth;
    float d[3] = {0, 0, 1};
    EXPECT_NE(lensUnprojectAbout(&lens, centre, centre, static_cast<float>(x), static_cast<float>(y), d), 0);
    const StitcherRig::Camera& c = rig.camera(camera);
    float world[3];
    rotateByQuaternion(Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll), d[0], d[1], d[2], world);
    rig.worldPosition(camera, origin);
    for (int i = 0; i < 3; ++i) {
        direction[i] = world[i];
    }
}

double angleBetween(const double* a, const double* b)
{
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    return std::acos(std::max(-1.0, std::min(1.0, dot / (na * nb)))) / perDegree;
}

// The midpoint of the shortest segment between two rays.
void triangulate(const double* o1, const double* d1, const double* o2, const double* d2, double* point)
{
    const double w[3] = {o1[0] - o2[0], o1[1] - o2[1], o1[2] - o2[2]};
    auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    const double a = dot(d1, d1);
    const double b = dot(d1, d2);
    const double c = dot(d2, d2);
    const double d = dot(d1, w);
    const double e = dot(d2, w);
    const double den = a * c - b * b;
    const double s = (b * e - c * d) / den;
    const double t = (a * e - b * d) / den;
    for (int i = 0; i < 3; ++i) {
        point[i] = 0.5 * (o1[i] + s * d1[i] + o2[i] + t * d2[i]);
    }
}

struct BoxSighting
{
    const char* name;
    double centre[3]; // metres
    double edge;
    int cameraA;
    int cameraB;
};

void PrintTo(const BoxSighting& row, std::ostream* os)
{
    *os << row.name;
}

class NearBoxSightings : public testing::TestWithParam<BoxSighting>
{
};

} // namespace

// Both radial cameras of a pair see the box, each from its own place: the ray through the
// centroid of the box's pixels points from that camera at the box, well off the direction the
// rig's centre sees it in, and the two rays meet at the box.
TEST_P(NearBoxSightings, RadialPairSeesTheBoxWithItsParallax)
{
    const BoxSighting& row = GetParam();
    const double* c = row.centre;
    StitcherRig rig(size, 2.0, magentaBox(c[0], c[1], c[2], row.edge));
    double origins[2][3];
    double rays[2][3];
    const int cameras[2] = {row.cameraA, row.cameraB};
    for (int i = 0; i < 2; ++i) {
        const Blob blob = findBlob(rig.image(cameras[i]), size, size, isMagenta);
        ASSERT_GT(blob.count, 40) << "camera " << cameras[i] << " does not see the box";
        cameraRay(rig, cameras[i], blob.x, blob.y, origins[i], rays[i]);
        const double toBox[3] = {c[0] - origins[i][0], c[1] - origins[i][1], c[2] - origins[i][2]};
        const double fromCentre = angleBetween(rays[i], c);
        std::printf("camera %d: box %.3f deg off its line of sight, %.3f deg off the centre's\n", cameras[i],
                    angleBetween(rays[i], toBox), fromCentre);
        EXPECT_LT(angleBetween(rays[i], toBox), 0.6);
        EXPECT_GT(fromCentre, 2.5) << "no parallax against the rig's centre";
    }
    double point[3];
    triangulate(origins[0], rays[0], origins[1], rays[1], point);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(point[i], c[i], 0.5 * row.edge + 0.008) << "axis " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(StitcherRig, NearBoxSightings,
                         testing::Values(BoxSighting{"ahead_cameras_1_2", {0.0, 0.0, 0.25}, 0.04, 1, 2},
                                         BoxSighting{"left_front_raised_cameras_0_1", {-0.26, -0.04, 0.15}, 0.04, 0, 1},
                                         BoxSighting{"right_cameras_2_3", {0.2, 0.02, 0.12}, 0.03, 3, 2}),
                         [](const testing::TestParamInfo<BoxSighting>& info) { return std::string(info.param.name); });

// The box hides the sphere behind it: a marker it covers is gone from the cameras that look
// through the box at it, while the same rig without the box shows it.
TEST(StitcherRig, NearBoxHidesTheMarkerBehindIt)
{
    const StitcherRig::Marker& red = StitcherRig::markers().at(0);
    StitcherRig open(size, 2.0);
    StitcherRig covered(size, 2.0, magentaBox(0.0, 0.0, 0.2, 0.1));
    for (int camera : {1, 2}) {
        EXPECT_GT(findBlob(open.image(camera), size, size, markerPicker(red.colour)).count, 20) << camera;
        EXPECT_EQ(findBlob(covered.image(camera), size, size, markerPicker(red.colour)).count, 0) << camera;
    }
}

namespace {

// Image position in a camera of a position in one of its prepared views (the views the flow
// estimator works on): unprojected about the S x S square's centre, turned by the camera's
// angles plus the view's, projected through the lens.
bool cameraPosition(const StitcherRig& rig, int camera, const QVector3D& angles, int viewSize, float vx, float vy,
                    float* px, float* py)
{
    const LensDescriptor lens = rig.lens(camera);
    const float centre = 0.5f * static_cast<float>(viewSize);
    float d[3];
    if (lensUnprojectAbout(&lens, centre, centre, vx, vy, d) == 0) {
        return false;
    }
    const StitcherRig::Camera& c = rig.camera(camera);
    const RotationQuaternion turn =
        Kernels::rotationQuaternion(c.yaw + angles.x(), c.pitch + angles.y(), c.roll + angles.z());
    float v[3];
    rotateByInverse(turn, d[0], d[1], d[2], v);
    return lensProject(&lens, v[0], v[1], v[2], px, py) != 0;
}

void bilinear(const std::vector<float>& image, int width, float x, float y, float* bgr)
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const int xi = std::min(width - 1, std::max(0, x0 + i));
                const int yj = std::min(width - 1, std::max(0, y0 + j));
                const float w = (i ? fx : 1.0f - fx) * (j ? fy : 1.0f - fy);
                sum += w * image[(static_cast<size_t>(yj) * width + xi) * 4 + c];
            }
        }
        bgr[c] = sum;
    }
}

struct FlowSlice
{
    const char* name;
    bool extra;
    int index;
};

void PrintTo(const FlowSlice& row, std::ostream* os)
{
    *os << row.name;
}

class AnalyticFlowSlices : public testing::TestWithParam<FlowSlice>
{
protected:
    // A near sphere and a box in front of the radial pair (1, 2), shared by the cases.
    struct Setup
    {
        explicit Setup(float maxLensFov)
            : rig(StitcherRig::Options{size, 0.2, magentaBox(0.0, 0.0, 0.11, 0.03), maxLensFov, std::nullopt})
            , store(&parameters)
        {
            rig.configure(parameters);
            rig.fill(store);
            store.updateSliceLayout(true, 90.0f, -90.0f, 6);
        }
        StitcherRig rig;
        StitcherParameters parameters;
        Datastorage store;
    };
    static Setup& setup()
    {
        static Setup normal(StitcherRig::defaultMaxLensFov);
        return normal;
    }
};

} // namespace

// The analytic flow takes a pixel of view A to the position in view B where the same scene point
// lies: both cameras' images show the same colour there, in main and extra slices, in both
// directions, also where the box stands in front of the sphere and hides parts of it from one
// camera only. Holding A's colour against B's at the same view position (no flow) differs much
// more, so the check has flows to find.
TEST_P(AnalyticFlowSlices, LeadsToTheSameScenePointInBothCameras)
{
    const FlowSlice& row = GetParam();
    Setup& s = setup();
    const SliceLayout& layout = s.store.sliceLayout();
    const Slice slice = row.extra ? layout.extraSlices.at(row.index) : layout.slices.at(row.index);
    const int S = static_cast<int>(s.rig.circleDiameter());
    const float scale = 0.5f;
    const int flowSize = static_cast<int>(static_cast<float>(S) * scale);
    const std::vector<float>& a = s.rig.image(slice.cameraA);
    const std::vector<float>& b = s.rig.image(slice.cameraB);
    int count = 0;
    int onBox = 0;
    int mismatched = 0;
    double difference = 0.0;
    double still = 0.0;
    double magnitude = 0.0;
    for (int y = 0; y < flowSize; ++y) {
        for (int x = 0; x < flowSize; ++x) {
            float u = 0.0f;
            float v = 0.0f;
            if (!s.rig.analyticFlow(slice, S, scale, static_cast<float>(x), static_cast<float>(y), &u, &v)) {
                continue;
            }
            const float ax = (static_cast<float>(x) + 0.5f) / scale - 0.5f;
            const float ay = (static_cast<float>(y) + 0.5f) / scale - 0.5f;
            float pa[2];
            float pb[2];
            float p0[2];
            if (!cameraPosition(s.rig, slice.cameraA, slice.angles, S, ax, ay, &pa[0], &pa[1]) ||
                !cameraPosition(s.rig, slice.cameraB, slice.reverseAngles, S, ax + u / scale, ay + v / scale, &pb[0],
                                &pb[1])) {
                ADD_FAILURE() << "a flow where a camera does not see the point, at " << x << ", " << y;
                continue;
            }
            float ca[3];
            float cb[3];
            bilinear(a, size, pa[0], pa[1], ca);
            bilinear(b, size, pb[0], pb[1], cb);
            float e = 0.0f;
            for (int i = 0; i < 3; ++i) {
                e = std::max(e, std::fabs(ca[i] - cb[i]));
            }
            difference += e;
            mismatched += e > 0.15f ? 1 : 0;
            onBox += isMagenta(ca) ? 1 : 0;
            if (cameraPosition(s.rig, slice.cameraB, slice.reverseAngles, S, ax, ay, &p0[0], &p0[1])) {
                float c0[3];
                bilinear(b, size, p0[0], p0[1], c0);
                float f = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    f = std::max(f, std::fabs(ca[i] - c0[i]));
                }
                still += f;
            }
            magnitude += std::hypot(u, v);
            ++count;
        }
    }
    ASSERT_GT(count, 20) << "the views share too few pixels";
    std::printf("%s: %d pixels (%d on the box), mean flow %.2f px, mean colour difference %.4f (without the "
                "flow %.4f), %d mismatched\n",
                row.name, count, onBox, magnitude / count, difference / count, still / count, mismatched);
    EXPECT_LT(difference / count, 0.02);
    EXPECT_LT(difference, 0.3 * still);
    // Bilinear samples across the box's outline may differ; a missed occlusion would show as a band.
    EXPECT_LE(mismatched, std::max(2, count / 100));
}

INSTANTIATE_TEST_SUITE_P(StitcherRig, AnalyticFlowSlices,
                         testing::Values(FlowSlice{"main_1_to_2", false, 2}, FlowSlice{"main_2_to_1", false, 3},
                                         FlowSlice{"main_0_to_1", false, 0}, FlowSlice{"extra_1_to_top_4", true, 4},
                                         FlowSlice{"extra_top_4_to_1", true, 5},
                                         FlowSlice{"extra_2_to_bottom_7", true, 18},
                                         FlowSlice{"extra_bottom_7_to_2", true, 19}),
                         [](const testing::TestParamInfo<FlowSlice>& info) { return std::string(info.param.name); });

// The store derives each camera's centre from its record's pose; filled from the rig, those centres
// are the cameras' places on the rig, and neighbouring radial cameras stand 30 mm apart.
TEST(StitcherRig, StoreCentresAreTheCamerasPlaces)
{
    StitcherRig rig(64);
    StitcherParameters parameters;
    rig.configure(parameters);
    Datastorage store(&parameters);
    rig.fill(store);
    for (int i = 0; i < StitcherRig::cameraCount; ++i) {
        SCOPED_TRACE(i);
        const CameraParameters& camera = store.cameraParameters(i);
        const QVector4D origin = camera.inversePose * QVector4D(0, 0, 0, 1);
        const QVector3D place = 0.001f * rig.camera(i).position;
        EXPECT_NEAR(origin.x(), place.x(), 1e-6f);
        EXPECT_NEAR(origin.y(), place.y(), 1e-6f);
        EXPECT_NEAR(origin.z(), place.z(), 1e-6f);
        EXPECT_NEAR(camera.cameraCentre.x(), place.x(), 1e-6f);
        EXPECT_NEAR(camera.cameraCentre.y(), -place.y(), 1e-6f);
        EXPECT_NEAR(camera.cameraCentre.z(), -place.z(), 1e-6f);
    }
    for (int i = 0; i + 1 < 4; ++i) {
        const QVector4D a = store.cameraParameters(i).inversePose * QVector4D(0, 0, 0, 1);
        const QVector4D b = store.cameraParameters(i + 1).inversePose * QVector4D(0, 0, 0, 1);
        EXPECT_NEAR((b - a).toVector3D().length(), 0.030f, 1e-5f) << i;
    }
}
