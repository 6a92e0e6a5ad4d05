/*
 * Checks the conversion from RGB to HSV, the hue, saturation and value adjustment, and the
 * conversion back, each as its own pipe and all three fused in the "Hsv" pipe. Hand-worked points
 * pin down the edge cases, and random images are compared with the host references. Hue is in
 * degrees and the other components are nominally 0 to 1. The fourth channel is 0 in HSV results
 * and 1 in RGB results, whatever came in.
 */
#include "ColourPipes.h"
#include "ReferenceHsvToRgb.h"
#include "ReferenceHueSaturationValue.h"
#include "ReferenceRgbToHsv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIspReference::Image;
using IxaIspReference::Pixel;

namespace {

class HsvAdjustment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = colourPipes();
    }
    ColourPipes* pipes = nullptr;
};

// An input pixel and the result it must give; which colour space each is in depends on the pipe
// under test.
struct Point
{
    Pixel input;
    Pixel expected;
};

// One pixel per point, in a row, through the pipe; compared with the worked-out values.
void expectPoints(ColourPipes& pipes, const std::string& pipe, const std::vector<Point>& points,
                  const ColourFrame& frame = {})
{
    // The image is as wide as the list is long and one pixel high, so a mismatch at column i
    // belongs to point i.
    Image input(uint32_t(points.size()), 1, 4);
    Image expected(uint32_t(points.size()), 1, 4);
    for (uint32_t i = 0; i < points.size(); ++i) {
        setPixel(input, i, 0, points[i].input);
        setPixel(expected, i, 0, points[i].expected);
    }
    expectMatches(pipes.run(pipe, input, frame), expected, 1e-5, pipe, true);
}

TEST_F(HsvAdjustment, RgbToHsvGivesTheWorkedOutPoints)
{
    // Saturation is the spread divided by the maximum: {2, 1, 1} gives (2 - 1) / 2 = 0.5, and its
    // value stays 2 because this step does not clip. Grey and black have no hue or saturation and
    // give 0 for both.
    expectPoints(*pipes, "RgbToHsv",
                 {{{1, 0, 0, 1}, {0, 1, 1, 0}},
                  {{0, 0, 1, 1}, {240, 1, 1, 0}},
                  {{1, 0, 1, 1}, {300, 1, 1, 0}},
                  {{0.5, 0.5, 0.5, 1}, {0, 0, 0.5, 0}},
                  {{0, 0, 0, 1}, {0, 0, 0, 0}},
                  {{2, 1, 1, 1}, {0, 0.5, 2, 0}},
                  {{1, 1, 0, 1}, {60, 1, 1, 0}},
                  {{0, 1, 0, 1}, {120, 1, 1, 0}}});
}

TEST_F(HsvAdjustment, HueSaturationValueWrapsOnceEachWay)
{
    struct Case
    {
        const char* what;
        float hue, saturation, value;
        std::vector<Point> points;
    };
    // Hue wraps only when it passes an end: 350 + 30 = 380 becomes 20 and 10 - 30 = -20 becomes
    // 340, but 350 + 10 stays at 360. Saturation and value are scaled and clipped to 0 to 1, so
    // value 0.6 doubled gives 1.
    const std::vector<Case> cases = {
        {"defaults clip",
         0.0f,
         1.0f,
         1.0f,
         {{{123, 1.5, -0.5, 0}, {123, 1, 0, 0}}, {{10, 0.3, 0.7, 0}, {10, 0.3, 0.7, 0}}}},
        {"plus 30", 30.0f, 1.0f, 1.0f, {{{350, 0.5, 0.5, 0}, {20, 0.5, 0.5, 0}}}},
        {"minus 30", -30.0f, 1.0f, 1.0f, {{{10, 0.5, 0.5, 0}, {340, 0.5, 0.5, 0}}}},
        {"plus 10 stays 360", 10.0f, 1.0f, 1.0f, {{{350, 0.5, 0.5, 0}, {360, 0.5, 0.5, 0}}}},
        {"scales",
         0.0f,
         0.5f,
         2.0f,
         {{{200, 0.8, 0.3, 0}, {200, 0.4, 0.6, 0}}, {{200, 0.8, 0.6, 0}, {200, 0.4, 1, 0}}}},
    };
    for (const Case& c : cases) {
        ColourFrame frame;
        frame.floats["HueSaturationValue"] = {{"hue", c.hue}, {"saturation", c.saturation}, {"value", c.value}};
        SCOPED_TRACE(c.what);
        expectPoints(*pipes, "HueSaturationValue", c.points, frame);
    }
}

TEST_F(HsvAdjustment, HsvToRgbGivesTheWorkedOutPoints)
{
    // 360 reads as 0; 359.9 falls in the last sector, where red is the value.
    const double f = 359.9 / 60.0 - 5.0;
    // A hue of -60 reads as 300, which is magenta. In the last point the lowest channel is value x
    // (1 - saturation) = 0.8 x 0.5 = 0.4, and blue keeps the full 0.8.
    expectPoints(*pipes, "HsvToRgb",
                 {{{0, 0, 0.5, 0}, {0.5, 0.5, 0.5, 1}},
                  {{120, 1, 1, 0}, {0, 1, 0, 1}},
                  {{360, 1, 1, 0}, {1, 0, 0, 1}},
                  {{359.9, 1, 1, 0}, {1, 0, 1 - f, 1}},
                  {{-60, 1, 1, 0}, {1, 0, 1, 1}},
                  {{240, 0.5, 0.8, 0}, {0.4, 0.4, 0.8, 1}}});
}

TEST_F(HsvAdjustment, StandAloneAndFusedMatchTheReferences)
{
    std::mt19937 random(2001);
    const IxaIspReference::HueSaturationValueSettings s{-47.5, 1.3, 0.9};
    for (const uint32_t size : {8u, 37u, 64u}) {
        // Values up to 1.2 take the conversion above 1, where the adjustment has to clip.
        const Image rgb = randomImage(random, size, size / 2 + 1, 0.0, 1.2);
        const Image hsv = IxaIspReference::rgbToHsv(rgb);
        expectMatches(pipes->run("RgbToHsv", rgb), hsv, 1e-5, "rgbToHsv", true);
        ColourFrame frame;
        frame.floats["HueSaturationValue"] = {{"hue", -47.5f}, {"saturation", 1.3f}, {"value", 0.9f}};
        const Image adjusted = IxaIspReference::hueSaturationValue(hsv, s);
        // Each stand-alone stage is fed the reference result of the stage before it, not the
        // pipe's own output, so an error shows up in the stage that makes it.
        expectMatches(pipes->run("HueSaturationValue", hsv, frame), adjusted, 1e-5, "hueSaturationValue", true);
        expectMatches(pipes->run("HsvToRgb", adjusted), IxaIspReference::hsvToRgb(adjusted), 1e-5, "hsvToRgb");

        ColourFrame fused;
        // The adjustment inside the fused pipe reads its parameters under a different name, so the
        // same settings are copied to that key.
        fused.floats["FusedHueSaturationValue"] = frame.floats["HueSaturationValue"];
        expectMatches(pipes->run("Hsv", rgb, fused), IxaIspReference::hsvToRgb(adjusted), 1e-5, "fused");
    }
}

TEST_F(HsvAdjustment, HalfFloatImagesStayWithinOneHalfStep)
{
    // Hue in degrees survives a half-precision HSV image; each value within one step of its own size.
    std::mt19937 random(2003);
    // Rounding the input to half precision first means that storing it in a half-float image loses
    // nothing, and the reference starts from the same pixels.
    const Image rgb = roundedToHalf(randomImage(random, 16, 16, 0.0, 1.0));
    const Image hsv = IxaIspReference::rgbToHsv(rgb);
    expectWithinHalfStep(pipes->run("RgbToHsv", rgb, {}, IxaIsp::DataType::RGBA16_FLOAT), hsv, "rgbToHsv");
    ColourFrame fused;
    // "value" is left unset while the reference below uses 1.0, so this also relies on the default
    // being neutral.
    fused.floats["FusedHueSaturationValue"] = {{"hue", 20.0f}, {"saturation", 0.75f}};
    expectWithinHalfStep(pipes->run("Hsv", rgb, fused, IxaIsp::DataType::RGBA16_FLOAT),
                         IxaIspReference::hsvToRgb(IxaIspReference::hueSaturationValue(hsv, {20.0, 0.75, 1.0})),
                         "fused");
}

TEST_F(HsvAdjustment, RoundTripReturnsTheColour)
{
    std::mt19937 random(2002);
    const Image rgb = randomImage(random, 32, 32, 0.0, 1.0);
    // No parameters are passed, so the default adjustment must change nothing. The input's random
    // fourth channel is not carried through; the result has 1 there.
    const Image expected = IxaIspReference::mapPixels(rgb, [](const Pixel& p) { return Pixel{p[0], p[1], p[2], 1}; });
    expectMatches(pipes->run("Hsv", rgb), expected, 1e-5, "round trip");
}

} // namespace
