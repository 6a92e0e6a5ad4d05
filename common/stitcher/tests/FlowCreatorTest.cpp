#include "FlowCreator.h"
#include "CameraParameters.h"
#include "Datastorage.h"
#include "FisheyeFlowEstimator.h"
#include "FlowTestSupport.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <QThreadPool>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace {

// A rig of 256 x 256 cameras (a circle of 247 pixels) and its store, with the extra slices; one
// per test process per sphere radius and lens field, as ray tracing the cameras is the slow part.
struct RigSetup
{
    RigSetup(double radius, float maxLensFov)
        : rig(StitcherRig::Options{256, radius, std::nullopt, maxLensFov, std::nullopt})
        , store(&parameters)
    {
        rig.configure(parameters);
        parameters.warpsForLevel = 3;
        parameters.minIterationsForWarp = 10;
        parameters.maxIterationsForWarp = 15;
        rig.fill(store);
        store.updateSliceLayout(true, 90.0f, -90.0f, 6);
    }
    StitcherRig rig;
    StitcherParameters parameters;
    Datastorage store;
};

RigSetup& rigAt(double radius, float maxLensFov = StitcherRig::defaultMaxLensFov)
{
    static std::map<std::pair<double, float>, std::unique_ptr<RigSetup>> setups;
    std::unique_ptr<RigSetup>& setup = setups[{radius, maxLensFov}];
    if (!setup) {
        setup = std::make_unique<RigSetup>(radius, maxLensFov);
    }
    return *setup;
}

class FlowCreatorTest : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    // The flow of main slice index over the rig's views, read back, and its error against the
    // analytic flow over the pixels both views see (away from the seen area's edge).
    FlowError pairFlowError(RigSetup& setup, int index, float* meanMagnitude)
    {
        return pairFlowError(setup, setup.store.sliceLayout().slices.at(index), meanMagnitude);
    }

    FlowError pairFlowError(RigSetup& setup, const Slice& slice, float* meanMagnitude)
    {
        const int size = setup.rig.imageSize();
        TestImage a(k, size, size, {CL_RGBA, CL_FLOAT}, setup.rig.image(slice.cameraA).data());
        TestImage b(k, size, size, {CL_RGBA, CL_FLOAT}, setup.rig.image(slice.cameraB).data());
        FlowCreator creator(0);
        creator.setResources(&setup.store, &k, &setup.parameters);
        creator.initializeFisheyeInput(a.mem, b.mem, slice, 0.5f);
        creator.calculateFlow(nullptr, 0, 1, slice.directionFlags[0], slice.directionFlags[1], slice.directionFlags[2],
                              slice.directionFlags[3], false);
        const int w = static_cast<int>(creator.flowWidth);
        const int h = static_cast<int>(creator.flowHeight);
        const std::vector<FlowVector> flow = readFlowImage(k, creator.flow, w, h);
        ResourceManager::releaseMemObject(creator.flow);
        creator.flow = nullptr;
        const int S = creator.fisheyeSize;
        const int left = creator.scaledLeftMargin;
        const int right = w - creator.scaledRightMargin;
        auto truth = [&](int x, int y, FlowVector* t) {
            return x >= left && x < right && y >= 0 && y < h &&
                   setup.rig.analyticFlow(slice, S, 0.5f, static_cast<float>(x), static_cast<float>(y), &t->x, &t->y);
        };
        double sum = 0.0;
        double magnitude = 0.0;
        int count = 0;
        FlowError error;
        const int border = 4;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                FlowVector t{};
                bool inside = truth(x, y, &t);
                for (int j = -border; inside && j <= border; j += border) {
                    for (int i = -border; inside && i <= border; i += border) {
                        FlowVector n{};
                        inside = truth(x + i, y + j, &n);
                    }
                }
                if (!inside) {
                    continue;
                }
                const FlowVector f = flow[static_cast<size_t>(y) * w + x];
                const float e = std::hypot(f.x - t.x, f.y - t.y);
                sum += e;
                magnitude += std::hypot(t.x, t.y);
                error.largest = std::max(error.largest, e);
                ++count;
            }
        }
        EXPECT_GT(count, 200) << "too few pixels seen by both views";
        error.mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
        *meanMagnitude = count > 0 ? static_cast<float>(magnitude / count) : 0.0f;
        return error;
    }

    Kernels& k = *SharedKernels::get();
};

} // namespace

// The default job at full size, recorded: 1980-pixel views cropped by 300 each side, estimated at
// 690 x 990 and placed back into 990 x 990 at x = 150.
TEST_F(FlowCreatorTest, UncropsTheDefaultJobTo990SquareAtColumn150)
{
    StitcherRig rig(StitcherRig::fullSize);
    StitcherParameters parameters;
    Datastorage store(&parameters);
    rig.fill(store);
    store.updateSliceLayout(false, 90.0f, -90.0f, 6);
    TestImage a(k, 8, 8, {CL_RGBA, CL_FLOAT});
    FlowCreator creator(0);
    creator.setResources(&store, &k, &parameters);
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    creator.initializeFisheyeInput(a.mem, a.mem, store.sliceLayout().slices[0], 0.5f);
    creator.calculateFlow(nullptr, 0, 1, 0, 1, 0, 0, false);
    k.recorder = nullptr;
    EXPECT_EQ(creator.fisheyeSize, 1980);
    EXPECT_EQ(creator.estimationWidth, 690u);
    EXPECT_EQ(creator.estimationHeight, 990u);
    EXPECT_EQ(creator.flowWidth, 990u);
    EXPECT_EQ(creator.flowHeight, 990u);
    ASSERT_FALSE(launches.empty());
    const KernelLaunch& last = launches.back();
    EXPECT_EQ(last.kernel, k.cropImageKernel);
    EXPECT_EQ(last.global[0], 690u);
    EXPECT_EQ(last.global[1], 990u);
    int32_t destinationX = 0;
    std::memcpy(&destinationX, last.argumentValues[5].data(), 4);
    EXPECT_EQ(destinationX, 150);
    const cl_mem flow = creator.flow;
    ResourceManager::releaseMemObject(flow);
    creator.flow = nullptr;

    // A later job without margins is not widened by the earlier job's margins.
    parameters.leftInputMargin = 0;
    parameters.rightInputMargin = 0;
    launches.clear();
    k.recorder = &launches;
    creator.initializeFisheyeInput(a.mem, a.mem, store.sliceLayout().slices[0], 0.5f);
    creator.calculateFlow(nullptr, 1, 0, 1, 0, 0, 0, true);
    k.recorder = nullptr;
    EXPECT_EQ(creator.scaledLeftMargin, 0);
    EXPECT_EQ(creator.scaledRightMargin, 0);
    EXPECT_EQ(creator.estimationWidth, 990u);
    EXPECT_NE(launches.back().kernel, k.cropImageKernel);
    ResourceManager::releaseMemObject(creator.flow);
    creator.flow = nullptr;
}

// Jobs on a pool: a finished one leaves code 0 and its flow; one whose kernel fails leaves the
// stitcher error's code for the dispatcher to read after the pool is idle.
TEST_F(FlowCreatorTest, AsyncJobsLeaveTheirErrorCodes)
{
    RigSetup& setup = rigAt(std::numeric_limits<double>::infinity());
    const Slice slice = setup.store.sliceLayout().slices[2];
    const int size = setup.rig.imageSize();
    TestImage a(k, size, size, {CL_RGBA, CL_FLOAT}, setup.rig.image(slice.cameraA).data());
    TestImage b(k, size, size, {CL_RGBA, CL_FLOAT}, setup.rig.image(slice.cameraB).data());
    StitcherParameters quick = setup.parameters;
    quick.warpsForLevel = 1;
    quick.minIterationsForWarp = 1;
    quick.maxIterationsForWarp = 1;
    FlowCreator good(0);
    FlowCreator bad(0);
    good.setResources(&setup.store, &k, &quick);
    bad.setResources(&setup.store, &k, &quick);
    good.initializeFisheyeInput(a.mem, b.mem, slice, 0.5f);
    bad.initializeFisheyeInput(a.mem, b.mem, slice, 0.5f);
    bad.errorCode = 0;
    QThreadPool pool;
    MessageCapture capture;
    // One job at a time: both run on the one kernel set, which only one thread may drive.
    good.calculateFlowAsync(&pool, nullptr, 0, 1, 0, 1, 0, 0, false);
    ASSERT_TRUE(pool.waitForDone(120000));
    // Without the estimator's warp kernel the bad job's launch fails.
    const cl_kernel remap = k.remapKernel;
    k.remapKernel = nullptr;
    bad.calculateFlowAsync(&pool, nullptr, 0, 1, 0, 1, 0, 0, false);
    const bool done = pool.waitForDone(120000);
    k.remapKernel = remap;
    ASSERT_TRUE(done);
    EXPECT_EQ(good.errorCode, 0);
    EXPECT_NE(good.flow, nullptr);
    EXPECT_EQ(bad.errorCode, CL_INVALID_KERNEL);
    EXPECT_TRUE(capture.contains(QStringLiteral("Async stitcherException!  %1").arg(CL_INVALID_KERNEL)))
        << capture.lines().join('\n').toStdString();
    ResourceManager::releaseMemObject(good.flow);
    good.flow = nullptr;
    clFinish(k.queues[0]);
}

TEST_F(FlowCreatorTest, InfinitelyFarSceneGivesNoFlowBetweenRigViews)
{
    float magnitude = 0.0f;
    const FlowError error = pairFlowError(rigAt(std::numeric_limits<double>::infinity()), 2, &magnitude);
    std::printf("rig, sphere at infinity: mean end-point error %.4f px (largest %.3f)\n", error.mean, error.largest);
    EXPECT_LT(error.mean, 0.1f);
}

TEST_F(FlowCreatorTest, NearSphereMatchesTheAnalyticFlow)
{
    float magnitude = 0.0f;
    const FlowError error = pairFlowError(rigAt(0.5), 2, &magnitude);
    std::printf("rig, sphere of 0.5 m: mean analytic flow %.3f px, mean end-point error %.4f px (largest %.3f)\n",
                magnitude, error.mean, error.largest);
    EXPECT_GT(magnitude, 0.3f);
    // Re-aiming the warps away from the baseline instead of along it costs about 0.24 px here.
    EXPECT_LT(error.mean, 0.15f);
    // The reverse slice of the pair flows the other way: the direction bounds must let it.
    const FlowError reverse = pairFlowError(rigAt(0.5), 3, &magnitude);
    std::printf("rig, sphere of 0.5 m, reverse slice: mean end-point error %.4f px\n", reverse.mean);
    EXPECT_LT(reverse.mean, 0.15f);
}

// A radial camera and a top one (an extra slice): the estimate follows the analytic flow both
// ways.
TEST_F(FlowCreatorTest, RadialAndTopCamerasOfANearSphereMatchTheAnalyticFlow)
{
    RigSetup& setup = rigAt(0.5);
    const QVector<Slice>& extra = setup.store.sliceLayout().extraSlices;
    struct Row
    {
        const char* name;
        int index;
    };
    for (const Row& row : {Row{"camera 1 to top camera 4", 4}, Row{"top camera 4 to camera 1", 5},
                           Row{"camera 2 to bottom camera 7", 18}}) {
        float magnitude = 0.0f;
        const FlowError error = pairFlowError(setup, extra.at(row.index), &magnitude);
        std::printf("rig, sphere of 0.5 m, %s: mean analytic flow %.3f px, mean end-point error %.4f px (largest "
                    "%.3f)\n",
                    row.name, magnitude, error.mean, error.largest);
        EXPECT_GT(magnitude, 0.3f) << row.name;
        EXPECT_LT(error.mean, 0.25f) << row.name;
    }
}

// The warps' direction refinement, fed a slice's exact flow over camera A's view with the
// slice's baseline as the layout gives it: the exact flow runs along the epipolar direction, so
// the refinement must leave it as it is. A baseline read in the wrong frame turns the direction
// and cuts the flow down (the extra slices' baselines have large y and z parts).
TEST_F(FlowCreatorTest, DirectionRefinementKeepsTheExactFlowOfRigSlices)
{
    RigSetup& setup = rigAt(0.5);
    const SliceLayout& layout = setup.store.sliceLayout();
    struct Row
    {
        const char* name;
        const Slice& slice;
    };
    for (const Row& row :
         {Row{"camera 1 to camera 2", layout.slices.at(2)}, Row{"camera 1 to top camera 4", layout.extraSlices.at(4)},
          Row{"top camera 4 to camera 1", layout.extraSlices.at(5)},
          Row{"camera 2 to bottom camera 7", layout.extraSlices.at(18)}}) {
        SCOPED_TRACE(row.name);
        const LensDescriptor lens = CameraParameters::lensDescriptor(setup.store.cameraParameters(row.slice.cameraA));
        const float side = lens.circleScaleX * lens.imageWidth;
        const size_t w = static_cast<size_t>(std::lround(0.5f * side));
        const float scale = static_cast<float>(w) / side;
        std::vector<float> exact(w * w * 2, 0.0f);
        std::vector<bool> seen(w * w, false);
        for (size_t y = 0; y < w; ++y) {
            for (size_t x = 0; x < w; ++x) {
                float* uv = &exact[2 * (y * w + x)];
                seen[y * w + x] = setup.rig.analyticFlow(row.slice, static_cast<int>(std::lround(side)), scale,
                                                         static_cast<float>(x), static_cast<float>(y), &uv[0], &uv[1]);
                if (!seen[y * w + x]) {
                    uv[0] = 0.0f;
                    uv[1] = 0.0f;
                }
            }
        }
        const cl_image_format format{CL_RG, CL_FLOAT};
        cl_mem input = ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, w,
                                                      w, 0, exact.data(), nullptr, "FlowCreatorTest");
        cl_mem refined = ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE, &format, w, w, 0, nullptr,
                                                        nullptr, "FlowCreatorTest");
        const size_t level[2] = {w, w};
        const float baseline[3] = {row.slice.baseline.x(), row.slice.baseline.y(), row.slice.baseline.z()};
        FisheyeFlowEstimator::refineFisheyeFlowDirection(k, level, lens, input, 0, 0, 0, 0, 0, 0, 2.0f, baseline,
                                                         refined, 0);
        const std::vector<FlowVector> out = readFlowImage(k, refined, w, w);
        ResourceManager::releaseMemObject(input);
        ResourceManager::releaseMemObject(refined);
        double change = 0.0;
        double magnitude = 0.0;
        int count = 0;
        for (size_t i = 0; i < w * w; ++i) {
            const float u = exact[2 * i];
            const float v = exact[2 * i + 1];
            if (seen[i] && std::hypot(u, v) > 0.2f) {
                change += std::hypot(out[i].x - u, out[i].y - v);
                magnitude += std::hypot(u, v);
                ++count;
            }
        }
        ASSERT_GT(count, 200);
        std::printf("rig, sphere of 0.5 m, %s: refinement moves the exact flow (mean %.3f px) by %.4f px\n", row.name,
                    magnitude / count, change / count);
        EXPECT_LT(change / count, 0.02);
    }
}
