/*
 * Checks the gamma tables that GammaCache builds and keeps. gammaLookup gives an image of three
 * float rows, one per colour, made from the standard, the range and the sensor's levels combined
 * with the common ones, and returns the same image while the levels stay close enough.
 * inverseGammaLookup gives a single row. Sharing and eviction are tested by comparing image
 * pointers, and the contents against formulas worked out here in double.
 */
#include "GammaCache.h"
#include "GammaTicketSection.h"

#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ItemFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class GammaCacheTest : public ::testing::Test
{
protected:
    GammaCacheTest()
        : handle(IxaIsp::createHandle(IxaIsp::createDefaultFactory()))
    {
    }

    // The pointer leads into the image's own memory. Callers here pass a temporary, so it stays
    // valid only because the cache still holds the table.
    static const float* rows(const std::shared_ptr<IxaIsp::Image>& table)
    {
        return reinterpret_cast<const float*>(table->getContext<IxaIsp::ImageContext_Cpu>()->getData());
    }

    std::shared_ptr<IxaIsp::Handle> handle;
    GammaCache cache;
    GammaTicketSection section;
};

// The power segment of a transfer standard, in double.
double encode(double v, double threshold, double slope, double offset, double power)
{
    // Both forms meet at the ends of the scale: 0 stays 0, and 1 gives (1 + offset) - offset = 1.
    return v <= threshold ? v * slope : std::pow(v, power) * (1.0 + offset) - offset;
}

TEST_F(GammaCacheTest, LevelsWithinTheToleranceShareATable)
{
    // Sensor 2 is 0.00005 away from sensor 1 and shares its table; sensor 3 is 0.0002 away and
    // doesn't. The tolerance lies between the two, and the sensor's number itself doesn't separate
    // tables.
    section.sensorLevels[1].black[0] = 0.01f;
    section.sensorLevels[2].black[0] = 0.01005f;
    section.sensorLevels[3].black[0] = 0.0102f;
    const auto first = cache.gammaLookup(1, 1024, section, *handle);
    EXPECT_EQ(cache.gammaLookup(2, 1024, section, *handle), first);
    EXPECT_NE(cache.gammaLookup(3, 1024, section, *handle), first);
    // Another size is another table.
    EXPECT_NE(cache.gammaLookup(1, 512, section, *handle), first);
    EXPECT_EQ(first->getWidth(), 1024u);
    EXPECT_EQ(first->getHeight(), 3u);
}

TEST_F(GammaCacheTest, NinthLevelSetEvictsTheOldest)
{
    // Holding every table keeps its address from being reused, so that a rebuilt table can't pass
    // for an old one in the pointer comparisons.
    std::vector<std::shared_ptr<IxaIsp::Image>> tables;
    // Steps of 0.01 are well beyond the tolerance, so this makes nine tables. The cache keeps
    // eight, and the ninth pushes out the one for 0.
    for (int i = 0; i < 9; ++i) {
        section.levels.white[1] = 0.01f * float(i);
        tables.push_back(cache.gammaLookup(0, 64, section, *handle));
    }
    section.levels.white[1] = 0.08f;
    EXPECT_EQ(cache.gammaLookup(0, 64, section, *handle), tables[8]);
    section.levels.white[1] = 0.0f;
    const auto rebuilt = cache.gammaLookup(0, 64, section, *handle);
    EXPECT_NE(rebuilt, tables[0]);
    // Rebuilding the first dropped the then oldest, the second set.
    section.levels.white[1] = 0.01f;
    EXPECT_NE(cache.gammaLookup(0, 64, section, *handle), tables[1]);
    // Another standard is another key with a queue of its own.
    section.standard = 1;
    section.levels.white[1] = 0.08f;
    // White 0.08 is still cached for the former standard, so the miss comes from the change of
    // standard alone.
    EXPECT_NE(cache.gammaLookup(0, 64, section, *handle), tables[8]);
}

TEST_F(GammaCacheTest, FirstInverseRequestFixesItsSize)
{
    const auto first = cache.inverseGammaLookup(1024, section, *handle);
    // A request for 512 entries gets the 1024 made first, so take the size from the image and not
    // from the request.
    EXPECT_EQ(cache.inverseGammaLookup(512, section, *handle), first);
    EXPECT_EQ(first->getWidth(), 1024u);
    EXPECT_EQ(first->getHeight(), 1u);
}

TEST_F(GammaCacheTest, SensorAndCommonLevelsCombine)
{
    // The expected gammas fit a sum less one that stops at zero: 2 + 1 - 1 = 2, and 0.2 + 0.5 - 1
    // = -0.3 becomes 0. Blacks simply add up: 0.125 + 0.25 = 0.375, found at index 3 + 2.
    section.sensorLevels[4].gamma = {2.0f, 0.2f, 1.0f};
    section.levels.gamma = {1.0f, 0.5f, 1.0f};
    section.levels.black[2] = 0.25f;
    section.sensorLevels[4].black[2] = 0.125f;
    const GammaCache::Levels levels = GammaCache::effectiveLevels(section, 4);
    EXPECT_FLOAT_EQ(levels[0], 2.0f);
    EXPECT_FLOAT_EQ(levels[1], 0.0f);
    EXPECT_FLOAT_EQ(levels[2], 1.0f);
    EXPECT_FLOAT_EQ(levels[5], 0.375f);
    EXPECT_THROW(GammaCache::effectiveLevels(section, 8), IxaIsp::Exceptions::OutOfRange);
    EXPECT_THROW(cache.gammaLookup(-1, 16, section, *handle), IxaIsp::Exceptions::OutOfRange);
}

TEST_F(GammaCacheTest, SrgbRowsFollowTheLinearThenThePowerSegment)
{
    section.standard = 1;
    const float* table = rows(cache.gammaLookup(0, 1024, section, *handle));
    for (int c = 0; c < 3; ++c) {
        const float* row = table + c * 1024;
        // Entry 3 is 3 / 1023 = 0.00293, still below the threshold of 0.0031308; entry 4 is
        // 0.00391 and belongs to the power segment.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(row[i], 12.92 * (i / 1023.0), 1e-6) << i;
        }
        for (int i : {4, 100, 512, 1000}) {
            EXPECT_NEAR(row[i], encode(i / 1023.0, 0.0031308, 12.92, 0.055, 1.0 / 2.4), 2e-6) << i;
        }
        EXPECT_NEAR(row[1023], 1.0f, 1e-6);
    }
}

TEST_F(GammaCacheTest, LimitedRangeLiftsAndLowersTheEncodedValues)
{
    section.standard = 0;
    section.range = 1;
    const float* row = rows(cache.gammaLookup(0, 256, section, *handle));
    EXPECT_NEAR(row[0], 16.0 / 255.0, 1e-6);
    EXPECT_NEAR(row[255], 235.0 / 255.0, 1e-6);
    // Entry 51 of 256 is 0.2, and the limited range spans 235 - 16 = 219 steps, which gives (16 +
    // 0.2 * 219) / 255 = 0.2345.
    EXPECT_NEAR(row[51], 16.0 / 255.0 + 51.0 / 255.0 * (219.0 / 255.0), 1e-6);
    // With linear standard and full range the row is the identity, and so is the inverse row.
    section.range = 0;
    section.inverseStandard = 0;
    const float* identity = rows(cache.gammaLookup(0, 256, section, *handle));
    const float* inverse = rows(cache.inverseGammaLookup(256, section, *handle));
    for (int i : {0, 1, 128, 255}) {
        EXPECT_NEAR(identity[i], i / 255.0, 1e-6);
        EXPECT_NEAR(inverse[i], i / 255.0, 1e-6);
    }
}

TEST_F(GammaCacheTest, InverseRowUndoesTheForwardRow)
{
    section.inverseStandard = 2;
    const float* inverse = rows(cache.inverseGammaLookup(1024, section, *handle));
    // Entry 10 (0.0098) lies in the linear segment, which ends at 0.018 * 4.5 = 0.081 on the
    // encoded side; 300 and 700 lie in the power segment.
    for (int i : {0, 10, 300, 700, 1023}) {
        const double t = i / 1023.0;
        const double linear = inverse[i];
        EXPECT_NEAR(encode(linear, 0.018, 4.5, 0.099, 0.45), t, 1e-5) << i;
    }
}

TEST_F(GammaCacheTest, UnknownInverseStandardGivesZeros)
{
    // An unknown inverse standard isn't an error: the caller gets a table of the requested size,
    // but a black one.
    section.inverseStandard = 3;
    const float* inverse = rows(cache.inverseGammaLookup(64, section, *handle));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(inverse[i], 0.0f) << i;
    }
}

TEST_F(GammaCacheTest, BlackAndWhiteMoveFloorAndCeiling)
{
    section.standard = 0;
    // Three gammas, then three blacks, then three whites, each in the order of the rows. With five
    // entries the inputs are 0, 0.25, 0.5, 0.75 and 1.
    GammaCache::Levels levels = {1, 1, 1, 0.25f, -0.25f, 0, -0.5f, 0.25f, 0};
    std::vector<float> table(3 * 5);
    GammaCache::fillGamma(table.data(), 5, 0, 0, levels);
    // Red: black 0.25 lifts the floor, white -0.5 lowers the ceiling to 0.5.
    EXPECT_NEAR(table[0], 0.25f, 1e-6);
    EXPECT_NEAR(table[4], 0.5f, 1e-6);
    // Green: black -0.25 cuts below 0.25, white 0.25 takes the top at 0.75.
    EXPECT_NEAR(table[5 + 1], 0.0f, 1e-6);
    // Halfway between the new ends: (0.5 - 0.25) / (0.75 - 0.25) = 0.5.
    EXPECT_NEAR(table[5 + 2], 0.5f, 1e-6);
    EXPECT_NEAR(table[5 + 3], 1.0f, 1e-6);
}

} // namespace
