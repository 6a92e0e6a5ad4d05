#include "CameraParameters.h"
#include "Datastorage.h"
#include "FlowFilter.h"
#include "KernelTestSupport.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"

#include <cstring>
#include <memory>

// The ring renderer's pieces and seam views, recorded instead of run, for a 3600-column panorama
// (ten columns a degree) so that the hand-worked columns are whole numbers.
namespace {

constexpr size_t W = 3600;

template <typename T>
T argument(const KernelLaunch& launch, size_t index)
{
    T value{};
    EXPECT_EQ(launch.argumentSizes.at(index), sizeof(T)) << "argument " << index;
    std::memcpy(&value, launch.argumentValues.at(index).data(), sizeof(T));
    return value;
}

void expectRotation(const RotationQuaternion& q, float yaw, float pitch, float roll)
{
    const RotationQuaternion expected = Kernels::rotationQuaternion(yaw, pitch, roll);
    EXPECT_NEAR(q.x, expected.x, 1e-5f);
    EXPECT_NEAR(q.y, expected.y, 1e-5f);
    EXPECT_NEAR(q.z, expected.z, 1e-5f);
    EXPECT_NEAR(q.w, expected.w, 1e-5f);
}

// One projection as the ring should enqueue it: camera, eye, first column, columns, and the
// yaw it is turned by (the camera's yaw less this shift for pieces; the yaw itself for views).
struct Expected
{
    int camera;
    int eye;
    float x;
    int width;
    float yaw;
};

struct RingCase
{
    const char* name;
    int count;
    QVector<float> seamAngles;
    bool smoothseams;
    std::vector<Expected> pieces;
    std::vector<Expected> views;
};

void PrintTo(const RingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The default seams on four cameras: centres -102.5, -42.5, 42.5, 102.5 and the back entry at
// 102.5 again, so the last piece is one column wide. Views: the seam j of the virtual camera at
// j * 90 - 225 degrees; the right eye's view of seam 0 starts at yaw -270, left of column 0.
const RingCase ringCases[] = {
    {"FourCamerasDefaultSeams",
     4,
     {-115, -90, -55, -30, 30, 55, 90, 115},
     true,
     {{0, 0, 775, 601, 77.5f},
      {1, 1, 775, 601, 77.5f},
      {1, 0, 1375, 851, 137.5f},
      {2, 1, 1375, 851, 137.5f},
      {2, 0, 2225, 601, 222.5f},
      {3, 1, 2225, 601, 222.5f},
      {3, 0, 2825, 1, 282.5f},
      {0, 1, 2825, 1, 282.5f}},
     {{0, 0, 650, 250, -290.0f},
      {0, 1, -900, 250, -135.0f},
      {0, 1, 2700, 250, -135.0f},
      {1, 0, 1250, 250, -260.0f},
      {1, 1, 650, 250, -200.0f},
      {2, 0, 2100, 250, -255.0f},
      {2, 1, 1250, 250, -170.0f},
      {3, 0, 2700, 250, -225.0f},
      {3, 1, 2100, 250, -165.0f}}},
    // Three cameras; the first piece starts left of column 0 and the last runs past column W:
    // each is projected a second time a turn further.
    {"ThreeCamerasPiecesOverTheEdges",
     3,
     {-200, -170, -80, -40, 40, 80},
     false,
     {{0, 0, -50, 1251, -5.0f},
      {0, 0, 3550, 1251, -5.0f},
      {1, 1, -50, 1251, -5.0f},
      {1, 1, 3550, 1251, -5.0f},
      {1, 0, 1200, 1201, 120.0f},
      {2, 1, 1200, 1201, 120.0f},
      {2, 0, 2400, 1251, 240.0f},
      {2, 0, -1200, 1251, 240.0f},
      {0, 1, 2400, 1251, 240.0f},
      {0, 1, -1200, 1251, 240.0f}},
     {}},
};

class RingTables : public testing::TestWithParam<RingCase>
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
};

float cameraYaw(int camera, int count)
{
    return static_cast<float>(camera) * 360.0f / static_cast<float>(count) - 180.0f;
}

} // namespace

TEST_P(RingTables, ProjectEachCameraAndViewIntoItsPieceOfEachEye)
{
    const RingCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    StitcherParameters parameters;
    parameters.panoramaOutputWidth = W;
    parameters.panoramaOutputHeight = 8;
    parameters.inputWidth = 16;
    parameters.inputHeight = 16;
    parameters.multisamplingFactor = 1.0f;
    parameters.seamAngles = c.seamAngles;
    parameters.smoothseams = c.smoothseams;
    // Only the pieces and views are looked at here.
    parameters.backseam = false;
    Datastorage store(&parameters);
    for (int i = 0; i < c.count; ++i) {
        store.setCameraParameters(i, cameraYaw(i, c.count), 1.0 + i, -2.0 - i, 8, 8, 0, 0, 0, 195, 5, 5, 0, 0, 0, 0);
    }
    SphericalStereoPanorama panorama;
    panorama.initialize(&store, &k, &parameters);
    // Recorded launches never reach OpenCL, so the handles only have to be told apart.
    auto fake = [](uintptr_t n) { return reinterpret_cast<cl_mem>(n); };
    std::vector<cl_mem> cameras;
    for (int i = 0; i < c.count; ++i) {
        cameras.push_back(fake(0x10 + i));
    }
    FlowFilter filter(&store, &k, &parameters);
    filter.width = 16;
    for (int i = 0; i < 2 * c.count; ++i) {
        filter.filteredFlows.append(fake(0x40 + i));
    }
    panorama.allocateImages();
    const cl_mem eyes[2] = {panorama.leftEye, panorama.rightEye};
    // The shared view stays in its image: no mask step swaps it.
    const cl_mem sharedView = panorama.viewImageSwap;
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    panorama.renderRadialRing(&filter, cameras.data(), c.count);
    k.recorder = nullptr;
    filter.filteredFlows.clear();

    size_t piece = 0;
    size_t view = 0;
    for (const KernelLaunch& launch : launches) {
        if (launch.label == "Kernels::rotatedSphericalImage") {
            ASSERT_LT(piece, c.pieces.size()) << c.name;
            const Expected& e = c.pieces[piece++];
            SCOPED_TRACE(testing::Message() << c.name << " piece " << piece - 1);
            EXPECT_EQ(argument<cl_mem>(launch, 0), cameras[e.camera]);
            EXPECT_EQ(argument<cl_mem>(launch, 1), eyes[e.eye]);
            EXPECT_EQ(argument<cl_float2>(launch, 4).s[0], e.x);
            EXPECT_EQ(argument<cl_int>(launch, 7), e.width);
            expectRotation(argument<RotationQuaternion>(launch, 5), cameraYaw(e.camera, c.count) - e.yaw,
                           1.0f + e.camera, -2.0f - e.camera);
        } else if (launch.label == "Kernels::rotatedSphericalImageNoDistortion") {
            ASSERT_LT(view, c.views.size()) << c.name;
            const Expected& e = c.views[view++];
            SCOPED_TRACE(testing::Message() << c.name << " view of seam " << e.camera);
            EXPECT_EQ(argument<cl_mem>(launch, 0), sharedView);
            EXPECT_EQ(argument<cl_mem>(launch, 1), eyes[e.eye]);
            EXPECT_EQ(argument<cl_float2>(launch, 2).s[0], e.x);
            EXPECT_EQ(argument<cl_int>(launch, 7), e.width);
            expectRotation(argument<RotationQuaternion>(launch, 3), e.yaw, 0.0f, 0.0f);
        }
    }
    EXPECT_EQ(piece, c.pieces.size()) << c.name;
    EXPECT_EQ(view, c.views.size()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ring, RingTables, testing::ValuesIn(ringCases),
                         [](const testing::TestParamInfo<RingCase>& info) { return info.param.name; });

// Rings the tables cannot serve are refused before anything is enqueued.
TEST(RingRefusals, TooFewCamerasSeamsOrMarginsAreErrors)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    struct Case
    {
        const char* name;
        int count;
        QVector<float> seamAngles;
        QVector<float> warpMargins;
    };
    const Case cases[] = {
        {"OneCamera", 1, {-115, -90, -55, -30, 30, 55, 90, 115}, {0.05f, 0.95f}},
        {"MoreCamerasThanSeams", 5, {-115, -90, -55, -30, 30, 55, 90, 115}, {0.05f, 0.95f, 0.05f, 0.95f, 0, 1, 0, 1}},
        {"TooFewMargins", 4, {-115, -90, -55, -30, 30, 55, 90, 115}, {0.05f, 0.95f}},
    };
    for (const Case& c : cases) {
        StitcherParameters parameters;
        parameters.seamAngles = c.seamAngles;
        parameters.warpMargins = c.warpMargins;
        Datastorage store(&parameters);
        SphericalStereoPanorama panorama;
        panorama.initialize(&store, &k, &parameters);
        const cl_mem cameras[5] = {};
        std::vector<KernelLaunch> launches;
        k.recorder = &launches;
        int32_t code = 0;
        try {
            panorama.renderRadialRing(nullptr, cameras, c.count);
        } catch (const StitcherException& e) {
            code = e.code;
        }
        k.recorder = nullptr;
        EXPECT_EQ(code, 1) << c.name;
        EXPECT_TRUE(launches.empty()) << c.name;
    }
}
