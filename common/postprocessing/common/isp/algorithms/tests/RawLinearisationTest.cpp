/*
 * Checks three raw corrections on an OpenCL device, a table lookup, a per-column noise correction
 * and black and white levels, against host reference functions. A typical test builds a float
 * picture and its settings, sends both through a named pipe of the process-wide suite and compares
 * the values read back with the reference within a tolerance. Settings are keyed by instance name,
 * so one set of values can serve a stand-alone pipe and a fused chain alike. The last tests leave
 * out images or give a reference level that is not positive, and expect the affected correction to
 * do nothing, alone or inside a fused kernel.
 */
#include "RawAlgorithmSuite.h"
#include "ReferenceFixedPatternNoise.h"
#include "ReferenceInverseEncodingMapping.h"
#include "ReferenceLevels.h"

#include "Algorithm_CombinedAlgorithm.h"
#include "Algorithm_InverseEncodingMapping.h"
#include "Context.h"
#include "Format.h"
#include "FormatContainer.h"
#include "Image.h"
#include "ImageSettings.h"
#include "KernelImpl.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;
using IxaIspReference::FixedPatternNoiseSettings;
using IxaIspReference::InverseEncodingMappingSettings;
using IxaIspReference::LevelsSettings;
using IxaIspReference::randomImage;
using RefImage = IxaIspReference::Image;

namespace {

class RawLinearisationTest : public ::testing::Test
{
protected:
    // Runs before each test. The platform check has to come first: rawSuite() gives null without
    // an OpenCL platform, and the assertion would then report that as a failure.
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        suite = rawSuite();
        ASSERT_NE(suite, nullptr);
    }

    // Borrowed, not owned: the suite belongs to the process and is shared by the tests, so a test
    // must not delete it or rely on being the first to use a pipe.
    RawAlgorithmSuite* suite = nullptr;
};

// Compares value by value and stops after five misses, so that a wholly wrong picture does not
// flood the log. The size assertion leaves only this helper; the calling test goes on.
void expectNear(const RefImage& actual, const RefImage& expected, double tolerance, const std::string& what)
{
    ASSERT_EQ(actual.values.size(), expected.values.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < expected.values.size() && bad < 5; ++i) {
        // Written as a negated "within tolerance" so that a NaN counts as a miss: comparisons with
        // NaN are false, and a plain "greater than tolerance" would let it through.
        if (!(std::fabs(actual.values[i] - expected.values[i]) <= tolerance)) {
            ADD_FAILURE() << what << ": value " << i << " is " << actual.values[i] << ", expected "
                          << expected.values[i];
            ++bad;
        }
    }
}

// A monotonic table of n entries, bent so that a wrong table size or position shows.
RefImage curveTable(uint32_t n, double exponent)
{
    RefImage table(n, 1, 1);
    for (uint32_t i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first entry on 0 and the last on 1, so n must be at least 2.
        // With n = 5 and exponent 3 the entries are 0, 0.015625, 0.125, 0.421875 and 1.
        table.values[i] = static_cast<float>(std::pow(double(i) / double(n - 1), exponent));
    }
    return table;
}

// One picture size and one table; low and high bound the random input, so a case can reach outside
// the range the table covers.
struct LookupCase
{
    const char* what;
    uint32_t width;
    uint32_t height;
    RefImage table;
    double low;
    double high;
};

TEST_F(RawLinearisationTest, InverseEncodingMappingFollowsItsTableOnTheDevice)
{
    // Interpolating between 0 at the first entry and 1 at the last gives back the input, which
    // allows a check that does not depend on the reference.
    RefImage identity(2, 1, 1);
    identity.values = {0.0, 1.0};
    const std::vector<LookupCase> cases = {
        {"two entries are the identity", 8, 8, identity, 0.0, 1.0},
        {"a declared-size table", 37, 23, curveTable(1024, 2.2), 0.0, 1.0},
        // The table's own width is bound, not the declared 1024.
        {"a 4096-entry table", 64, 64, curveTable(4096, 0.45), 0.0, 1.0},
        {"a short table", 16, 9, curveTable(5, 3.0), 0.0, 1.0},
        {"inputs outside 0..1 take the end entries", 12, 12, curveTable(64, 1.7), -0.5, 1.5},
    };
    uint32_t seed = 1;
    for (const LookupCase& c : cases) {
        const RefImage input = randomImage(c.width, c.height, 4, seed++, c.low, c.high);
        // The same table goes to the reference here and to the device below, so a difference can
        // only come from how the two apply it.
        const RefImage expected =
            IxaIspReference::inverseEncodingMapping(input, InverseEncodingMappingSettings{c.table});
        const RefImage out = suite->runFloat("InverseEncodingMapping", input,
                                             {{"InverseEncodingMapping", {{"lookup", suite->hostImage(c.table)}}}});
        expectNear(out, expected, 1e-4, c.what);
        // The extra check is selected by a word in the case's description, so that word has to
        // stay in the text of the two-entry case and out of the others.
        if (std::string(c.what).find("identity") != std::string::npos) {
            expectNear(out, input, 1e-5, "identity table keeps the input");
        }
    }
}

// Configures the algorithm directly, without a pipe or a frame, so that the kernel argument can be
// read back as configure() left it.
TEST_F(RawLinearisationTest, InverseEncodingMappingBindsTheSuppliedTablesWidth)
{
    std::shared_ptr<Algorithm> made = suite->handle.createAlgorithm("InverseEncodingMapping");
    // The instance name is the key under which the settings are stored below; the two strings must
    // match for the table to be found.
    made->setInstanceName("InverseEncodingMapping");
    made->initialize();
    auto mapping = castTo<Algorithm_InverseEncodingMapping>(made);
    // The same instance is configured three times, with a wide, a tiny and a middle width, so a
    // width kept from an earlier round would show in the next.
    for (const uint32_t width : {4096u, 2u, 1024u}) {
        std::shared_ptr<ImageSettings> settings = suite->handle.createImageSettings();
        std::shared_ptr<SettingsPool> pool = suite->handle.createSettingsPool();
        pool->set("lookup", suite->hostImage(curveTable(width, 1.0)));
        settings->setAlgorithmSettings("InverseEncodingMapping", pool);
        FormatContainer formats;
        formats.setInputFormat("RAW", Format::packed2d(8, 8, DataType::RGBA32_FLOAT));
        formats.setOutputFormat("RAW", Format::packed2d(8, 8, DataType::RGBA32_FLOAT));
        formats.setImageSettings(settings);
        mapping->configure(formats);
        EXPECT_TRUE(mapping->isEnabled()) << width;
        const void* bytes = nullptr;
        // getValue() gives the argument's size and points bytes at its stored value. The size is
        // asserted first because the next line reads that memory as an int.
        ASSERT_EQ(mapping->getKernel()->getArg(3)->getValue(bytes), sizeof(int));
        EXPECT_EQ(*static_cast<const int*>(bytes), int(width));
    }
}

// Noise data of `columns` columns: gains near 1, offsets and borders in raw codes of 1023.
RefImage noiseData(uint32_t columns, uint32_t seed)
{
    // Starts from random values in 0..1 and stretches each of the five rows to its own range. Rows
    // 0 and 1 are gain and offset of the low segment, row 2 is the border, rows 3 and 4 are gain
    // and offset of the high segment. A random 0.5 becomes gain 1.0, offset 0, border 500, gain
    // 1.0 and offset 0.
    RefImage data = randomImage(columns, 5, 4, seed, 0.0, 1.0);
    for (uint32_t x = 0; x < columns; ++x) {
        for (uint32_t c = 0; c < 4; ++c) {
            data.at(x, 0, c) = static_cast<float>(0.8 + 0.4 * data.at(x, 0, c));
            data.at(x, 1, c) = static_cast<float>(-40.0 + 80.0 * data.at(x, 1, c));
            // Borders run from 200 to 800, about 0.2 to 0.78 once divided by 1023, so a picture
            // spanning 0..1 has values in both segments.
            data.at(x, 2, c) = static_cast<float>(200.0 + 600.0 * data.at(x, 2, c));
            data.at(x, 3, c) = static_cast<float>(0.7 + 0.6 * data.at(x, 3, c));
            data.at(x, 4, c) = static_cast<float>(-60.0 + 120.0 * data.at(x, 4, c));
        }
    }
    return data;
}

// columns is the width of the noise data, which may differ from the picture's width.
struct NoiseCase
{
    const char* what;
    uint32_t width;
    uint32_t height;
    uint32_t columns;
};

TEST_F(RawLinearisationTest, FixedPatternNoiseCorrectsEachColumnInTwoSegments)
{
    // In the last case the picture has 64 columns and the data 20, so columns 20 to 63 are
    // corrected with data column 19.
    const std::vector<NoiseCase> cases = {
        {"one column for every column", 16, 8, 1},
        {"one column per image column", 40, 24, 40},
        {"columns past the data take its last", 64, 16, 20},
    };
    uint32_t seed = 10;
    for (const NoiseCase& c : cases) {
        const RefImage input = randomImage(c.width, c.height, 4, seed++);
        // The seed moves on twice per case, once for the picture and once for the data, so the two
        // are not correlated.
        const FixedPatternNoiseSettings settings{noiseData(c.columns, seed++), 1023.0};
        const RefImage out = suite->runFloat(
            "FixedPatternNoise", input,
            {{"FixedPatternNoise", {{"data", suite->hostImage(settings.data)}, {"referenceMax", 1023.0f}}}});
        expectNear(out, IxaIspReference::fixedPatternNoise(input, settings), 1e-5, c.what);
    }
}

TEST_F(RawLinearisationTest, FixedPatternNoiseKeepsAValueOnTheBorderInTheLowSegment)
{
    // Border 512 of 1024 is 0.5 exactly; the low segment doubles, the high one halves.
    RefImage data(1, 5, 4);
    // Rows 1 and 4, the offsets, are not written; the expected values below contain gains only.
    for (uint32_t c = 0; c < 4; ++c) {
        data.at(0, 0, c) = 2.0;
        data.at(0, 2, c) = 512.0;
        data.at(0, 3, c) = 0.5;
    }
    RefImage input(8, 8, 4, 0.5);
    // One code above the border: 513 of 1024. Powers of two keep every number here exact in a
    // float, which is why the checks below can ask for equality: 0.5 x 2 = 1.0 on the border and
    // 0.5009765625 x 0.5 just above it.
    input.at(3, 2, 1) = 0.5f + 1.0f / 1024.0f;
    const RefImage out =
        suite->runFloat("FixedPatternNoise", input,
                        {{"FixedPatternNoise", {{"data", suite->hostImage(data)}, {"referenceMax", 1024.0f}}}});
    ASSERT_EQ(out.values.size(), input.values.size());
    EXPECT_EQ(out.at(0, 0, 0), 1.0);
    EXPECT_EQ(out.at(3, 2, 1), (0.5 + 1.0 / 1024.0) * 0.5);
}

// The map's size is held apart from the settings because the table of cases leaves the map itself
// empty; the test fills it in.
struct LevelsCase
{
    const char* what;
    uint32_t width;
    uint32_t height;
    uint32_t mapWidth;
    uint32_t mapHeight;
    LevelsSettings settings;
};

TEST_F(RawLinearisationTest, LevelsSubtractsTheInterpolatedBlackLevelAndScalesToWhite)
{
    const std::vector<LevelsCase> cases = {
        {"a single-texel map", 8, 8, 1, 1, {64.0, 1023.0, {}, 1023.0}},
        {"a 2 x 2 map", 33, 17, 2, 2, {40.0, 4000.0, {}, 4095.0}},
        {"a map finer across than down", 64, 48, 7, 3, {10.0, 900.0, {}, 1000.0}},
        // One pixel wide: every row sits on the map's first texel column.
        {"an image one pixel wide", 1, 16, 3, 3, {20.0, 1000.0, {}, 1023.0}},
        {"an image one pixel high", 16, 1, 3, 3, {20.0, 1000.0, {}, 1023.0}},
    };
    uint32_t seed = 20;
    // Taken by value, since the loop writes the generated map into the case before using it.
    for (LevelsCase c : cases) {
        // The map is added to the black level. At most 8 codes either way, it leaves the white
        // level far above the black one in these cases.
        c.settings.spatialBlackLevelMap = randomImage(c.mapWidth, c.mapHeight, 4, seed++, -8.0, 8.0);
        const RefImage input = randomImage(c.width, c.height, 4, seed++);
        const RefImage out =
            suite->runFloat("Levels", input,
                            {{"Levels",
                              {{"blackLevel", float(c.settings.blackLevel)},
                               {"whiteLevel", float(c.settings.whiteLevel)},
                               {"referenceMax", float(c.settings.referenceMax)},
                               {"spatialBlackLevelMap", suite->hostImage(c.settings.spatialBlackLevelMap)}}}});
        expectNear(out, IxaIspReference::levels(input, c.settings), 1e-4, c.what);
    }
}

TEST_F(RawLinearisationTest, LevelsMapsBlackToZeroWhiteToOneAndCornersOntoCornerTexels)
{
    // 64 / 1023 over a zero map is black, 1.0 white.
    RefImage input(8, 8, 4, 64.0 / 1023.0);
    // A single component is set to white, so its neighbours in the same pixel stay black and a
    // mixed-up component would show.
    input.at(5, 5, 2) = 1.0;
    const RefImage zeros(1, 1, 4, 0.0);
    const RefImage flat = suite->runFloat("Levels", input,
                                          {{"Levels",
                                            {{"blackLevel", 64.0f},
                                             {"whiteLevel", 1023.0f},
                                             {"referenceMax", 1023.0f},
                                             {"spatialBlackLevelMap", suite->hostImage(zeros)}}}});
    ASSERT_EQ(flat.values.size(), input.values.size());
    // In codes the input is 64, so (64 - 64) / (1023 - 64) = 0; the white component gives (1023 -
    // 64) / (1023 - 64) = 1.
    EXPECT_NEAR(flat.at(0, 0, 0), 0.0, 1e-6);
    EXPECT_NEAR(flat.at(5, 5, 2), 1.0, 1e-6);

    // Corner pixels take exactly the corner texels of a 2 x 2 map.
    RefImage map(2, 2, 4);
    const double texels[4] = {10.0, 20.0, 30.0, 40.0};
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t c = 0; c < 4; ++c) {
            // Texels are numbered row by row: i = 1 is the right one of the top row and i = 2 the
            // left one of the second row.
            map.at(i % 2, i / 2, c) = texels[i];
        }
    }
    // With a referenceMax of 500 an input of 1.0 stands for code 500, half the white level of
    // 1000, so the result depends on the local black level.
    const RefImage white(256, 256, 4, 1.0);
    const RefImage corners = suite->runFloat(
        "Levels", white,
        {{"Levels",
          {{"whiteLevel", 1000.0f}, {"referenceMax", 500.0f}, {"spatialBlackLevelMap", suite->hostImage(map)}}}});
    ASSERT_EQ(corners.values.size(), white.values.size());
    const uint32_t last = 255;
    // Listed in the same order as the texels, so that index i pairs a corner pixel with its map
    // value.
    const uint32_t at[4][2] = {{0, 0}, {last, 0}, {0, last}, {last, last}};
    for (uint32_t i = 0; i < 4; ++i) {
        // No black level is supplied, so the map alone sets it. The first corner gives (500 - 10)
        // / (1000 - 10), about 0.4949, and the last (500 - 40) / (1000 - 40), about 0.4792.
        EXPECT_NEAR(corners.at(at[i][0], at[i][1], 0), (500.0 - texels[i]) / (1000.0 - texels[i]), 1e-6)
            << "corner " << i;
    }
}

TEST_F(RawLinearisationTest, WhiteLevelOnTheBlackLevelGivesAStep)
{
    RefImage input(8, 8, 4, 0.25);
    input.at(1, 1, 0) = 0.75;
    const RefImage out = suite->runFloat("Levels", input,
                                         {{"Levels",
                                           {{"blackLevel", 0.5f},
                                            {"whiteLevel", 0.5f},
                                            {"spatialBlackLevelMap", suite->hostImage(RefImage(1, 1, 4))}}}});
    ASSERT_EQ(out.values.size(), input.values.size());
    EXPECT_EQ(out.at(0, 0, 0), 0.0);
    EXPECT_EQ(out.at(1, 1, 0), 1.0);
}

// The three corrections in chain order on the host.
RefImage hostChain(const RefImage& input, const InverseEncodingMappingSettings& mapping,
                   const FixedPatternNoiseSettings& noise, const LevelsSettings* levels)
{
    // The table lookup comes first, so the noise borders are compared with values that have
    // already been mapped. Swapping the two calls would put values in other segments.
    RefImage out = IxaIspReference::fixedPatternNoise(IxaIspReference::inverseEncodingMapping(input, mapping), noise);
    // A null levels pointer stands for the shorter chain, which ends after the noise correction.
    return levels ? IxaIspReference::levels(out, *levels) : out;
}

TEST_F(RawLinearisationTest, FusedRawChainsMatchTheCorrectionsInOrder)
{
    const InverseEncodingMappingSettings mapping{curveTable(1024, 1.8)};
    // One data column for each of the picture's 30 columns.
    const FixedPatternNoiseSettings noise{noiseData(30, 40), 1023.0};
    LevelsSettings levels{30.0, 1000.0, randomImage(4, 3, 4, 41, -5.0, 5.0), 1023.0};
    const RefImage input = randomImage(30, 20, 4, 42);
    // Both pipes get the same values. The shorter chain has no levels member, and its comparison
    // without levels shows that the surplus entry changes nothing.
    FrameValues values = {
        {"InverseEncodingMapping", {{"lookup", suite->hostImage(mapping.lookup)}}},
        {"FixedPatternNoise", {{"data", suite->hostImage(noise.data)}, {"referenceMax", 1023.0f}}},
        {"Levels",
         {{"blackLevel", 30.0f},
          {"whiteLevel", 1000.0f},
          {"referenceMax", 1023.0f},
          {"spatialBlackLevelMap", suite->hostImage(levels.spatialBlackLevelMap)}}},
    };
    expectNear(suite->runFloat("InvEncodingFpn", input, values), hostChain(input, mapping, noise, nullptr), 1e-4,
               "InvEncodingFpn");
    expectNear(suite->runFloat("InvEncodingFpnLevels", input, values), hostChain(input, mapping, noise, &levels), 1e-4,
               "InvEncodingFpnLevels");
}

TEST_F(RawLinearisationTest, UnsuppliedImagesSwitchAMemberOffAndKeepFusedKernelsNeutral)
{
    const RefImage input = randomImage(24, 16, 4, 50);
    // Only the declared formats: the pool yields fresh host images that nobody supplied.
    const FrameValues declaredOnly = {
        {"InverseEncodingMapping", {{"lookup", Format::packed1d(1024, DataType::R32_FLOAT)}}},
        {"FixedPatternNoise", {{"data", Format::packed2d(1, 5, DataType::RGBA32_FLOAT)}, {"referenceMax", 1023.0f}}},
        {"Levels",
         {{"spatialBlackLevelMap", Format::packed2d(1, 1, DataType::RGBA32_FLOAT)},
          {"blackLevel", 30.0f},
          {"whiteLevel", 900.0f},
          {"referenceMax", 1023.0f}}},
    };
    for (const std::string pipe : {"InverseEncodingMapping", "FixedPatternNoise", "Levels"}) {
        std::shared_ptr<Image> image = suite->hostImage(input);
        std::shared_ptr<Ticket> done = suite->run(pipe, image, declaredOnly);
        ASSERT_NE(done, nullptr) << pipe;
        // Compares pointers, not pixels: a correction that is off passes the very same image
        // object to the sink instead of writing a copy.
        EXPECT_EQ(done->getImage(), image) << pipe << " hands its input on";
    }
    // With every member off the fused kernel does not run at all.
    std::shared_ptr<Image> image = suite->hostImage(input);
    std::shared_ptr<Ticket> done = suite->run("InvEncodingFpnLevels", image, declaredOnly);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->getImage(), image);

    // A supplied table and map but no noise data: the noise member stays neutral inside the kernel.
    const InverseEncodingMappingSettings mapping{curveTable(256, 2.0)};
    // A zero map adds nothing to the black level, and the numbers repeat those in declaredOnly,
    // since only the map is replaced there.
    const LevelsSettings levels{30.0, 900.0, RefImage(1, 1, 4, 0.0), 1023.0};
    // Copying declaredOnly keeps the numeric settings; replacing a Format by an image is what
    // switches a member on. The noise data stays a bare Format.
    FrameValues someSupplied = declaredOnly;
    someSupplied["InverseEncodingMapping"]["lookup"] = suite->hostImage(mapping.lookup);
    someSupplied["Levels"]["spatialBlackLevelMap"] = suite->hostImage(levels.spatialBlackLevelMap);
    const RefImage expected = IxaIspReference::levels(IxaIspReference::inverseEncodingMapping(input, mapping), levels);
    expectNear(suite->runFloat("InvEncodingFpnLevels", input, someSupplied), expected, 1e-4, "noise data missing");
    // So does a table-less mapping: the chain is the noise correction and levels alone.
    const FixedPatternNoiseSettings noise{noiseData(24, 51), 1023.0};
    // Starts again from declaredOnly rather than from someSupplied, so that the lookup is once
    // more only declared.
    FrameValues noTable = declaredOnly;
    noTable["FixedPatternNoise"]["data"] = suite->hostImage(noise.data);
    noTable["Levels"]["spatialBlackLevelMap"] = suite->hostImage(levels.spatialBlackLevelMap);
    expectNear(suite->runFloat("InvEncodingFpnLevels", input, noTable),
               IxaIspReference::levels(IxaIspReference::fixedPatternNoise(input, noise), levels), 1e-4,
               "lookup missing");
}

// The noise offsets and borders are in codes of referenceMax, so zero or a negative value gives
// them no usable scale. Alone, the correction hands its input on; in the fused chain the kernel
// still runs for the mapping, and the result has to equal the mapping alone.
TEST_F(RawLinearisationTest, NoiseCorrectionWithoutAPositiveReferenceStaysNeutral)
{
    const RefImage input = randomImage(16, 16, 4, 60);
    const InverseEncodingMappingSettings mapping{curveTable(128, 0.8)};
    const RefImage data = noiseData(16, 61);
    for (const float reference : {0.0f, -4.0f}) {
        const FrameValues values = {
            {"InverseEncodingMapping", {{"lookup", suite->hostImage(mapping.lookup)}}},
            {"FixedPatternNoise", {{"data", suite->hostImage(data)}, {"referenceMax", reference}}},
        };
        std::shared_ptr<Image> image = suite->hostImage(input);
        std::shared_ptr<Ticket> alone = suite->run("FixedPatternNoise", image, values);
        ASSERT_NE(alone, nullptr);
        EXPECT_EQ(alone->getImage(), image) << reference;
        expectNear(suite->runFloat("InvEncodingFpn", input, values),
                   IxaIspReference::inverseEncodingMapping(input, mapping), 1e-4, "referenceMax not positive");
    }
}

} // namespace
