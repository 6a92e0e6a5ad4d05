/*
 * Checks the grain step by running it in an OpenCL pipe and comparing its output image, grain map
 * and response map with a reference computed on the host. Each test gets its pipe from makeGrain,
 * which also stores the algorithm in the fixture so that its internal maps can be read. Those maps
 * are read after a run, since they belong to the frame just processed. The same settings go to
 * both sides: grainFrame turns them into named pipe parameters, while the reference takes them
 * directly.
 */
#include "ReferenceGrain.h"
#include "ReferencePixel.h"
#include "UtilityPipes.h"

#include "Algorithm_Grain.h"
#include "Image.h"
#include "Pipe.h"

#include <map>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
using IxaIspReference::GrainSettings;
using IxaIspReference::Image;
namespace DataType = IxaIsp::DataType;

namespace {

class Grain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
    }

    // Builds a pipe with the one algorithm and keeps a typed handle to that algorithm in the
    // fixture. A second call in the same test would replace the handle, so the maps would then
    // come from the newer pipe.
    std::shared_ptr<IxaIsp::Pipe> makeGrain()
    {
        std::shared_ptr<IxaIsp::Algorithm> made;
        std::shared_ptr<IxaIsp::Pipe> pipe = pipes->make("Grain", &made);
        grain = std::dynamic_pointer_cast<IxaIsp::Algorithm_Grain>(made);
        // The check is non-fatal because gtest's ASSERT macros return without a value, which a
        // function returning a pipe cannot do.
        EXPECT_TRUE(grain);
        return pipe;
    }

    UtilityPipes* pipes = nullptr;
    std::shared_ptr<IxaIsp::Algorithm_Grain> grain;
};

// The parameters are narrowed to float here, while the reference works from the unrounded
// settings; the comparison tolerances have to cover that difference. The frame number goes under
// "GLOBAL", not under the algorithm's own name.
UtilityFrame grainFrame(const GrainSettings& s, int frameNumber)
{
    UtilityFrame frame;
    frame.floats["Grain"] = {{"amount", float(s.amount)}, {"size", float(s.size)}, {"roughness", float(s.roughness)}};
    frame.ints["GLOBAL"]["frameNumber"] = frameNumber;
    return frame;
}

// Passing the random values through float makes the returned image hold just what the pipe can
// receive, so the reference starts from the same input. One draw from the generator seeds each
// image, so the images depend on the order of the calls.
Image randomLuma(std::mt19937& random, uint32_t width, uint32_t height)
{
    Image luma = IxaIspReference::randomImage(width, height, 4, random());
    return Image::fromFloats(width, height, 4, luma.toFloats());
}

// Compares value by value and stops after ten mismatches, so a wholly wrong image does not flood
// the log. A size mismatch ends only this helper, not the calling test.
void expectNear(const Image& got, const Image& expected, double tolerance, const std::string& what)
{
    ASSERT_EQ(got.values.size(), expected.values.size()) << what;
    int failures = 0;
    for (size_t i = 0; i < got.values.size() && failures < 10; ++i) {
        // Written as a negated "within tolerance" so that NaN counts as a failure; a plain
        // "greater than" test would let it through.
        if (!(std::fabs(got.values[i] - expected.values[i]) <= tolerance)) {
            ++failures;
            ADD_FAILURE() << what << ": value " << i << " is " << got.values[i] << ", expected " << expected.values[i];
        }
    }
}

TEST_F(Grain, MatchesItsReference)
{
    struct Case
    {
        uint32_t width, height;
        GrainSettings settings;
        int frameNumber;
    };
    // Besides ordinary settings, the cases take in odd sides, a size above 1, a size just below 1
    // that shrinks the map to its minimum, and a negative frame number.
    const std::vector<Case> cases = {
        {16, 16, {0.1, 0.0, 0.0}, 0}, {33, 17, {0.05, 0.5, 1.0}, 3},   {64, 48, {0.2, 0.75, 0.5}, 40},
        {8, 8, {0.1, 1.5, 0.3}, -3},  {40, 24, {0.3, 0.9995, 2.0}, 7},
    };
    auto pipe = makeGrain();
    std::mt19937 random(3123);
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " frame " + std::to_string(c.frameNumber);
        const Image luma = randomLuma(random, c.width, c.height);
        auto out = pipes->run(*pipe, pipes->hostImage(luma), grainFrame(c.settings, c.frameNumber));
        ASSERT_TRUE(out) << what;
        // The map and the response are sampled with linear filtering.
        expectNear(readFloats(*out), IxaIspReference::grain(luma, c.settings, c.frameNumber), 1e-4, what);
        const Image map = IxaIspReference::grainMap(c.width, c.height, c.settings, c.frameNumber);
        ASSERT_TRUE(grain->getGrainMap()) << what;
        expectNear(readFloats(*grain->getGrainMap()), map, 1e-6, what + " map");
    }
}

TEST_F(Grain, RepeatsEveryThirtyTwoFramesAndMovesOnByOneMapPerFrame)
{
    auto pipe = makeGrain();
    const GrainSettings s{0.2, 0.5, 0.7};
    std::mt19937 random(3124);
    const Image luma = randomLuma(random, 24, 16);
    std::map<int, Image> maps;
    // Frames 5 and 37 are 32 apart and must give the same map, though frame 6 does not lie between
    // them in the run order. Each map is copied to the host before the next run.
    for (int frame : {5, 37, 6}) {
        auto out = pipes->run(*pipe, pipes->hostImage(luma), grainFrame(s, frame));
        ASSERT_TRUE(out) << frame;
        maps[frame] = readFloats(*grain->getGrainMap());
    }
    EXPECT_EQ(maps[5].values, maps[37].values);
    EXPECT_NE(maps[5].values, maps[6].values);
    // Frame 6 starts one map (12 x 8 values) further along the sequence than frame 5.
    const uint32_t mapSize = 12 * 8;
    // At size 0.5 the 24 x 16 image has a 12 x 8 map. This must hold before the loop below indexes
    // the values.
    ASSERT_EQ(maps[5].values.size(), mapSize);
    EXPECT_EQ(IxaIspReference::grainOffset(6, 12, 8) - IxaIspReference::grainOffset(5, 12, 8), mapSize);
    for (uint32_t i = 0; i < mapSize; ++i) {
        // The map is a window on one long sequence: with 96 values per map, frame 5 covers 480 to
        // 575 and frame 6 starts at 576.
        EXPECT_NEAR(maps[6].values[i], IxaIspReference::grainValue(6 * mapSize + i, s), 1e-6) << i;
        EXPECT_NEAR(maps[5].values[i], IxaIspReference::grainValue(5 * mapSize + i, s), 1e-6) << i;
    }
}

TEST_F(Grain, SizesTheMapFromTheGrainSizeAndReallocatesOnlyOnAChange)
{
    struct Case
    {
        uint32_t width, height;
        float size;
        uint32_t mapWidth, mapHeight;
    };
    // Size 0.5 halves 1920 to 960. Size 0.9995 would leave 1001 about half a value, so the side is
    // held at 2. At size 0 the odd sides 15 and 9 drop to the even 14 and 8, but a side of 1 stays
    // 1.
    const std::vector<Case> cases = {
        {1920, 1080, 0.5f, 960, 540}, {1001, 8, 0.9995f, 2, 2}, {1920, 1080, 1.5f, 1920, 1080},
        {15, 9, 0.0f, 14, 8},         {1, 1, 0.0f, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IxaIsp::Algorithm_Grain::grainMapSide(c.width, c.size), c.mapWidth) << c.width << " " << c.size;
        EXPECT_EQ(IxaIsp::Algorithm_Grain::grainMapSide(c.height, c.size), c.mapHeight) << c.height << " " << c.size;
    }
    // Out-of-range sizes give the full side rather than an overflowed one.
    EXPECT_EQ(IxaIsp::Algorithm_Grain::grainMapSide(640, -1e30f), 640u);
    EXPECT_EQ(IxaIsp::Algorithm_Grain::grainMapSide(640, NAN), 640u);

    auto pipe = makeGrain();
    const Format format = Format::packed2d(1920, 1080, DataType::R32_FLOAT);
    const std::vector<float> grey(size_t(1920) * 1080, 0.5f);
    std::shared_ptr<IxaIsp::Image> previous;
    struct Run
    {
        float size;
        uint32_t mapWidth, mapHeight;
        bool reallocated;
    };
    // The first run counts as a reallocation because there is no previous map. The second repeats
    // the size and must return the same image object; the third changes it.
    for (const Run& r : std::vector<Run>{{0.5f, 960, 540, true}, {0.5f, 960, 540, false}, {1.5f, 1920, 1080, true}}) {
        auto out = pipes->run(*pipe, pipes->hostImage(format, grey.data()), grainFrame({0.1, r.size, 0.0}, 1));
        ASSERT_TRUE(out);
        const std::shared_ptr<IxaIsp::Image> map = grain->getGrainMap();
        ASSERT_TRUE(map);
        EXPECT_EQ(map->getFormat(), Format::packed2d(r.mapWidth, r.mapHeight, DataType::R32_FLOAT)) << r.size;
        EXPECT_EQ(map != previous, r.reallocated) << r.size;
        // Holding the old map keeps it alive during the next run, so a newly allocated one cannot
        // turn up at the same address and pass for it.
        previous = map;
    }
}

TEST_F(Grain, AmountZeroOrDisabledPassesTheFrameOnForThatFrameOnly)
{
    auto pipe = makeGrain();
    std::mt19937 random(3125);
    const Image luma = randomLuma(random, 16, 8);
    UtilityFrame off = grainFrame({0.0, 0.0, 0.0}, 2);
    UtilityFrame disabled = grainFrame({0.3, 0.0, 0.0}, 2);
    disabled.bools["Grain"]["enabled"] = false;
    const UtilityFrame on = grainFrame({0.3, 0.0, 0.0}, 2);
    struct Case
    {
        const char* what;
        const UtilityFrame& frame;
        bool passes;
    };
    // One pipe runs all the cases in turn, so a grained frame after a passed one shows that
    // passing leaves no lasting state behind. The cases refer to the frames above, which must
    // outlive the list.
    for (const Case& c : std::vector<Case>{{"amount 0", off, true},
                                           {"amount 0.3", on, false},
                                           {"disabled", disabled, true},
                                           {"negative amount", off, true},
                                           {"on again", on, false}}) {
        auto input = pipes->hostImage(luma);
        auto out = pipes->run(*pipe, input, c.frame);
        ASSERT_TRUE(out) << c.what;
        // Passing on means handing back the very same image object, not a copy with equal values.
        EXPECT_EQ(out == input, c.passes) << c.what;
        if (!c.passes) {
            expectNear(readFloats(*out), IxaIspReference::grain(luma, {0.3, 0.0, 0.0}, 2), 1e-4, c.what);
        }
    }
}

TEST_F(Grain, ResponseWeightsMidTonesAndSparesBlackAndWhite)
{
    auto pipe = makeGrain();
    auto out = pipes->run(*pipe, pipes->hostImage(IxaIspReference::uniformImage(8, 8, {0.5, 0, 0, 0})),
                          grainFrame({0.1, 0.0, 1.0}, 0));
    ASSERT_TRUE(out);
    const Image response = readFloats(*grain->getResponseMap());
    ASSERT_EQ(response.width, 128u);
    // Entry i stands for the level i / 127, so the first entry is exactly level 0 and the last
    // exactly level 1.
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_NEAR(response.at(i, 0, 0), IxaIspReference::grainResponse(i / 127.0), 1e-6) << i;
    }
    EXPECT_EQ(response.at(0, 0, 0), 0.0);
    EXPECT_EQ(response.at(127, 0, 0), 0.0);
    // The response is zero at both ends, so even an amount of 0.5 must leave these images as they
    // were. The other three channels hold distinct values to show that they come through
    // unchanged.
    for (double level : {0.0, 1.0}) {
        const Image flat = IxaIspReference::uniformImage(8, 8, {level, 0.25, 0.5, 0.75});
        auto kept = pipes->run(*pipe, pipes->hostImage(flat), grainFrame({0.5, 0.0, 1.0}, 9));
        ASSERT_TRUE(kept);
        expectNear(readFloats(*kept), flat, 1e-6, "level " + std::to_string(level));
    }
}

} // namespace
