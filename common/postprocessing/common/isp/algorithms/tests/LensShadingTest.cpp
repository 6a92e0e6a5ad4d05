/*
 * Checks the two lens shading corrections, the gain map and the radial devignetting, by running
 * each as an OpenCL pipe. Random images are compared with host references, and small uniform
 * images with values worked out by hand. For the gain map, one settings object drives both sides:
 * gainMapFrame turns it into the pipe's parameters and the reference takes it as it is. The random
 * tests draw from fixed seeds, so their inputs repeat from run to run.
 */
#include "ColourPipes.h"
#include "ReferenceDevignette.h"
#include "ReferenceGainMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIspReference::Image;
using IxaIspReference::Pixel;
using IxaIspReference::uniformImage;

namespace {

class LensShading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = colourPipes();
    }
    ColourPipes* pipes = nullptr;
};

// The instance name is the key under which the pipe looks up its parameters. Numbers are narrowed
// to float, as the pipe takes them.
ColourFrame gainMapFrame(const std::string& instance, const IxaIspReference::GainMapSettings& s)
{
    ColourFrame frame;
    // An empty map is left out altogether, which is how a test asks for the behaviour without a
    // map.
    if (!s.map.values.empty()) {
        frame.images[instance]["map"] = s.map;
    }
    frame.bools[instance]["rgbInput"] = s.rgbInput;
    frame.floats[instance]["offsetX"] = float(s.offsetX);
    frame.floats[instance]["offsetY"] = float(s.offsetY);
    frame.floats[instance]["recoveryStrength"] = float(s.recoveryStrength);
    return frame;
}

Image randomMap(std::mt19937& random, uint32_t width, uint32_t height)
{
    // Gains of at least 1, as calibrated maps hold.
    return randomImage(random, width, height, 1.0, 2.5);
}

TEST_F(LensShading, GainMapMatchesItsReferenceOnRandomImages)
{
    struct Case
    {
        uint32_t width, height, mapWidth, mapHeight;
        double strength;
        bool rgbInput;
        double offsetX, offsetY;
    };
    // The maps are mostly much coarser than the images and of unrelated proportions, so gains are
    // interpolated between texels. One-pixel-wide and one-pixel-high images, a one-row map and
    // offsets of both signs cover the edges.
    const std::vector<Case> cases = {
        {8, 8, 4, 4, 0.0, false, 0.0, 0.0},     {64, 48, 5, 3, 0.5, false, 0.0, 0.0},
        {33, 17, 8, 8, 0.9, false, 0.05, -0.1}, {16, 64, 3, 7, 1.0, true, 0.0, 0.0},
        {1, 9, 2, 2, 0.75, false, 0.0, 0.0},    {20, 1, 6, 1, 0.3, true, -0.2, 0.3},
    };
    std::mt19937 random(1401);
    for (const Case& c : cases) {
        IxaIspReference::GainMapSettings s;
        // The map is drawn before the image from the same generator, so swapping the two or adding
        // a case in the middle changes the data of what follows.
        s.map = randomMap(random, c.mapWidth, c.mapHeight);
        s.rgbInput = c.rgbInput;
        s.offsetX = c.offsetX;
        s.offsetY = c.offsetY;
        s.recoveryStrength = c.strength;
        const Image input = randomImage(random, c.width, c.height, 0.0, 1.0);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " strength " +
                                 std::to_string(c.strength) + (c.rgbInput ? " rgb" : " raw");
        expectMatches(pipes->run("GainMap", input, gainMapFrame("GainMap", s)), IxaIspReference::gainMap(input, s),
                      1e-4, what);
    }
}

TEST_F(LensShading, GainMapCorrectsUniformCellsAsWorkedOut)
{
    // Uniform 2 x 2 maps on uniform 4 x 4 images; the expected values are worked out by hand.
    struct Case
    {
        const char* what;
        Pixel gains;
        double strength;
        bool rgbInput;
        Pixel input;
        Pixel expected;
    };
    const double q = 0.25;
    // With strength 0 the gain applies in full and the result clips: 0.75 x 2 = 1.5 becomes 1.
    // With strength 1 a gain of 2 fades out towards the highlights: 0.2 doubles to 0.4, 0.3 gets a
    // gain of 1.75 and gives 0.525, and 0.8 is left alone. When the smallest gain is 1, as in {1,
    // 2, 2, 1}, the map only corrects colour and is not faded. A map with a zero gain leaves the
    // pixel uncorrected. For RGB input, blue takes the fourth gain, so 0.4 stays 0.4, and the
    // fourth channel comes out as 1.
    const std::vector<Case> cases = {
        {"gain 2, strength 0, quarter", {2, 2, 2, 2}, 0.0, false, {q, q, q, q}, {0.5, 0.5, 0.5, 0.5}},
        {"gain 2, strength 0, clips", {2, 2, 2, 2}, 0.0, false, {0.75, 0.75, 0.75, 0.75}, {1, 1, 1, 1}},
        {"gain 2, strength 1, full gain", {2, 2, 2, 2}, 1.0, false, {0.2, 0.2, 0.2, 0.2}, {0.4, 0.4, 0.4, 0.4}},
        {"gain 2, strength 1, blend", {2, 2, 2, 2}, 1.0, false, {0.3, 0.3, 0.3, 0.3}, {0.525, 0.525, 0.525, 0.525}},
        {"gain 2, strength 1, highlight", {2, 2, 2, 2}, 1.0, false, {0.8, 0.8, 0.8, 0.8}, {0.8, 0.8, 0.8, 0.8}},
        {"colour only", {1, 2, 2, 1}, 0.5, false, {0.3, 0.3, 0.3, 0.3}, {0.3, 0.6, 0.6, 0.3}},
        {"colour only, green clips", {1, 2, 2, 1}, 0.5, false, {0.3, 0.6, 0.6, 0.3}, {0.3, 1.0, 1.0, 0.3}},
        {"unit map", {1, 1, 1, 1}, 0.5, false, {0.1, 0.4, 0.7, 0.95}, {0.1, 0.4, 0.7, 0.95}},
        {"unit map, strength 0, white", {1, 1, 1, 1}, 0.0, false, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"black stays black", {2, 2, 2, 2}, 0.0, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"black stays black, strength 1", {1.5, 2, 2, 3}, 1.0, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"no positive gain: uncorrected", {0, 2, 2, 2}, 0.5, false, {0.3, 0.2, 0.1, 0.4}, {0.3, 0.2, 0.1, 0.4}},
        {"rgb input", {1, 2, 2, 1}, 0.5, true, {0.2, 0.3, 0.4, 0.9}, {0.2, 0.6, 0.4, 1.0}},
    };
    for (const Case& c : cases) {
        IxaIspReference::GainMapSettings s;
        // Map and image are both uniform, so the sampling position has no influence and only the
        // gain arithmetic is tested.
        s.map = uniformImage(2, 2, c.gains);
        s.rgbInput = c.rgbInput;
        s.recoveryStrength = c.strength;
        const ColourResult out = pipes->run("GainMap", uniformImage(4, 4, c.input), gainMapFrame("GainMap", s));
        expectMatches(out, uniformImage(4, 4, c.expected), 1e-5, c.what);
    }
}

TEST_F(LensShading, GainMapSamplesTheMapAtTexelCentresWithItsOffset)
{
    // A 2 x 1 map of gains 1 and 2: without an offset the left edge reads the first texel and the
    // right edge the second; "offsetX" 0.5 moves the left edge onto the second texel and the right
    // edge past the map, which clamps to it. A one-pixel-wide image reads the first texel.
    Image map(2, 1, 4);
    setPixel(map, 0, 0, {1, 1, 1, 1});
    setPixel(map, 1, 0, {2, 2, 2, 2});
    // The input is a quarter everywhere, so a result of a quarter means that the first texel was
    // read and a half means the second.
    const Pixel quarter = {0.25, 0.25, 0.25, 0.25};
    const Pixel half = {0.5, 0.5, 0.5, 0.5};
    struct Case
    {
        const char* what;
        uint32_t width;
        double offsetX;
        // One pixel per column; the list must hold at least "width" entries, because the loop
        // below indexes it by x.
        std::vector<Pixel> expected;
    };
    const std::vector<Case> cases = {
        {"no offset", 2, 0.0, {quarter, half}},
        {"offset 0.5", 2, 0.5, {half, half}},
        {"width 1", 1, 0.0, {quarter}},
    };
    for (const Case& c : cases) {
        IxaIspReference::GainMapSettings s;
        s.map = map;
        s.offsetX = c.offsetX;
        Image expected(c.width, 1, 4);
        for (uint32_t x = 0; x < c.width; ++x) {
            setPixel(expected, x, 0, c.expected[x]);
        }
        expectMatches(pipes->run("GainMap", uniformImage(c.width, 1, quarter), gainMapFrame("GainMap", s)), expected,
                      1e-5, c.what);
    }
}

TEST_F(LensShading, GainMapWithoutAMapAppliesUnitGains)
{
    std::mt19937 random(1402);
    for (const std::string pipe : {"GainMap", "GainMap"}) {
        // The range runs past both ends on purpose: with unit gains the only change left is the
        // clamp to 0 to 1, so -0.2 becomes 0 and 1.3 becomes 1.
        const Image input = randomImage(random, 16, 12, -0.2, 1.3);
        IxaIspReference::GainMapSettings s;
        // With unit gains there is nothing to recover, so a strength other than zero must not
        // alter the result.
        s.recoveryStrength = 0.6;
        const ColourResult out = pipes->run(pipe, input, gainMapFrame("GainMap", s));
        expectMatches(
            out, IxaIspReference::mapPixels(input, [](const Pixel& p) { return IxaIspReference::clamp(p, 0.0, 1.0); }),
            1e-6, "no map");
    }
}

TEST_F(LensShading, DevignetteMatchesItsReference)
{
    struct Case
    {
        uint32_t width, height;
        double centerX, centerY;
    };
    // The centre is given as a fraction of the image's width and height, so {0, 1} puts it in a
    // corner and the far side is then a full image away. The single-pixel image is the smallest
    // possible input.
    const std::vector<Case> cases = {{8, 8, 0.5, 0.5}, {64, 40, 0.45, 0.55}, {31, 57, 0.0, 1.0}, {1, 1, 0.5, 0.5}};
    std::mt19937 random(1403);
    for (const Case& c : cases) {
        const Image input = randomImage(random, c.width, c.height, 0.0, 0.6);
        ColourFrame frame;
        frame.floats["Devignette"] = {{"centerX", float(c.centerX)}, {"centerY", float(c.centerY)}};
        expectMatches(pipes->run("Devignette", input, frame),
                      IxaIspReference::devignette(input, {c.centerX, c.centerY}), 1e-5,
                      std::to_string(c.width) + "x" + std::to_string(c.height));
    }
}

TEST_F(LensShading, DevignetteKeepsTheCentreAndLiftsTheCornersFourfold)
{
    // On a 5 x 5 image the default centre is pixel (2, 2); a corner lies at r = 2 x sqrt(0.5), where
    // the falloff is held at its floor of 0.25. The middle of an edge is at r = 1.
    const Pixel grey = {0.2, 0.2, 0.2, 0.2};
    const ColourResult out = pipes->run("Devignette", uniformImage(5, 5, grey));
    // Stops the test before pixels are read from a result of the wrong size.
    ASSERT_EQ(out.values.size(), 5u * 5u * 4u);
    // The correction divides by the falloff. At r = 1 each power of r is 1, so the coefficients
    // are simply subtracted: 1 - 0.01095 - 0.53076 = 0.45829, and 0.2 / 0.45829 is about 0.436.
    const double edge = 0.2 / (1.0 - 0.01095 - 0.53076);
    struct Case
    {
        uint32_t x, y;
        double expected;
    };
    // The centre keeps 0.2, and the corners reach 0.2 / 0.25 = 0.8. Two opposite corners and the
    // middles of two different edges are read, so a falloff that is off centre or treats the axes
    // differently shows up.
    for (const Case& c : std::vector<Case>{{2, 2, 0.2}, {0, 0, 0.8}, {4, 4, 0.8}, {0, 2, edge}, {2, 4, edge}}) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out.pixel(c.x, c.y)[i], c.expected, 1e-5) << c.x << ", " << c.y;
        }
    }
}

} // namespace
