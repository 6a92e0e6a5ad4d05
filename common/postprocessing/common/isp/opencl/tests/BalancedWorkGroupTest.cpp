// The work-group rows an open launch gets on a CPU device, worked out by hand from the driver's
// dealing: at least 64 x units^2 groups, the widest row of 64, 32, 16 or 8 that divides the width.
#include "BalancedWorkGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace IxaIsp;

namespace {

TEST(BalancedWorkGroup, WidestRowThatLeavesEveryThreadSeveralPiecesElseTheDriversChoice)
{
    struct Case
    {
        uint32_t dimensions;
        std::array<uint32_t, 3> global;
        uint32_t units;
        uint32_t width; // 0: the driver's choice
    };
    const Case cases[] = {
        // The live preview's fused kernel (eight pixels an item) and its upload's copy, 1024 x 1024.
        {2, {128, 1024, 1}, 8, 32},   // 4096 groups of 32, exactly 64 x 8^2
        {2, {128, 1024, 1}, 9, 16},   // 32 leaves 4096 < 5184
        {2, {128, 1024, 1}, 15, 8},   // 16384 >= 14400
        {2, {128, 1024, 1}, 16, 8},   // 16384 groups of 8, exactly 64 x 16^2
        {2, {128, 1024, 1}, 17, 0},   // 16384 < 18496
        {2, {1024, 1024, 1}, 15, 64}, // 16384 >= 14400
        {2, {1024, 1024, 1}, 2, 64},
        // Widths no row divides, or too few items for rows of 8.
        {2, {1001, 1024, 1}, 8, 0},
        {2, {36, 1024, 1}, 2, 0},
        {2, {5, 28, 1}, 2, 0},
        {2, {64, 7, 1}, 2, 0},
        // One dimension counts its items alike; three and a single thread are left to the driver.
        {1, {1u << 20, 7, 7}, 8, 64},
        {1, {4096, 1, 1}, 8, 0},
        {3, {1024, 1024, 4}, 8, 0},
        {2, {1024, 1024, 1}, 1, 0},
        {2, {1024, 1024, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::array<uint32_t, 3> expected =
            c.width == 0 ? std::array<uint32_t, 3>{0, 0, 0} : std::array<uint32_t, 3>{c.width, 1, 1};
        EXPECT_EQ(balancedWorkGroup(c.dimensions, c.global, c.units), expected)
            << c.dimensions << " dimensions of " << c.global[0] << " x " << c.global[1] << " on " << c.units
            << " units";
    }
}

} // namespace
