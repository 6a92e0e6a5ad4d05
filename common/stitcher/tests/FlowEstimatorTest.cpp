/*
 * Checks the optical flow estimators, run through OpenCL kernels, against flows that are known
 * beforehand. The tests that estimate a real flow build noise images, upload them, read the
 * resulting flow image back and compare it pixel by pixel with a formula or with another
 * estimator's output. The schedule test instead records the kernel launches and counts them per
 * pyramid level, while the level test needs only the size arithmetic. The kernel set is shared
 * between tests, so a recorder that is set on it has to be cleared again before the test ends.
 */
#include "Datastorage.h"
#include "FisheyeFlowEstimator.h"
#include "FlowTestSupport.h"
#include "KernelTestSupport.h"
#include "StitcherParameters.h"

#include <QPair>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// The defaults with fewer warps and iterations, so that PoCL runs an estimation in seconds; the
// schedule test checks the counts themselves.
StitcherParameters defaults()
{
    StitcherParameters p;
    p.warpsForLevel = 3;
    p.minIterationsForWarp = 10;
    p.maxIterationsForWarp = 15;
    return p;
}

class FlowEstimatorTest : public testing::Test
{
protected:
    // Also runs for each row of the parameterised fixture below, which inherits it.
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    // The flow from A to B with the base estimator, read back.
    std::vector<FlowVector> estimate(const std::vector<float>& a, const std::vector<float>& b, int width, int height,
                                     StitcherParameters parameters, int d0 = 0, int d1 = 0)
    {
        // The parameters come in by value and the estimator is given their address, so this copy
        // has to outlive the estimator; both end with this call.
        TestImage imageA(k, width, height, {CL_RGBA, CL_FLOAT}, a.data());
        TestImage imageB(k, width, height, {CL_RGBA, CL_FLOAT}, b.data());
        FlowEstimator estimator(0);
        estimator.setResources(&k, &parameters);
        cl_mem flow = estimator.calculateFlow(nullptr, imageA.mem, imageB.mem, width, height, d0, d1, 0, 0);
        std::vector<FlowVector> values = readFlowImage(k, flow, width, height);
        // The caller owns the flow image that calculateFlow returns, so it is released here once
        // its pixels have been copied out.
        ResourceManager::releaseMemObject(flow);
        return values;
    }

    Kernels& k = *SharedKernels::get();
};

} // namespace

TEST(FlowEstimatorLevels, HalveUntilTheSmallerSideReachesTheLimit)
{
    // Each side is halved with the remainder dropped, so 345 x 495 gives 172 x 247. After 21 x 30
    // would come 10 x 15, whose smaller side is below the limit of 15, so the list ends there.
    const QVector<QPair<size_t, size_t>> job = FlowEstimator::levelSizes(690, 990);
    const QVector<QPair<size_t, size_t>> expected = {{690, 990}, {345, 495}, {172, 247}, {86, 123}, {43, 61}, {21, 30}};
    EXPECT_EQ(job, expected);
    // The limit is the least of the sides minus one and 15: 9 here, so 5 x 500 is not a level.
    EXPECT_EQ(FlowEstimator::levelSizes(10, 1000), (QVector<QPair<size_t, size_t>>{{10, 1000}}));
    EXPECT_TRUE(FlowEstimator::levelSizes(0, 100).isEmpty());
}

// The launches of one estimation, recorded instead of run: the per-level kernel variants,
// iteration counts, sigmas and where the remap check runs.
TEST_F(FlowEstimatorTest, RunsTheScheduleOfItsParameters)
{
    StitcherParameters p = defaults();
    p.warpsForLevel = 2;
    p.minIterationsForWarp = 3;
    p.maxIterationsForWarp = 5;
    p.minbfSigmaColor = 1.5f;
    p.maxbfSigmaColor = 4.5f;
    // No pixels are supplied: the launches are only recorded, so the contents play no part.
    TestImage a(k, 160, 128, {CL_RGBA, CL_FLOAT});
    TestImage b(k, 160, 128, {CL_RGBA, CL_FLOAT});
    FlowEstimator estimator(0);
    estimator.setResources(&k, &p);
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    cl_mem flow = estimator.calculateFlow(nullptr, a.mem, b.mem, 160, 128, 0, 1, 0, 0);
    // The recorder points at a local vector, so leaving it set would give later users of the
    // shared kernels a dangling pointer.
    k.recorder = nullptr;
    ResourceManager::releaseMemObject(flow);

    // Levels 160 x 128, 80 x 64, 40 x 32, 20 x 16, each running the solver over planes.
    std::map<size_t, int> adjoint;
    std::map<size_t, int> perOffset;
    std::map<size_t, int> dual;
    std::map<size_t, float> sigma;
    std::map<size_t, int> verified;
    for (const KernelLaunch& launch : launches) {
        if (launch.kernel == k.iteration_applyAdjointLinearOperator2Kernel ||
            launch.kernel == k.flow->primalStepPlanesKernel) {
            int32_t w = 0;
            // Recorded arguments are raw bytes, hence the memcpy. Both kernels accepted by this
            // branch carry the level width as argument 14, which lets one map count them together.
            std::memcpy(&w, launch.argumentValues[14].data(), 4);
            ++adjoint[w];
            int32_t forward = 0;
            int32_t backward = 0;
            std::memcpy(&forward, launch.argumentValues[3].data(), 4);
            std::memcpy(&backward, launch.argumentValues[4].data(), 4);
            // d1 goes first.
            EXPECT_EQ(forward, 1);
            EXPECT_EQ(backward, 0);
        } else if (launch.kernel == k.iteration_applyLinearOperator2Kernel ||
                   launch.kernel == k.iteration_applyLinearOperator2_SKernel) {
            ++perOffset[launch.global[0]];
        } else if (launch.kernel == k.flow->dualStepPlanesKernel) {
            int32_t w = 0;
            std::memcpy(&w, launch.argumentValues[6].data(), 4);
            ++dual[w];
        } else if (launch.kernel == k.computeBilateralFilterKernel) {
            // The global width of this launch is seven times the level width, so dividing by 7
            // gives the same keys as the other maps: 1120 becomes 160. A later launch on the same
            // level overwrites the earlier sigma.
            std::memcpy(&sigma[launch.global[0] / 7], launch.argumentValues[3].data(), 4);
        } else if (launch.kernel == k.verifyRemapKernel) {
            ++verified[launch.global[0]];
        }
    }
    // Warps times iterations: the two coarser levels run the maximum, 2 x 5 = 10, and the two
    // finer ones the minimum, 2 x 3 = 6. The dual step must match these counts.
    EXPECT_EQ(adjoint, (std::map<size_t, int>{{20, 2 * 5}, {40, 2 * 5}, {80, 2 * 3}, {160, 2 * 3}}));
    EXPECT_TRUE(perOffset.empty());
    EXPECT_EQ(dual, (std::map<size_t, int>{{20, 2 * 5}, {40, 2 * 5}, {80, 2 * 3}, {160, 2 * 3}}));
    // The smaller sigma is expected on every level, although the maximum was set to 4.5.
    EXPECT_EQ(sigma, (std::map<size_t, float>{{20, 1.5f}, {40, 1.5f}, {80, 1.5f}, {160, 1.5f}}));
    // The remap check runs once on each of the two finest levels, not once per warp.
    EXPECT_EQ(verified, (std::map<size_t, int>{{80, 1}, {160, 1}}));
}

TEST_F(FlowEstimatorTest, IdenticalImagesGiveNoFlow)
{
    const int w = 96;
    const int h = 80;
    const std::vector<float> a = noiseImage(
        w, h,
        [](float x, float y) {
            return FlowVector{x, y};
        },
        7);
    const std::vector<FlowVector> flow = estimate(a, a, w, h, defaults());
    const FlowError error = flowError(
        flow, w, h,
        [](float, float) {
            return FlowVector{0, 0};
        },
        0);
    std::printf("identical images: mean |flow| %.4f px, largest %.4f px\n", error.mean, error.largest);
    // Bounds the largest error rather than the mean, so a single stray pixel fails the test.
    EXPECT_LT(error.largest, 0.05f);
}

// Noise images whose flow is known exactly: B(q) = A(p) where q = p + f(p).
struct KnownFlow
{
    // The flow is f(p) = c + J p, with jxy the part of the x flow that grows with y. In the affine
    // row, p = (10, 20) moves by (0.9, 1.1) to q = (10.9, 21.1).
    const char* name;
    float cx;
    float cy;
    float jxx;
    float jxy;
    float jyx;
    float jyy;
};

class KnownFlowTest : public FlowEstimatorTest, public testing::WithParamInterface<KnownFlow>
{
};

TEST_P(KnownFlowTest, RecoversTheFlowOnNoise)
{
    const KnownFlow f = GetParam();
    const int w = 96;
    const int h = 80;
    // p = (I + J)^-1 (q - c): where pixel q of B came from in A.
    const float a11 = 1.0f + f.jxx;
    const float a12 = f.jxy;
    const float a21 = f.jyx;
    const float a22 = 1.0f + f.jyy;
    // The 2 x 2 inverse needs a non-zero determinant. For the affine row it is 1.05595, and q =
    // (10.9, 21.1) leads back to p = (10, 20).
    const float det = a11 * a22 - a12 * a21;
    const std::vector<float> a = noiseImage(
        w, h,
        [](float x, float y) {
            return FlowVector{x, y};
        },
        11);
    // The last argument has to equal the one used for A, so that both images show the same noise
    // and differ only by the mapping.
    const std::vector<float> b = noiseImage(
        w, h,
        [&](float x, float y) {
            const float qx = x - f.cx;
            const float qy = y - f.cy;
            return FlowVector{(a22 * qx - a12 * qy) / det, (-a21 * qx + a11 * qy) / det};
        },
        11);
    const std::vector<FlowVector> flow = estimate(a, b, w, h, defaults());
    const FlowError error = flowError(
        flow, w, h,
        [&](float x, float y) {
            return FlowVector{f.cx + f.jxx * x + f.jxy * y, f.cy + f.jyx * x + f.jyy * y};
        },
        8);
    std::printf("%s: mean end-point error %.4f px (largest %.3f px)\n", f.name, error.mean, error.largest);
    EXPECT_LT(error.mean, 0.25f) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Fields, KnownFlowTest,
                         testing::Values(KnownFlow{"sub-pixel shift", 0.4f, -0.3f, 0, 0, 0, 0},
                                         KnownFlow{"whole shift", 3.0f, -2.0f, 0, 0, 0, 0},
                                         KnownFlow{"affine field", 1.0f, 0.5f, 0.03f, -0.02f, 0.01f, 0.025f}),
                         [](const testing::TestParamInfo<KnownFlow>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest does not accept spaces or hyphens in these names, so
                                 // "sub-pixel shift" becomes "sub_pixel_shift". Names must still
                                 // differ after the replacement. The cast keeps negative char
                                 // values away from isalnum, where they are undefined.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// With every camera at the rig's origin there is no baseline to aim along: the fisheye
// estimator gives the base estimator's flow bit for bit; off the origin it re-aims the warps.
TEST_F(FlowEstimatorTest, FisheyeVariantEqualsTheBaseAtTheOrigin)
{
    const int w = 64;
    const int h = 64;
    StitcherParameters p = defaults();
    p.warpsForLevel = 2;
    p.inputWidth = 64;
    p.inputHeight = 64;
    const std::vector<float> a = noiseImage(
        w, h,
        [](float x, float y) {
            return FlowVector{x, y};
        },
        3);
    const std::vector<float> b = noiseImage(
        w, h,
        [](float x, float y) {
            return FlowVector{x - 1.5f, y - 0.5f};
        },
        3);
    const std::vector<FlowVector> base = estimate(a, b, w, h, p, 0, 1);

    // Runs the fisheye estimator on the same images, parameters and direction flags as the base
    // run, so only the camera geometry can make the results differ.
    auto fisheye = [&](float positionX) {
        Datastorage store(&p);
        store.setValue("d1", 64.0f);
        store.setValue("d2", 64.0f);
        store.setCameraParameters(0, 0, 0, 0, 32, 32, 0, 0, 0, 180, 20, 20, 0, 0, 0, 0);
        store.setCameraParameters(1, 0, 0, 0, 32, 32, positionX, 0, 0, 180, 20, 20, 0, 0, 0, 0);
        Slice slice(0, 1, QVector3D(0, 0, 0), 0, 1, 0, 0);
        // No slice layout is computed here, so the baseline is set by hand and must agree with the
        // position of camera 1; the factor turns millimetres into metres.
        slice.baseline = QVector3D(0.001f * positionX, 0, 0);
        TestImage imageA(k, w, h, {CL_RGBA, CL_FLOAT}, a.data());
        TestImage imageB(k, w, h, {CL_RGBA, CL_FLOAT}, b.data());
        FisheyeFlowEstimator estimator(0);
        estimator.setResources(&store, &k, &p);
        cl_mem flow = estimator.calculateFlow(nullptr, imageA.mem, imageB.mem, w, h, 0, 1, 0, 0, slice);
        std::vector<FlowVector> values = readFlowImage(k, flow, w, h);
        ResourceManager::releaseMemObject(flow);
        return values;
    };
    // Camera 1 is at 1 mm here, not exactly 0, so the baseline is 0.001 long and still has to
    // count as none.
    const std::vector<FlowVector> atOrigin = fisheye(1.0f);
    ASSERT_EQ(atOrigin.size(), base.size());
    for (size_t i = 0; i < base.size(); ++i) {
        ASSERT_EQ(atOrigin[i].x, base[i].x) << i;
        ASSERT_EQ(atOrigin[i].y, base[i].y) << i;
    }
    // 60 mm apart the warps are re-aimed along the baseline, which changes the result.
    const std::vector<FlowVector> apart = fisheye(60.0f);
    size_t changed = 0;
    for (size_t i = 0; i < base.size(); ++i) {
        changed += apart[i].x != base[i].x || apart[i].y != base[i].y ? 1 : 0;
    }
    // Of the 64 x 64 = 4096 pixels, more than 409 must differ in at least one component.
    EXPECT_GT(changed, base.size() / 10);
}
