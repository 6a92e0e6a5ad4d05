/*
 * Runs the Mask and SolidColor algorithms through OpenCL pipes and compares what comes out with
 * host-side reference results. A test builds an input image and a UtilityFrame of settings keyed
 * by algorithm instance name, hands both to the shared UtilityPipes, and reads the output back as
 * floats or raw half samples. Mask results go through expectMasked, which tolerates rounding at
 * the circle's edge, while SolidColor results must match exactly. One test fuses Mask behind
 * HsvToRgb, and the last one sends several frames through a single pipe to see which settings
 * carry over.
 */
#include "ReferenceHsvToRgb.h"
#include "ReferenceMask.h"
#include "ReferenceSolidColor.h"
#include "UtilityPipes.h"

#include "Image.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
using IxaIspReference::Image;
using IxaIspReference::MaskSettings;
namespace DataType = IxaIsp::DataType;

namespace {

// Fixture that fetches the shared pipes afresh for each test. The device requirement is stated
// ahead of the first use of the pipes, so keep that order in SetUp.
class MaskAndSolidColor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
    }
    // Borrowed: the fixture never deletes it. It is null until SetUp has run.
    UtilityPipes* pipes = nullptr;
};

// Takes the instance name as a parameter because a fused Mask is addressed by its member name
// rather than by "Mask". The settings are doubles and get narrowed to float here, while the
// reference keeps the doubles; that small gap is one reason a pixel on the edge can fall
// differently on the two sides.
UtilityFrame maskFrame(const std::string& instance, const MaskSettings& s)
{
    UtilityFrame frame;
    frame.floats[instance] = {
        {"centerX", float(s.centerX)}, {"centerY", float(s.centerY)}, {"radius", float(s.radius)}};
    return frame;
}

// Within 1e-5 of the reference; a pixel whose distance is within float rounding of the radius may
// fall on either side.
void expectMasked(const Image& got, const Image& expected, const Image& kept, const MaskSettings& s,
                  const std::string& what)
{
    // The loops index expected and kept with got's coordinates, so the sizes must agree first. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(got.width, expected.width) << what;
    ASSERT_EQ(got.height, expected.height) << what;
    int failures = 0;
    // The limit of ten is tested once per row, so a bad row is still reported to its end and the
    // total can exceed ten.
    for (uint32_t y = 0; y < got.height && failures < 10; ++y) {
        for (uint32_t x = 0; x < got.width; ++x) {
            // Only pixels within 1e-5 of the radius get the looser check. There the value may be
            // either 0 or the unmasked one, but nothing in between.
            const bool nearEdge =
                std::fabs(IxaIspReference::maskDistance(x, y, got.width, got.height, s) - s.radius) < 1e-5;
            for (uint32_t c = 0; c < 4; ++c) {
                // A NaN from the device fails each of these comparisons, so it is reported as a
                // wrong value and cannot slip through the tolerance.
                const double g = got.at(x, y, c);
                const bool ok = std::fabs(g - expected.at(x, y, c)) <= 1e-5 ||
                                (nearEdge && (g == 0.0 || std::fabs(g - kept.at(x, y, c)) <= 1e-5));
                if (!ok) {
                    ++failures;
                    ADD_FAILURE() << what << ": pixel " << x << ", " << y << " component " << c << " is " << g
                                  << ", expected " << expected.at(x, y, c);
                }
            }
        }
    }
}

// Pins the edge rule with hand-computed distances instead of the reference. Positions are x /
// width without a half-pixel offset: column 99 of 100 gives 0.99 - 0.5 = 0.49 and is kept, while
// column 0 gives exactly 0.5 and is cleared.
TEST_F(MaskAndSolidColor, MaskKeepsOnlyPixelsStrictlyInsideTheDefaultCircle)
{
    const Image grey = IxaIspReference::uniformImage(100, 100, {0.2, 0.4, 0.6, 0.8});
    auto out = pipes->run("Mask", pipes->hostImage(grey));
    ASSERT_TRUE(out);
    const Image got = readFloats(*out);
    struct Case
    {
        uint32_t x, y;
        bool kept;
    };
    // d = 0, 0.49, 0.5 (not less than the radius) and about 0.707.
    for (const Case& c : std::vector<Case>{{50, 50, true}, {99, 50, true}, {0, 50, false}, {0, 0, false}}) {
        for (uint32_t i = 0; i < 4; ++i) {
            // The input is uniform, so its pixel 0, 0 stands for the expected value anywhere
            // inside the circle. Outside, all four components must be zero, alpha included.
            EXPECT_FLOAT_EQ(float(got.at(c.x, c.y, i)), c.kept ? float(grey.at(0, 0, i)) : 0.0f)
                << c.x << ", " << c.y << " component " << i;
        }
    }
}

TEST_F(MaskAndSolidColor, MaskMatchesItsReferenceAndCannotBeSwitchedOff)
{
    struct Case
    {
        uint32_t width, height;
        MaskSettings settings;
        bool disable;
    };
    // With radius 0 no distance is strictly smaller, so the reference clears the whole frame. Only
    // the pixel at the very centre, 12 / 24 = 0.5 on both axes, counts as near the edge and may
    // keep its value.
    const std::vector<Case> cases = {
        {8, 8, {}, false},
        {64, 40, {0.3, 0.6, 0.25}, false},
        {33, 17, {0.5, 0.5, 0.7}, false},
        {16, 64, {1.0, 0.0, 0.9}, false},
        {24, 24, {0.5, 0.5, 0.0}, false},
        // "enabled" is not one of its keys: the frame is masked all the same.
        {20, 12, {0.4, 0.5, 0.3}, true},
    };
    std::mt19937 random(3121);
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " radius " + std::to_string(c.settings.radius);
        Image input = IxaIspReference::randomImage(c.width, c.height, 4, random());
        // Rounds the random doubles to single precision, so that the reference starts from the
        // same values as the device and the 1e-5 tolerance is left for the filter itself.
        input = Image::fromFloats(c.width, c.height, 4, input.toFloats());
        UtilityFrame frame = maskFrame("Mask", c.settings);
        if (c.disable) {
            frame.bools["Mask"]["enabled"] = false;
        }
        auto out = pipes->run("Mask", pipes->hostImage(input), frame);
        ASSERT_TRUE(out) << what;
        EXPECT_EQ(out->getFormat(), Format::packed2d(c.width, c.height, DataType::RGBA32_FLOAT)) << what;
        expectMasked(readFloats(*out), IxaIspReference::mask(input, c.settings), input, c.settings, what);
    }
}

TEST_F(MaskAndSolidColor, MaskFusedAfterHsvToRgbMatchesTheChainedReferences)
{
    // The second name of each pair is the instance name inside the fused kernel. The settings
    // below must be filed under "FusedMask" to reach the mask.
    auto pipe = pipes->makeCombined("HsvToRgbThenMask", {{"HsvToRgb", "FusedHsvToRgb"}, {"Mask", "FusedMask"}});
    struct Case
    {
        uint32_t width, height;
        MaskSettings settings;
    };
    std::mt19937 random(3122);
    for (const Case& c : std::vector<Case>{{8, 8, {}}, {48, 30, {0.55, 0.45, 0.35}}}) {
        Image hsv(c.width, c.height, 4);
        std::uniform_real_distribution<double> hue(0.0, 360.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (uint32_t i = 0; i < c.width * c.height; ++i) {
            hsv.values[4 * i] = float(hue(random));
            hsv.values[4 * i + 1] = float(unit(random));
            hsv.values[4 * i + 2] = float(unit(random));
        }
        const Image rgb = IxaIspReference::hsvToRgb(hsv);
        auto out = pipes->run(*pipe, pipes->hostImage(hsv), maskFrame("FusedMask", c.settings));
        ASSERT_TRUE(out);
        // The kept image is the converted rgb, not the hsv input: masking comes after the
        // conversion, so pixels inside the circle hold converted colours.
        expectMasked(readFloats(*out), IxaIspReference::mask(rgb, c.settings), rgb, c.settings,
                     "fused " + std::to_string(c.width) + "x" + std::to_string(c.height));
    }
}

TEST_F(MaskAndSolidColor, SolidColorFillsAnRgbaHalfImageOfTheChosenSize)
{
    struct Case
    {
        uint32_t inputWidth, inputHeight, inputType;
        IxaIspReference::SolidColorSettings settings;
    };
    // All colours, including those outside 0 to 1, are exactly representable as halves, which the
    // strict comparison below relies on. Zero and negative output sizes stand beside positive
    // ones; the reference decides the resulting dimensions for each.
    const std::vector<Case> cases = {
        {1920, 1080, DataType::R8_UNORM, {}},
        {1920, 1080, DataType::R8_UNORM, {0.0, 1.0, 1.0, 640, 0}},
        {64, 32, DataType::RGBA32_FLOAT, {0.25, 0.5, 0.75, 0, -5}},
        {64, 32, DataType::R32_FLOAT, {1.0, 0.0, 0.125, 16, 8}},
        {8, 8, DataType::RGBA16_FLOAT, {-0.5, 2.0, 0.0, -1, 24}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.inputWidth) + "x" + std::to_string(c.inputHeight) + " to " +
                                 std::to_string(c.settings.outputWidth) + "x" + std::to_string(c.settings.outputHeight);
        const Format inputFormat = Format::packed2d(c.inputWidth, c.inputHeight, c.inputType);
        // The reference is given only the input's size, not its content, so any influence of these
        // nonzero bytes on the output would show as wrong values.
        const std::vector<uint8_t> bytes(inputFormat.byteSize(), 0x3c);
        UtilityFrame frame;
        frame.floats["SolidColor"] = {
            {"red", float(c.settings.red)}, {"green", float(c.settings.green)}, {"blue", float(c.settings.blue)}};
        frame.ints["SolidColor"] = {{"outputWidth", c.settings.outputWidth}, {"outputHeight", c.settings.outputHeight}};
        auto out = pipes->run("SolidColor", pipes->hostImage(inputFormat, bytes.data()), frame);
        ASSERT_TRUE(out) << what;
        const Image expected = IxaIspReference::solidColor(c.inputWidth, c.inputHeight, c.settings);
        // Format and sample count are asserted before the loop, because the bytes are read as
        // 16-bit halves and expected.values is indexed by the same counter.
        ASSERT_EQ(out->getFormat(), Format::packed2d(expected.width, expected.height, DataType::RGBA16_FLOAT)) << what;
        const std::vector<uint16_t> halves = readSamples<uint16_t>(*out);
        ASSERT_EQ(halves.size(), expected.values.size()) << what;
        // Mismatches are counted rather than reported singly: a 1920 x 1080 output has 8,294,400
        // values, and a wrong colour would flood the log.
        size_t wrong = 0;
        for (size_t i = 0; i < halves.size(); ++i) {
            // The colours here are exact in half precision.
            wrong += halfToFloat(halves[i]) != float(expected.values[i]) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u) << what;
    }
}

TEST_F(MaskAndSolidColor, SolidColorReturnsToItsDefaultColourOnTheNextFrame)
{
    // One pipe serves all three frames, since the test is about what an instance carries from one
    // frame to the next.
    auto pipe = pipes->make("SolidColor");
    const Format inputFormat = Format::packed2d(4, 2, DataType::R32_FLOAT);
    const std::vector<float> zeros(8, 0.0f);
    // The size keys are not kernel arguments: they keep their last value, so each frame sets them.
    UtilityFrame red;
    // Colours left out of a later frame must fall back to their defaults, so the frame without any
    // floats has to give 0, 1, 1 and not this red.
    red.floats["SolidColor"] = {{"red", 1.0f}, {"green", 0.0f}, {"blue", 0.0f}};
    red.ints["SolidColor"] = {{"outputWidth", 2}};
    UtilityFrame sizeOnly;
    // Zero means the input's own width, here 4. It has to be sent explicitly, or the 2 from the
    // frame before would stay in force.
    sizeOnly.ints["SolidColor"] = {{"outputWidth", 0}};
    struct Case
    {
        const char* what;
        UtilityFrame frame;
        std::vector<float> pixel;
        uint32_t width;
    };
    // The order matters: the default colour proves something only after a red frame, and the last
    // red frame shows that the fallback does not stick either.
    for (const Case& c : std::vector<Case>{{"red", red, {1, 0, 0, 1}, 2},
                                           {"defaults", sizeOnly, {0, 1, 1, 1}, 4},
                                           {"red again", red, {1, 0, 0, 1}, 2}}) {
        auto out = pipes->run(*pipe, pipes->hostImage(inputFormat, zeros.data()), c.frame);
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(out->getWidth(), c.width) << c.what;
        const std::vector<uint16_t> halves = readSamples<uint16_t>(*out);
        // Two rows of four components. The height is never set, so it stays that of the input: 2 x
        // 2 x 4 = 16 values for the red frames and 32 for the default one.
        ASSERT_EQ(halves.size(), size_t(c.width) * 2 * 4) << c.what;
        for (size_t i = 0; i < halves.size(); ++i) {
            EXPECT_EQ(halfToFloat(halves[i]), c.pixel[i % 4]) << c.what << " value " << i;
        }
    }
}

} // namespace
