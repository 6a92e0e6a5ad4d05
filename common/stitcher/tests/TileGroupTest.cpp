// The tile groups of the panorama projections: whole groups over a rounded size, or groups that
// divide a size that must not grow, and the driver's choice where no group of ours fits.
#include "TileGroup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GroupCase
{
    const char* name;
    size_t width;
    size_t height;
    size_t maxItems;
    bool mayRound;
    bool explicitLocal;
    size_t localX;
    size_t localY;
    size_t globalX;
    size_t globalY;
};

class TileGroupChoice : public testing::TestWithParam<GroupCase>
{
};

TEST_P(TileGroupChoice, CoversTheSizeWithWholeGroups)
{
    const GroupCase& c = GetParam();
    const size_t size[2] = {c.width, c.height};
    const TileGroup group = TileGroup::choose(size, c.maxItems, c.mayRound);
    EXPECT_EQ(group.explicitLocal, c.explicitLocal);
    EXPECT_EQ(group.global[0], c.globalX);
    EXPECT_EQ(group.global[1], c.globalY);
    if (c.explicitLocal) {
        EXPECT_EQ(group.local[0], c.localX);
        EXPECT_EQ(group.local[1], c.localY);
        EXPECT_EQ(group.localSize(), group.local);
        EXPECT_EQ(group.global[0] % group.local[0], 0u);
        EXPECT_EQ(group.global[1] % group.local[1], 0u);
        EXPECT_LE(group.local[0] * group.local[1], c.maxItems);
    } else {
        EXPECT_EQ(group.localSize(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TileGroupChoice,
                         testing::Values(GroupCase{"RoundedPanorama", 3960, 1980, 4096, true, true, 32, 8, 3968, 1984},
                                         GroupCase{"RoundedOddPiece", 45, 19, 4096, true, true, 32, 8, 64, 24},
                                         GroupCase{"DividedPanorama", 3960, 1980, 4096, false, true, 30, 6, 3960, 1980},
                                         GroupCase{"DividedBand", 64, 24, 4096, false, true, 32, 8, 64, 24},
                                         // Fewer rows where the device runs fewer work items in a group.
                                         GroupCase{"RoundedSmallDevice", 100, 100, 64, true, true, 32, 2, 128, 100},
                                         GroupCase{"DividedSmallDevice", 90, 45, 64, false, true, 30, 1, 90, 45},
                                         // A width no column count from 8 up divides, and a device with no room.
                                         GroupCase{"PrimeWidth", 37, 16, 4096, false, false, 0, 0, 37, 16},
                                         GroupCase{"NoRoom", 3960, 1980, 16, true, false, 0, 0, 3960, 1980},
                                         GroupCase{"Empty", 0, 8, 4096, true, false, 0, 0, 0, 8}),
                         [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

} // namespace
