// The pair flow's own program must build every kernel of its table, and each of its kernels must
// give, bit for bit, what the stitcher's kernels it stands for gave: through the flow's host code,
// through its wrapper and at explicit work groups on sizes no group divides.
#include "FlowProgram.h"
#include "FlowEstimator.h"
#include "KernelArguments.h"
#include "KernelTestSupport.h"
#include "StitcherParameters.h"

#include <QtCore/qfloat16.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    size_t count = a.size() == b.size() ? 0 : a.size() + b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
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
    EXPECT_EQ(FlowProgram::kernelTable().size(), 1u);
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
