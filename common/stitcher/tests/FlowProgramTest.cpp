// The pair flow's own program must build every kernel of its table, and each of its kernels must
// give, bit for bit, what the stitcher's kernels it stands for gave: through the flow's host code,
// through its wrapper and at explicit work groups on sizes no group divides.
#include "FlowProgram.h"
#include "FlowEstimator.h"
#include "HalfTestSupport.h"
#include "KernelArguments.h"
#include "KernelTestSupport.h"
#include "StitcherParameters.h"

#include <QtCore/qfloat16.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace {

struct Group
{
    size_t x;
    size_t y;
};
const Group explicitGroups[] = {{8, 4}, {32, 8}, {16, 1}};

// Random half values in [-range, range]: neighbours differ, so every tap's weight shows.
std::vector<uint16_t> randomHalves(size_t count, float range, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-range, range);
    std::vector<uint16_t> halves(count);
    for (uint16_t& h : halves) {
        const qfloat16 half(value(random));
        std::memcpy(&h, &half, sizeof(h));
    }
    return halves;
}

// The estimator's inner anti-aliasing, reachable from the test.
class ExposedEstimator : public FlowEstimator
{
public:
    ExposedEstimator()
        : FlowEstimator(0)
    {
    }
    using FlowEstimator::antiAlias;
};

} // namespace

TEST(FlowProgram, BuildsEveryKernelOfItsTable)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    ASSERT_NE(k.flow, nullptr);
    ASSERT_NE(k.flow->program, nullptr);
    for (const FlowProgram::KernelRow& row : FlowProgram::kernelTable()) {
        EXPECT_NE(k.flow.get()->*row.handle, nullptr) << row.name;
    }
    size_t count = 0;
    clGetProgramInfo(k.flow->program, CL_PROGRAM_NUM_KERNELS, sizeof(count), &count, nullptr);
    EXPECT_EQ(count, FlowProgram::kernelTable().size()) << "every kernel of the program is in the table";
    EXPECT_EQ(FlowProgram::kernelTable().size(), 10u);
}

// ---- the anti-aliasing ----

// The image anti-aliased: its format and size, the window (w x h at x, y) and the enlargement.
struct AntiAliasCase
{
    const char* name;
    cl_channel_order order;
    size_t width;
    size_t height;
    int x;
    int y;
    size_t w;
    size_t h;
    int factor;
    float range;
};

class FlowAntiAlias : public testing::TestWithParam<AntiAliasCase>
{
};

// Enlarging with the bicubic copy and taking every factor-th pixel back with the nearest copy, as
// the estimator did, must give what the one-pass kernel gives.
TEST_P(FlowAntiAlias, GivesTheEnlargeThenPickBits)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const AntiAliasCase& c = GetParam();
    const cl_image_format format{c.order, CL_HALF_FLOAT};
    const size_t channels = c.order == CL_RGBA ? 4 : 2;
    const std::vector<uint16_t> pixels = randomHalves(c.width * c.height * channels, c.range, 41);

    // The two copies through an enlargement of the window.
    TestImage expected(k, c.width, c.height, format, pixels.data());
    {
        TestImage large(k, c.w * c.factor, c.h * c.factor, format);
        const size_t up[2] = {c.w * c.factor, c.h * c.factor};
        k.copyImage(k.copyImageBicubicKernel, up, expected.mem, large.mem, 1.0f, c.x, c.y, 0, 0, 0);
        const size_t down[2] = {c.w, c.h};
        k.copyImage(k.copyImageNearestKernel, down, large.mem, expected.mem, 1.0f, 0, 0, c.x, c.y, 0);
        clFinish(k.queues[0]);
    }
    const std::vector<uint16_t> want = expected.read<uint16_t>();
    EXPECT_GT(differing(want, pixels), want.size() / 4) << "the window changed";

    StitcherParameters parameters;
    ExposedEstimator estimator;
    estimator.setResources(&k, &parameters);
    TestImage inPlace(k, c.width, c.height, format, pixels.data());
    estimator.antiAlias(inPlace.mem, format, c.x, c.y, c.w, c.h, c.factor);
    EXPECT_EQ(differing(inPlace.read<uint16_t>(), want), 0u) << "the estimator's anti-aliasing";

    // The kernel alone writes the window at (0, 0) of its destination (in the channels the
    // device stores the format with).
    TestImage source(k, c.width, c.height, format, pixels.data());
    const size_t stored = want.size() / (c.width * c.height);
    std::vector<uint16_t> window(c.w * c.h * stored);
    for (size_t row = 0; row < c.h; ++row) {
        std::memcpy(&window[row * c.w * stored], &want[((row + c.y) * c.width + c.x) * stored],
                    c.w * stored * sizeof(uint16_t));
    }
    for (const Group& group : explicitGroups) {
        ASSERT_TRUE(c.w % group.x != 0 || c.h % group.y != 0) << "a size no group divides";
        TestImage destination(k, c.w, c.h, format);
        KernelArguments a(k, k.flow->antiAliasBicubicKernel, "antiAliasBicubic");
        a << source.mem << destination.mem << c.x << c.y << c.factor;
        const size_t global[2] = {(c.w + group.x - 1) / group.x * group.x, (c.h + group.y - 1) / group.y * group.y};
        const size_t local[2] = {group.x, group.y};
        a.enqueue(0, 2, global, local);
        ASSERT_EQ(a.status, CL_SUCCESS);
        EXPECT_EQ(differing(destination.read<uint16_t>(), window), 0u) << "group " << group.x << "x" << group.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowAntiAlias,
                         testing::Values(AntiAliasCase{"ColoursOddSize", CL_RGBA, 37, 23, 0, 0, 37, 23, 4, 1.0f},
                                         AntiAliasCase{"FlowsOddSize", CL_RG, 45, 29, 0, 0, 45, 29, 4, 12.0f},
                                         // Large values: the sums round near the top of the half range.
                                         AntiAliasCase{"LargeFlows", CL_RG, 37, 23, 0, 0, 37, 23, 4, 30000.0f},
                                         // A window inside a larger image: the taps reach over its edges.
                                         AntiAliasCase{"WindowOfALargerImage", CL_RGBA, 41, 30, 5, 3, 27, 19, 4, 1.0f},
                                         // An enlargement whose steps are not powers of two.
                                         AntiAliasCase{"FactorThree", CL_RG, 31, 17, 0, 0, 31, 17, 3, 4.0f},
                                         AntiAliasCase{"ThinLevel", CL_RG, 3, 37, 0, 0, 3, 37, 4, 4.0f}),
                         [](const testing::TestParamInfo<AntiAliasCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the dual fields' tiles from one level to the next ----

// A window of tilesAcross x tilesDown tiles of W x H taken to tiles of w x h, with values in
// [-range, range].
struct TileLevelCase
{
    const char* name;
    int W;
    int H;
    int w;
    int h;
    int tilesAcross;
    int tilesDown;
    float range;
};

class FlowTileLevel : public testing::TestWithParam<TileLevelCase>
{
};

// The two tile kernels must leave in the planes what the estimator's copies one tile at a time
// left: each tile cut out of the window image, enlarged by the bicubic copy, anti-aliased and put
// back, the window then split into planes.
TEST_P(FlowTileLevel, GivesTheTileByTileCopiesBits)
{
    IXA_REQUIRE_KERNELS();
    const TileLevelCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    const size_t previousWindow[2] = {static_cast<size_t>(c.W * c.tilesAcross), static_cast<size_t>(c.H * c.tilesDown)};
    const size_t window[2] = {static_cast<size_t>(c.w * c.tilesAcross), static_cast<size_t>(c.h * c.tilesDown)};
    const size_t halves = window[0] * window[1] * 2;
    const std::vector<uint16_t> source = randomHalves(previousWindow[0] * previousWindow[1] * 2, c.range, 53);
    HalfBuffers buffers(k);
    cl_mem sourcePlanes = buffers.make(source);

    const cl_image_format format{CL_RG, CL_HALF_FLOAT};
    std::vector<uint16_t> expected;
    {
        StitcherParameters parameters;
        ExposedEstimator estimator;
        estimator.setResources(&k, &parameters);
        TestImage previous(k, previousWindow[0], previousWindow[1], format);
        k.flow->planesToImage(previousWindow, sourcePlanes, previous.mem, 0);
        TestImage next(k, window[0], window[1], format);
        TestImage previousTile(k, c.W, c.H, format);
        TestImage tile(k, c.w, c.h, format);
        const size_t from[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
        const size_t to[2] = {static_cast<size_t>(c.w), static_cast<size_t>(c.h)};
        for (int j = 0; j < c.tilesDown; ++j) {
            for (int i = 0; i < c.tilesAcross; ++i) {
                k.copyPixels(from, previous.mem, previousTile.mem, 1.0f, i * c.W, j * c.H, 0, 0, 0);
                k.copyImage(k.copyImageBicubicKernel, to, previousTile.mem, tile.mem, 1.0f, 0, 0, 0, 0, 0);
                estimator.antiAlias(tile.mem, format, 0, 0, to[0], to[1], 4);
                k.copyPixels(to, tile.mem, next.mem, 1.0f, 0, 0, i * c.w, j * c.h, 0);
            }
        }
        cl_mem planes = buffers.make(std::vector<uint16_t>(halves, 0));
        k.flow->imageToPlanes(window, next.mem, planes, 0);
        expected = buffers.read(planes, halves);
    }
    EXPECT_GT(differing(expected, std::vector<uint16_t>(halves, 0)), halves / 2) << "the copies left values";

    const auto run = [&](const Group* group) {
        cl_mem enlarged = buffers.make(std::vector<uint16_t>(halves, 0x7e00));
        cl_mem result = buffers.make(std::vector<uint16_t>(halves, 0x7e00));
        if (group == nullptr) {
            k.flow->enlargeTilesBicubic(window, sourcePlanes, c.W, c.H, enlarged, c.w, c.h, c.tilesAcross, c.tilesDown,
                                        0);
            k.flow->antiAliasTiles(window, enlarged, result, c.w, c.h, c.tilesAcross, c.tilesDown, 4, 0);
            return buffers.read(result, halves);
        }
        // Eight pixels of a row a work item.
        const size_t runs = (window[0] + FlowProgram::stepLanes - 1) / FlowProgram::stepLanes;
        EXPECT_TRUE(runs % group->x != 0 || window[1] % group->y != 0) << "a size no group divides";
        const size_t global[2] = {(runs + group->x - 1) / group->x * group->x,
                                  (window[1] + group->y - 1) / group->y * group->y};
        const size_t local[2] = {group->x, group->y};
        KernelArguments enlarge(k, k.flow->enlargeTilesBicubicKernel, "enlargeTilesBicubic");
        enlarge << sourcePlanes << cl_int(c.W) << cl_int(c.H) << enlarged << cl_int(c.w) << cl_int(c.h)
                << cl_int(c.tilesAcross) << cl_int(c.tilesDown);
        enlarge.enqueue(0, 2, global, local);
        KernelArguments antiAlias(k, k.flow->antiAliasTilesKernel, "antiAliasTiles");
        antiAlias << enlarged << result << cl_int(c.w) << cl_int(c.h) << cl_int(c.tilesAcross) << cl_int(c.tilesDown)
                  << cl_int(4);
        antiAlias.enqueue(0, 2, global, local);
        EXPECT_EQ(enlarge.status | antiAlias.status, CL_SUCCESS);
        return buffers.read(result, halves);
    };
    EXPECT_EQ(differing(run(nullptr), expected), 0u) << "the wrappers' launches";
    for (const Group& group : explicitGroups) {
        EXPECT_EQ(differing(run(&group), expected), 0u) << "group " << group.x << "x" << group.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowTileLevel,
                         testing::Values(TileLevelCase{"CoarsestLevels", 10, 15, 21, 30, 7, 7, 2.0f},
                                         // Tiles of odd sizes whose ratio is not two, in a window of 5 x 3.
                                         TileLevelCase{"OddTilesNarrowWindow", 9, 5, 19, 11, 5, 3, 2.0f},
                                         // Tiles narrower than a work item's run of eight.
                                         TileLevelCase{"TilesNarrowerThanARun", 2, 4, 3, 7, 7, 7, 2.0f},
                                         // Overshoots of the taps beyond the half range.
                                         TileLevelCase{"HugeValues", 6, 7, 13, 15, 3, 3, 65000.0f},
                                         TileLevelCase{"TinyValues", 6, 7, 13, 15, 3, 3, 1e-4f}),
                         [](const testing::TestParamInfo<TileLevelCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the solver over planes ----

namespace {

// Pairs (x0, y0, x1, y1, ...) as an x plane followed by a y plane.
std::vector<uint16_t> planesOf(const std::vector<uint16_t>& pairs)
{
    const size_t n = pairs.size() / 2;
    std::vector<uint16_t> planes(pairs.size());
    for (size_t i = 0; i < n; ++i) {
        planes[i] = pairs[2 * i];
        planes[n + i] = pairs[2 * i + 1];
    }
    return planes;
}

// Enqueues a bound launch of a plane kernel (stepLanes pixels a work item) over a W x H level at
// an explicit group, on a size no group divides, the global size rounded up to the group.
void enqueueAtGroup(KernelArguments& a, const Group& group, size_t W, size_t H)
{
    const size_t items = (W + FlowProgram::stepLanes - 1) / FlowProgram::stepLanes;
    ASSERT_TRUE(items % group.x != 0 || H % group.y != 0) << "a size no group divides";
    const size_t global[2] = {(items + group.x - 1) / group.x * group.x, (H + group.y - 1) / group.y * group.y};
    const size_t local[2] = {group.x, group.y};
    a.enqueue(0, 2, global, local);
    ASSERT_EQ(a.status, CL_SUCCESS);
}

} // namespace

// A dual step: the level and window, the range of the flows and dual fields, the largest radius.
struct PlaneDualCase
{
    const char* name;
    int W;
    int H;
    int nww;
    int nwh;
    float range;
    float maxRadius;
    bool special;
};

class FlowPlaneDualStep : public testing::TestWithParam<PlaneDualCase>
{
};

// The dual step over planes must leave the planes of what the pair step leaves, bit for bit,
// through its wrapper and at explicit groups on a level no group divides.
TEST_P(FlowPlaneDualStep, GivesThePairStepsBits)
{
    IXA_REQUIRE_KERNELS();
    const PlaneDualCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    const size_t window = static_cast<size_t>(c.W) * c.H * c.nww * c.nwh;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-c.range, c.range);
    std::uniform_real_distribution<float> radius(0.0f, c.maxRadius);
    const std::vector<uint16_t> weights = drawHalves(window, random, radius, c.special);
    const std::vector<uint16_t> relaxed = drawHalves(static_cast<size_t>(c.W) * c.H * 2, random, value, c.special);
    const std::vector<uint16_t> dual = drawHalves(window * 2, random, value, c.special);
    HalfBuffers buffers(k);
    cl_mem weightBuffer = buffers.make(weights);
    TestImage mask(k, c.W, c.H, {CL_RGBA, CL_HALF_FLOAT});
    const size_t level[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
    const float sigma = 0.7f;

    cl_mem pairs = buffers.make(dual);
    k.applyLinearOperator_S(level, sigma, weightBuffer, c.nww, c.nwh, buffers.make(relaxed), pairs, mask.mem, 0);
    const std::vector<uint16_t> expected = planesOf(buffers.read(pairs, dual.size()));
    EXPECT_GT(differing(expected, planesOf(dual)), expected.size() / 2) << "the step changed the field";
    // The small levels' form, a work item per pixel and offset, gives the same pairs.
    cl_mem perOffset = buffers.make(dual);
    const size_t window2d[2] = {level[0] * c.nww, level[1] * c.nwh};
    k.applyLinearOperator(window2d, sigma, weightBuffer, c.nww, c.nwh, buffers.make(relaxed), perOffset, 0);
    EXPECT_EQ(differing(planesOf(buffers.read(perOffset, dual.size())), expected), 0u) << "the per-offset form";

    cl_mem relaxedPlanes = buffers.make(planesOf(relaxed));
    cl_mem planes = buffers.make(planesOf(dual));
    k.flow->dualStepPlanes(level, sigma, weightBuffer, c.nww, c.nwh, relaxedPlanes, planes, mask.mem, 0);
    EXPECT_EQ(differing(buffers.read(planes, dual.size()), expected), 0u) << "the wrapper's launch";
    for (const Group& group : explicitGroups) {
        cl_mem grouped = buffers.make(planesOf(dual));
        KernelArguments a(k, k.flow->dualStepPlanesKernel, "dualStepPlanes");
        a << sigma << weightBuffer << c.nww << c.nwh << relaxedPlanes << grouped << cl_int(c.W) << cl_int(c.H)
          << mask.mem;
        enqueueAtGroup(a, group, level[0], level[1]);
        EXPECT_EQ(differing(buffers.read(grouped, dual.size()), expected), 0u) << "group " << group.x << "x" << group.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowPlaneDualStep,
                         testing::Values(PlaneDualCase{"NarrowWindowCutsSomeSteps", 37, 23, 5, 3, 2.0f, 1.5f, false},
                                         PlaneDualCase{"DefaultWindow", 37, 23, 7, 7, 2.0f, 1.5f, false},
                                         // Rows of many whole runs of eight between the edges.
                                         PlaneDualCase{"WideLevel", 133, 19, 7, 7, 2.0f, 1.5f, false},
                                         // Sums down in the half subnormals and up beyond the half range.
                                         PlaneDualCase{"TinyValues", 37, 23, 7, 7, 4e-5f, 1e-4f, false},
                                         PlaneDualCase{"HugeValues", 37, 23, 7, 7, 60000.0f, 65000.0f, false},
                                         PlaneDualCase{"SpecialHalves", 37, 23, 5, 3, 2.0f, 1.5f, true}),
                         [](const testing::TestParamInfo<PlaneDualCase>& info) {
                             return std::string(info.param.name);
                         });

// A primal step: the level and neighbourhood half-widths, the four direction flags and the range
// of the dual fields and flows.
struct PlanePrimalCase
{
    const char* name;
    int W;
    int H;
    int nx;
    int ny;
    int flags[4];
    float range;
    bool special;
};

class FlowPlanePrimalStep : public testing::TestWithParam<PlanePrimalCase>
{
};

// The primal step over planes must leave the planes of the flow and relaxed flow the pair step
// leaves, bit for bit; masked pixels drop the data term, and the flags bound the flow.
TEST_P(FlowPlanePrimalStep, GivesThePairStepsBits)
{
    IXA_REQUIRE_KERNELS();
    const PlanePrimalCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    const size_t pixels = static_cast<size_t>(c.W) * c.H;
    const size_t window = pixels * (2 * c.nx + 1) * (2 * c.ny + 1);
    std::mt19937 random(31);
    std::uniform_real_distribution<float> value(-c.range, c.range);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::vector<uint16_t> vector = drawHalves(pixels * 2, random, value, c.special);
    const std::vector<uint16_t> matrix = drawHalves(pixels * 3, random, unit, c.special);
    const std::vector<uint16_t> dual = drawHalves(window * 2, random, value, c.special);
    const std::vector<uint16_t> flow = drawHalves(pixels * 2, random, value, c.special);
    // A third of the pixels unseen (alpha 0), some by a negative alpha or a NaN.
    std::vector<uint16_t> maskPixels(pixels * 4, 0x3800);
    const uint16_t unseen[] = {0x0000, 0x8000, 0xbc00, 0x7e00};
    for (size_t i = 0; i < pixels; ++i) {
        maskPixels[4 * i + 3] = i % 3 == 0 ? unseen[(i / 3) % 4] : 0x3c00;
    }
    TestImage mask(k, c.W, c.H, {CL_RGBA, CL_HALF_FLOAT}, maskPixels.data());
    HalfBuffers buffers(k);
    cl_mem vectorBuffer = buffers.make(vector);
    cl_mem matrixBuffer = buffers.make(matrix);
    const float tau = 2.0f / 49.0f;
    const float limit = 1.5f * c.range;
    const float counterX = 0.25f;
    const float counterY = 0.5f;
    const size_t level[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};

    cl_mem pairFlow = buffers.make(flow);
    cl_mem pairRelaxed = buffers.make(std::vector<uint16_t>(pixels * 2, 0));
    k.applyAdjointLinearOperator(level, tau, vectorBuffer, matrixBuffer, c.flags[0], c.flags[1], c.flags[2], c.flags[3],
                                 counterX, counterY, limit, c.nx, c.ny, buffers.make(dual), pairFlow, pairRelaxed,
                                 mask.mem, 0);
    std::vector<uint16_t> expected = planesOf(buffers.read(pairFlow, pixels * 2));
    const std::vector<uint16_t> expectedRelaxed = planesOf(buffers.read(pairRelaxed, pixels * 2));
    EXPECT_GT(differing(expected, planesOf(flow)), flow.size() / 2) << "the step changed the flow";
    expected.insert(expected.end(), expectedRelaxed.begin(), expectedRelaxed.end());

    cl_mem dualPlanes = buffers.make(planesOf(dual));
    cl_mem seen = buffers.make(std::vector<uint16_t>(pixels, 0x1234));
    k.flow->seenPlane(level, mask.mem, seen, 0);
    // The flow and relaxed flow one launch leaves, one after the other.
    const auto run = [&](const std::function<void(cl_mem, cl_mem)>& launch) {
        return buffers.outputs({planesOf(flow), std::vector<uint16_t>(pixels * 2, 0)},
                               [&](const std::vector<cl_mem>& m) { launch(m[0], m[1]); });
    };
    EXPECT_EQ(differing(run([&](cl_mem f, cl_mem r) {
                            k.flow->primalStepPlanes(level, tau, vectorBuffer, matrixBuffer, c.flags[0], c.flags[1],
                                                     c.flags[2], c.flags[3], counterX, counterY, limit, c.nx, c.ny,
                                                     dualPlanes, f, r, seen, 0);
                        }),
                        expected),
              0u)
        << "the wrapper's launch";
    for (const Group& group : explicitGroups) {
        EXPECT_EQ(differing(run([&](cl_mem f, cl_mem r) {
                                KernelArguments a(k, k.flow->primalStepPlanesKernel, "primalStepPlanes");
                                a << tau << vectorBuffer << matrixBuffer << c.flags[0] << c.flags[1] << c.flags[2]
                                  << c.flags[3] << cl_float2{{counterX, counterY}} << limit << c.nx << c.ny
                                  << dualPlanes << f << r << cl_int(c.W) << cl_int(c.H) << seen;
                                enqueueAtGroup(a, group, level[0], level[1]);
                            }),
                            expected),
                  0u)
            << "group " << group.x << "x" << group.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlowPlanePrimalStep,
    testing::Values(PlanePrimalCase{"DefaultWindowForward", 37, 23, 3, 3, {1, 0, 0, 0}, 2.0f, false},
                    PlanePrimalCase{"NarrowWindowUpAndBackward", 37, 23, 2, 1, {0, 1, 0, 1}, 2.0f, false},
                    PlanePrimalCase{"WideLevel", 133, 19, 3, 3, {0, 1, 0, 0}, 2.0f, false},
                    PlanePrimalCase{"FreeFlowsBeyondTheLimit", 37, 23, 3, 3, {0, 0, 0, 0}, 60.0f, false},
                    PlanePrimalCase{"SpecialHalves", 37, 23, 3, 3, {0, 0, 1, 0}, 2.0f, true}),
    [](const testing::TestParamInfo<PlanePrimalCase>& info) { return std::string(info.param.name); });

// A data-term set-up: the level, the data window and the range of the gradients and flows.
struct PlaneSamplesCase
{
    const char* name;
    int W;
    int H;
    int dww;
    int dwh;
    float range;
    bool special;
};

class FlowPlaneSamples : public testing::TestWithParam<PlaneSamplesCase>
{
};

// The samples' set-up with the warp flow as planes must leave what solveEquation_initC0_S leaves
// with the warp flow image, bit for bit, through the estimator's conversion and wrapper and at
// explicit groups on a level no group divides.
TEST_P(FlowPlaneSamples, GivesThePerPixelFormsBits)
{
    IXA_REQUIRE_KERNELS();
    const PlaneSamplesCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    const size_t pixels = static_cast<size_t>(c.W) * c.H;
    const size_t window = pixels * c.dww * c.dwh;
    std::mt19937 random(37);
    std::uniform_real_distribution<float> value(-c.range, c.range);
    std::uniform_real_distribution<float> flowValue(-3.0f, 3.0f);
    const std::vector<uint16_t> difference = drawHalves(window, random, value, c.special);
    const std::vector<uint16_t> gradientX = drawHalves(window, random, value, c.special);
    const std::vector<uint16_t> gradientY = drawHalves(window, random, value, c.special);
    const std::vector<uint16_t> flowPairs = drawHalves(pixels * 2, random, flowValue, c.special);
    std::vector<uint16_t> flowPixels(pixels * 4, 0x3c00);
    for (size_t p = 0; p < pixels; ++p) {
        flowPixels[4 * p] = flowPairs[2 * p];
        flowPixels[4 * p + 1] = flowPairs[2 * p + 1];
    }
    TestImage warpFlow(k, c.W, c.H, {CL_RG, CL_HALF_FLOAT}, nullptr);
    {
        TestImage rgba(k, c.W, c.H, {CL_RGBA, CL_HALF_FLOAT}, flowPixels.data());
        const size_t size[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
        k.copyPixels(size, rgba.mem, warpFlow.mem, 1.0f, 0, 0, 0, 0, 0);
        clFinish(k.queues[0]);
    }
    HalfBuffers buffers(k);
    const size_t level[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
    cl_mem differenceBuffer = buffers.make(difference);
    // The three outputs of one launch, one after the other.
    const auto run = [&](const std::function<void(cl_mem, cl_mem, cl_mem)>& launch) {
        return buffers.outputs({gradientX, gradientY, std::vector<uint16_t>(window, 0)},
                               [&](const std::vector<cl_mem>& m) { launch(m[0], m[1], m[2]); });
    };
    const std::vector<uint16_t> expected = run([&](cl_mem x, cl_mem y, cl_mem constants) {
        k.solveEquation_initC0_S(level, differenceBuffer, x, y, warpFlow.mem, constants, c.dww, c.dwh, 0);
    });
    EXPECT_GT(differing(std::vector<uint16_t>(expected.begin(), expected.begin() + window), gradientX), window / 2)
        << "the set-up changed the gradients";
    const size_t window2d[2] = {level[0] * c.dww, level[1] * c.dwh};
    EXPECT_EQ(differing(run([&](cl_mem x, cl_mem y, cl_mem constants) {
                            k.solveEquation_initC0(window2d, differenceBuffer, x, y, warpFlow.mem, constants, c.dww,
                                                   c.dwh, 0);
                        }),
                        expected),
              0u)
        << "the per-offset form";
    cl_mem warpPlanes = buffers.make(std::vector<uint16_t>(pixels * 2, 0));
    k.flow->imageToPlanes(level, warpFlow.mem, warpPlanes, 0);
    // The conversion stores the image's halves as they are; a NaN may come back with another payload.
    const std::vector<uint16_t> planes = buffers.read(warpPlanes, pixels * 2);
    const std::vector<uint16_t> pairPlanes = planesOf(flowPairs);
    const auto isNaN = [](uint16_t h) { return (h & 0x7c00) == 0x7c00 && (h & 0x03ff) != 0; };
    size_t changed = 0;
    for (size_t i = 0; i < planes.size(); ++i) {
        changed += planes[i] != pairPlanes[i] && !(isNaN(planes[i]) && isNaN(pairPlanes[i])) ? 1 : 0;
    }
    EXPECT_EQ(changed, 0u) << "the flow's planes";
    EXPECT_EQ(differing(run([&](cl_mem x, cl_mem y, cl_mem constants) {
                            k.flow->initSamplesPlanes(level, differenceBuffer, x, y, warpPlanes, constants, c.dww,
                                                      c.dwh, 0);
                        }),
                        expected),
              0u)
        << "the wrapper's launch";
    for (const Group& group : explicitGroups) {
        EXPECT_EQ(differing(run([&](cl_mem x, cl_mem y, cl_mem constants) {
                                KernelArguments a(k, k.flow->initSamplesPlanesKernel, "initSamplesPlanes");
                                a << differenceBuffer << x << y << warpPlanes << constants << c.dww << c.dwh
                                  << cl_int(c.W) << cl_int(c.H);
                                enqueueAtGroup(a, group, level[0], level[1]);
                            }),
                            expected),
                  0u)
            << "group " << group.x << "x" << group.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowPlaneSamples,
                         testing::Values(PlaneSamplesCase{"DefaultWindow", 37, 23, 7, 7, 40.0f, false},
                                         PlaneSamplesCase{"NarrowWindow", 37, 23, 5, 3, 40.0f, false},
                                         PlaneSamplesCase{"WideLevel", 133, 19, 7, 7, 40.0f, false},
                                         // Constants beyond the half range are held at its edge.
                                         PlaneSamplesCase{"LargeSums", 37, 23, 7, 7, 30000.0f, false},
                                         PlaneSamplesCase{"SpecialHalves", 37, 23, 5, 3, 40.0f, true}),
                         [](const testing::TestParamInfo<PlaneSamplesCase>& info) {
                             return std::string(info.param.name);
                         });

// The warp's samples: the level, the data window's half-widths and whether special halves mix in.
struct WarpSamplesCase
{
    const char* name;
    int W;
    int H;
    int dx;
    int dy;
    bool special;
};

class FlowWarpSamples : public testing::TestWithParam<WarpSamplesCase>
{
};

// The one-pass samples of the warped image must give what computeTransform followed by
// finalizeTransformedWarps gave, bit for bit, through the wrapper and at explicit groups on a
// level no group divides; samples whose warp left the image carry 0.
TEST_P(FlowWarpSamples, GivesTheTransformThenFinalizeBits)
{
    IXA_REQUIRE_KERNELS();
    const WarpSamplesCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    const size_t pixels = static_cast<size_t>(c.W) * c.H;
    const size_t window = pixels * (2 * c.dx + 1) * (2 * c.dy + 1);
    std::mt19937 random(43);
    std::uniform_real_distribution<float> grey(0.0f, 255.0f);
    std::uniform_real_distribution<float> gradient(-40.0f, 40.0f);
    std::uniform_real_distribution<float> inside(-0.5f, 1.0f);
    const std::vector<uint16_t> warped = drawHalves(pixels, random, grey, c.special);
    std::vector<uint16_t> gradients = drawHalves(pixels * 4, random, gradient, c.special);
    std::vector<uint16_t> flowInside = drawHalves(pixels * 4, random, inside, c.special);
    const std::vector<uint16_t> referenceValues = drawHalves(window, random, grey, c.special);
    const std::vector<uint16_t> referenceX = drawHalves(window, random, gradient, c.special);
    const std::vector<uint16_t> referenceY = drawHalves(window, random, gradient, c.special);
    HalfBuffers buffers(k);
    cl_mem s1 = buffers.make(warped);
    cl_mem s0 = buffers.make(gradients);
    cl_mem s2 = buffers.make(flowInside);
    cl_mem r0 = buffers.make(referenceValues);
    cl_mem r1 = buffers.make(referenceX);
    cl_mem r2 = buffers.make(referenceY);
    const size_t level[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
    const size_t data[2] = {level[0] * (2 * c.dx + 1), level[1] * (2 * c.dy + 1)};
    const std::vector<uint16_t> unwritten(window, 0x1234);
    const auto run = [&](const std::function<void(cl_mem, cl_mem, cl_mem)>& launch) {
        return buffers.outputs({unwritten, unwritten, unwritten},
                               [&](const std::vector<cl_mem>& m) { launch(m[0], m[1], m[2]); });
    };
    const std::vector<uint16_t> expected = run([&](cl_mem t1, cl_mem t2, cl_mem t3) {
        cl_mem c0 = buffers.make(std::vector<uint16_t>(window, 0));
        cl_mem c1 = buffers.make(std::vector<uint16_t>(window, 0));
        cl_mem c2 = buffers.make(std::vector<uint16_t>(window, 0));
        FlowEstimator::computeTransform(k, data, s1, s0, s2, c.dx, c.dy, c0, c1, c2, 0);
        k.finalizeTransformedWarps(data, r0, r1, r2, c0, c1, c2, t1, t2, t3, 0);
    });
    size_t dropped = 0;
    for (size_t i = 0; i < window; ++i) {
        dropped += expected[i] == 0 ? 1 : 0;
    }
    EXPECT_GT(dropped, window / 10) << "samples whose warp left the image";
    EXPECT_LT(dropped, window / 2);
    EXPECT_EQ(differing(run([&](cl_mem t1, cl_mem t2, cl_mem t3) {
                            k.flow->finalizeWarpSamples(level, r0, r1, r2, s1, s0, s2, c.dx, c.dy, t1, t2, t3, 0);
                        }),
                        expected),
              0u)
        << "the wrapper's launch";
    for (const Group& group : explicitGroups) {
        EXPECT_EQ(differing(run([&](cl_mem t1, cl_mem t2, cl_mem t3) {
                                KernelArguments a(k, k.flow->finalizeWarpSamplesKernel, "finalizeWarpSamples");
                                a << r0 << r1 << r2 << s1 << s0 << s2 << c.dx << c.dy << t1 << t2 << t3 << cl_int(c.W)
                                  << cl_int(c.H);
                                enqueueAtGroup(a, group, level[0], level[1]);
                            }),
                            expected),
                  0u)
            << "group " << group.x << "x" << group.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowWarpSamples,
                         testing::Values(WarpSamplesCase{"DefaultWindow", 37, 23, 3, 3, false},
                                         WarpSamplesCase{"NarrowWindow", 37, 23, 2, 1, false},
                                         WarpSamplesCase{"WideLevel", 133, 19, 3, 3, false},
                                         WarpSamplesCase{"SpecialHalves", 37, 23, 2, 1, true}),
                         [](const testing::TestParamInfo<WarpSamplesCase>& info) {
                             return std::string(info.param.name);
                         });
