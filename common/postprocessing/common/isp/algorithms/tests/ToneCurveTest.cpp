/*
 * Runs tone curve and colour table kernels, alone and fused into longer chains, and checks their
 * output against the plain reference functions in IxaIspReference. The settings are usually
 * written twice, once in a ColourFrame keyed by instance name for the pipe and once in a settings
 * struct for the reference, and the two must stay in step. Inputs come from generators with fixed
 * seeds and often reach outside 0..1, so clipping and alpha are tested along with the curve. The
 * pipes come from the fixture, except where a test expects its frames to be refused.
 */
#include "Algorithm_CustomGamma.h"
#include "ColourPipes.h"
#include "ReferenceColorCube.h"
#include "ReferenceColorMatrix.h"
#include "ReferenceCustomGamma.h"
#include "ReferenceDevignette.h"
#include "ReferenceGainMap.h"
#include "ReferenceGamma.h"
#include "ReferenceRgbToHsv.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "KernelAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIspReference::Image;
using IxaIspReference::Pixel;
using IxaIspReference::uniformImage;

namespace {

class ToneCurve : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before colourPipes() so that the OpenCL requirement is checked before the pipes
        // are asked for.
        IXAISP_REQUIRE_OPENCL();
        pipes = colourPipes();
    }
    // Set again for each test, since googletest builds a new fixture object every time. The
    // fixture does not delete it.
    ColourPipes* pipes = nullptr;
};

// A rising curve per row with random steps.
Image randomLookup(std::mt19937& random, uint32_t width, uint32_t rows)
{
    std::uniform_real_distribution<double> step(0.0, 1.0);
    Image lookup(width, rows, 1);
    for (uint32_t y = 0; y < rows; ++y) {
        double sum = 0.0;
        for (uint32_t x = 0; x < width; ++x) {
            sum += step(random);
            // Holds the unscaled running sum for now, because the row's total is known only after
            // its last step.
            lookup.at(x, y, 0) = sum;
        }
        for (uint32_t x = 0; x < width; ++x) {
            // Dividing by the total makes the last texel exactly 1: steps 0.2, 0.5 and 0.3 give
            // 0.2, 0.7 and 1. The trip through float keeps only values that a float table can
            // hold, so the reference and the kernel read the same numbers.
            lookup.at(x, y, 0) = double(float(lookup.at(x, y, 0) / sum));
        }
    }
    return lookup;
}

TEST_F(ToneCurve, GammaMatchesItsReference)
{
    struct Case
    {
        const char* what;
        const char* instance;
        uint32_t width, height, lookupWidth, rows;
        bool identity;
    };
    // Three rows give each colour channel its own curve, one row is shared by all three. The
    // five-texel table has wide gaps, so nearly every pixel depends on interpolation.
    const std::vector<Case> cases = {
        {"three rows", "Gamma", 32, 24, 1024, 3, false},
        {"one shared row", "Gamma", 17, 9, 256, 1, false},
        {"short table", "InverseGamma", 8, 64, 5, 3, false},
        {"identity", "Gamma", 64, 64, 1024, 3, true},
    };
    // One generator feeds all cases in turn, so adding, removing or reordering a case changes the
    // random data of those after it.
    std::mt19937 random(1801);
    for (const Case& c : cases) {
        IxaIspReference::GammaSettings s;
        s.lookup = c.identity ? IxaIspReference::identityLookup(c.lookupWidth, c.rows)
                              : randomLookup(random, c.lookupWidth, c.rows);
        const Image input = randomImage(random, c.width, c.height, -0.1, 1.1);
        ColourFrame frame;
        frame.images[c.instance]["lookup"] = s.lookup;
        const Image expected = IxaIspReference::gamma(input, s);
        expectMatches(pipes->run(c.instance, input, frame), expected, 1e-4, c.what);
        if (c.identity) {
            // The identity curve returns the input clipped to 0..1, alpha 1.
            const Image clipped = IxaIspReference::mapPixels(input, [](const Pixel& p) {
                return IxaIspReference::clamp(Pixel{p[0], p[1], p[2], 1.0}, 0.0, 1.0);
            });
            // A second run of the same frame, held to a tolerance ten times tighter than the one
            // for the random curves.
            expectMatches(pipes->run(c.instance, input, frame), clipped, 1e-5, "identity clips");
        }
    }
}

TEST_F(ToneCurve, GammaReadsBetweenTheTwoNearestTexels)
{
    // Width 1024: input 0.5 sits at texel position 511.5, the mean of texels 511 and 512. With one
    // row all three channels read it.
    Image lookup(1024, 1, 1);
    // The expected colour is 0.5 * 0.25 + 0.5 * 0.75 = 0.5. Reading only the nearest texel would
    // give 0.25 or 0.75, far outside the tolerance.
    lookup.at(511, 0, 0) = 0.25;
    lookup.at(512, 0, 0) = 0.75;
    ColourFrame frame;
    frame.images["Gamma"]["lookup"] = lookup;
    // The colour is 0.5 before and after the curve, so alpha tells the two apart: it goes in as 0
    // and must come out as 1, which an input merely handed on would not show.
    const ColourResult out = pipes->run("Gamma", uniformImage(2, 2, {0.5, 0.5, 0.5, 0.0}), frame);
    expectMatches(out, uniformImage(2, 2, {0.5, 0.5, 0.5, 1.0}), 1e-4, "texels 511 and 512");
}

TEST_F(ToneCurve, GammaPassesTheFrameOnWithoutLookupOrWhenDisabled)
{
    std::mt19937 random(1802);
    const Image input = randomImage(random, 8, 8, -0.2, 1.2);
    ColourFrame disabled;
    disabled.images["Gamma"]["lookup"] = IxaIspReference::identityLookup(16, 3);
    disabled.bools["Gamma"]["enabled"] = false;
    // Two rounds alternate the missing lookup with the disabled curve, so each state is also
    // entered straight after the other on the same pipe.
    for (int frame = 0; frame < 2; ++frame) {
        const ColourResult missing = pipes->run("Gamma", input);
        EXPECT_TRUE(missing.inputHandedOn) << "no lookup, frame " << frame;
        const ColourResult off = pipes->run("Gamma", input, disabled);
        EXPECT_TRUE(off.inputHandedOn) << "disabled, frame " << frame;
        // Zero tolerance: the values outside 0..1 and the random alpha must come back unchanged,
        // where even an identity curve would clip them.
        expectMatches(off, input, 0.0, "disabled");
    }
    // A frame with a lookup after them applies it again.
    ColourFrame frame;
    frame.images["Gamma"]["lookup"] = IxaIspReference::identityLookup(16, 3);
    const ColourResult on = pipes->run("Gamma", input, frame);
    EXPECT_FALSE(on.inputHandedOn);
    expectMatches(on, IxaIspReference::gamma(input, {IxaIspReference::identityLookup(16, 3), true}), 1e-5, "on");
}

TEST_F(ToneCurve, CustomGammaComputesItsLookupOnlyWhenTheExponentChanges)
{
    auto algorithm = std::dynamic_pointer_cast<IxaIsp::Algorithm_CustomGamma>(pipes->algorithm("CustomGamma"));
    // The cast gives null if the instance is of another type, and the assertion ends the test
    // before the pointer is used.
    ASSERT_TRUE(algorithm);
    std::mt19937 random(1803);
    // Counts are compared relative to this value, so lookups computed earlier on the same pipes do
    // not matter. The first step still expects one computation, which needs the algorithm not to
    // hold a table for 2.2 already.
    const uint32_t before = algorithm->lookupComputations();
    struct Step
    {
        double gamma;
        // Running total since the start of the test, not the count for this step: 2.2 twice stays
        // at 1, 2.4 makes it 2, and 0.45 twice stays at 3.
        uint32_t computations;
    };
    for (const Step& step : std::vector<Step>{{2.2, 1}, {2.2, 1}, {2.4, 2}, {0.45, 3}, {0.45, 3}}) {
        const Image input = randomImage(random, 24, 16, -0.1, 1.1);
        ColourFrame frame;
        frame.floats["CustomGamma"]["gamma"] = float(step.gamma);
        const ColourResult out = pipes->run("CustomGamma", input, frame);
        EXPECT_EQ(algorithm->lookupComputations() - before, step.computations) << "gamma " << step.gamma;
        // The frame carries the exponent as a float, and 2.2 has no exact float. The reference
        // gets the same rounded value, so the comparison does not measure that difference.
        expectMatches(out, IxaIspReference::customGamma(input, {double(float(step.gamma))}), 1e-4,
                      "gamma " + std::to_string(step.gamma));
    }
}

TEST_F(ToneCurve, ColorCubeMatchesItsReference)
{
    std::mt19937 random(1804);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    // Starts at 2, the smallest cube that still has two texels to interpolate between along each
    // axis.
    for (const uint32_t n : {2u, 5u, 17u}) {
        IxaIspReference::ColorCubeSettings s;
        // Each output channel depends on different inputs, so swapped axes or channels would show.
        // The jitter is drawn anew for each texel and keeps red between 0.05 and 0.95.
        s.data = IxaIspReference::colorCubeOf(n, [&](const Pixel& p) {
            return Pixel{double(float(p[1] * 0.8 + jitter(random) + 0.1)), double(float(p[2] * p[0])),
                         double(float(1.0 - p[0])), 1.0};
        });
        const Image input = randomImage(random, 20, 12, -0.1, 1.1);
        ColourFrame frame;
        frame.cubes["ColorCube"]["data"] = s.data;
        expectMatches(pipes->run("ColorCube", input, frame), IxaIspReference::colorCube(input, s), 1e-4,
                      "cube " + std::to_string(n));
    }
}

TEST_F(ToneCurve, ColorCubeMapsTexelCentresExactlyAndIsTheIdentityWithoutATable)
{
    // A 3-texel cube holding the colour's square: inputs on the texel grid read their texel.
    const IxaIspReference::Cube cube = IxaIspReference::colorCubeOf(3, [](const Pixel& p) {
        return Pixel{p[0] * p[0], p[1] * p[1], p[2] * p[2], 1.0};
    });
    // Three texels per axis sit at 0, 0.5 and 1, so 0.5 reads the middle texel and gives 0.25. Off
    // the grid the result would not be the square: 0.25 lies halfway between texels 0 and 0.25 and
    // would give 0.125, not 0.0625.
    Image input(3, 1, 4);
    setPixel(input, 0, 0, {0.0, 0.5, 1.0, 0.0});
    setPixel(input, 1, 0, {0.5, 1.0, 0.0, 0.0});
    setPixel(input, 2, 0, {1.0, 1.0, 0.5, 0.0});
    Image squared(3, 1, 4);
    setPixel(squared, 0, 0, {0.0, 0.25, 1.0, 1.0});
    setPixel(squared, 1, 0, {0.25, 1.0, 0.0, 1.0});
    setPixel(squared, 2, 0, {1.0, 1.0, 0.25, 1.0});
    ColourFrame frame;
    frame.cubes["ColorCube"]["data"] = cube;
    expectMatches(pipes->run("ColorCube", input, frame), squared, 1e-5, "grid");

    std::mt19937 random(1805);
    const Image any = randomImage(random, 9, 7, -0.2, 1.2);
    const Image clipped = IxaIspReference::mapPixels(any, [](const Pixel& p) {
        return IxaIspReference::clamp(Pixel{p[0], p[1], p[2], 1.0}, 0.0, 1.0);
    });
    // Without a table the cube still clips and sets alpha to 1, unlike the tone curve, which hands
    // its input on untouched.
    expectMatches(pipes->run("ColorCube", any), clipped, 1e-5, "no table");
}

TEST_F(ToneCurve, FusedRawChainMatchesItsReferencesAndStaysNeutralWithoutLookupOrMap)
{
    std::mt19937 random(1806);
    const Image input = randomImage(random, 40, 30, 0.0, 0.9);
    IxaIspReference::DevignetteSettings devignette{0.45, 0.52};
    IxaIspReference::GainMapSettings gains;
    gains.map = randomImage(random, 6, 5, 1.0, 1.8);
    gains.recoveryStrength = 0.8;
    IxaIspReference::ColorMatrixSettings matrix;
    // Red and blue get different gains, so exchanging them would change the result.
    matrix.wbGainR = 1.75;
    matrix.wbGainB = 1.25;
    matrix.matrix[0][1] = -0.25f;
    matrix.matrix[0][0] = 1.25f;
    matrix.recoveryStrength = 0.5;
    IxaIspReference::GammaSettings curve{randomLookup(random, 1024, 3), true};

    ColourFrame frame;
    // These entries repeat the reference settings above under the fused instance names; a value
    // changed in one place must be changed in the other.
    frame.floats["FusedDevignette"] = {{"centerX", 0.45f}, {"centerY", 0.52f}};
    frame.images["FusedGainMap"]["map"] = gains.map;
    frame.floats["FusedGainMap"]["recoveryStrength"] = 0.8f;
    frame.floats["FusedColorMatrix"] = {
        {"wbGainR", 1.75f}, {"wbGainB", 1.25f}, {"matrix00", 1.25f}, {"matrix01", -0.25f}, {"recoveryStrength", 0.5f}};
    frame.images["FusedGamma"]["lookup"] = curve.lookup;
    // The calls read from the inside out: devignette, gain map, colour matrix, then gamma. Only
    // the gains and the curve are parameters, because the other settings stay the same in all
    // three comparisons.
    const auto chain = [&](const IxaIspReference::GainMapSettings& g, const IxaIspReference::GammaSettings& t) {
        return IxaIspReference::gamma(
            IxaIspReference::colorMatrix(IxaIspReference::gainMap(IxaIspReference::devignette(input, devignette), g),
                                         matrix),
            t);
    };
    expectMatches(pipes->run("Raw", input, frame), chain(gains, curve), 1e-4, "full chain");

    // Without a lookup the tone curve is off inside the fused kernel, and without a map the gains
    // are 1; the rest still runs.
    frame.images.clear();
    // Copies the gains to keep the recovery strength, which the frame also still carries, and
    // drops only the map. An empty image is how the reference is told that there is no map.
    IxaIspReference::GainMapSettings unit = gains;
    unit.map = Image();
    expectMatches(pipes->run("Raw", input, frame), chain(unit, IxaIspReference::GammaSettings{}), 1e-5,
                  "no lookup, no map");
    // Switched off through its settings, likewise.
    frame.images["FusedGamma"]["lookup"] = curve.lookup;
    // The lookup is back in the frame, so only this switch keeps the curve off. The map is still
    // absent, hence the unit gains again below.
    frame.bools["FusedGamma"]["enabled"] = false;
    expectMatches(pipes->run("Raw", input, frame), chain(unit, IxaIspReference::GammaSettings{curve.lookup, false}),
                  1e-5, "gamma disabled");
}

TEST_F(ToneCurve, FusedGammaWithoutLookupHandsItsInputOnUnclipped)
{
    // Values above 1 reach the value channel only when the curve is off: a curve, even the
    // identity, would clip them.
    std::mt19937 random(1808);
    // A pixel of (1.4, 0.7, 0) has the HSV value 1.4 with the curve off, but at most 1 with it on,
    // since the random curve ends at 1.
    const Image input = randomImage(random, 12, 10, 0.0, 1.5);
    const Image lookup = randomLookup(random, 64, 3);
    struct Case
    {
        const char* what;
        bool withLookup;
        bool enabled;
    };
    // The order matters: the last case runs straight after one with a lookup and would fail if
    // that table were still in use.
    for (const Case& c : std::vector<Case>{{"no lookup", false, true},
                                           {"disabled", true, false},
                                           {"with lookup", true, true},
                                           {"no lookup again", false, true}}) {
        ColourFrame frame;
        IxaIspReference::GammaSettings s;
        if (c.withLookup) {
            frame.images["LeadGamma"]["lookup"] = lookup;
            s.lookup = lookup;
        }
        frame.bools["LeadGamma"]["enabled"] = c.enabled;
        s.enabled = c.enabled;
        expectMatches(pipes->run("GammaHsv", input, frame), IxaIspReference::rgbToHsv(IxaIspReference::gamma(input, s)),
                      1e-4, c.what, true);
    }
}

TEST_F(ToneCurve, TablesOfTheWrongShapeAreRefusedClearly)
{
    namespace DataType = IxaIsp::DataType;
    using IxaIsp::Format;
    // Pipes of their own: a refused frame stays queued in its stage for a retry, and the refusal
    // comes before any kernel is built.
    ColourPipes refusing;
    std::shared_ptr<IxaIsp::Context> cpu = refusing.handle().getContext(IxaIsp::Context_Cpu::typeName());
    // 256 floats, more than any format below reads; the largest need 64, such as 4 x 4 x 4
    // single-channel texels.
    const std::vector<float> values(4 * 4 * 4 * 4, 1.0f);
    struct Case
    {
        const char* pipe;
        const char* instance;
        const char* key;
        Format format;
    };
    // Each table has the wrong number of dimensions for its key. The last case reaches the check
    // through a fused instance, where the pipe and the instance have different names.
    const std::vector<Case> cases = {
        {"Gamma", "Gamma", "lookup", Format::packed1d(16, DataType::R32_FLOAT)},
        {"InverseGamma", "InverseGamma", "lookup", Format::packed3d(4, 4, 4, DataType::R32_FLOAT)},
        {"GainMap", "GainMap", "map", Format::packed3d(2, 2, 2, DataType::RGBA32_FLOAT)},
        {"ColorCube", "ColorCube", "data", Format::packed2d(4, 4, DataType::RGBA32_FLOAT)},
        {"Raw", "FusedGamma", "lookup", Format::packed1d(16, DataType::R32_FLOAT)},
    };
    std::mt19937 random(1809);
    const Image input = randomImage(random, 8, 8, 0.0, 1.0);
    for (const Case& c : cases) {
        ColourFrame frame;
        frame.libraryImages[c.instance][c.key] = cpu->createImage(c.format, values.data(), 0);
        try {
            refusing.run(c.pipe, input, frame);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.pipe << " " << c.key << ": no exception";
        } catch (const IxaIsp::Exceptions::InvalidArg& error) {
            // The message must name the key, as in "Image lookup must have", so that a refusal for
            // some other reason does not pass.
            EXPECT_NE(std::string(error.what()).find(std::string("Image ") + c.key + " must have"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(ToneCurve, HalfFloatRawChainStaysWithinOneHalfStep)
{
    std::mt19937 random(1810);
    // Rounding the input first gives the reference the same values that the half-float pipe
    // receives, so storing the input adds no error of its own.
    const Image input = roundedToHalf(randomImage(random, 24, 20, 0.0, 0.9));
    IxaIspReference::GainMapSettings gains;
    gains.map = randomImage(random, 4, 4, 1.0, 1.6);
    gains.recoveryStrength = 0.4;
    IxaIspReference::ColorMatrixSettings matrix;
    matrix.wbGainR = 1.5;
    matrix.recoveryStrength = 0.7;
    IxaIspReference::GammaSettings curve{randomLookup(random, 256, 3), true};
    ColourFrame frame;
    frame.images["FusedGainMap"]["map"] = gains.map;
    frame.floats["FusedGainMap"]["recoveryStrength"] = 0.4f;
    frame.floats["FusedColorMatrix"] = {{"wbGainR", 1.5f}, {"recoveryStrength", 0.7f}};
    frame.images["FusedGamma"]["lookup"] = curve.lookup;
    // The empty braces select the default devignette settings, matching the frame, which sets none
    // for that stage.
    const Image expected = IxaIspReference::gamma(
        IxaIspReference::colorMatrix(IxaIspReference::gainMap(IxaIspReference::devignette(input, {}), gains), matrix),
        curve);
    // The spacing of half floats grows with the value, about 0.00024 between 0.25 and 0.5 and
    // 0.00049 between 0.5 and 1, so the fixed 1e-4 used for float output would be too strict here.
    expectWithinHalfStep(pipes->run("Raw", input, frame, IxaIsp::DataType::RGBA16_FLOAT), expected, "half raw chain");
}

TEST_F(ToneCurve, FusedCustomGammaAndCubeMatchTheirReferences)
{
    std::mt19937 random(1807);
    const Image input = randomImage(random, 16, 16, 0.0, 1.0);
    IxaIspReference::ColorCubeSettings cube;
    // Moves the channels round and halves the last one, so (0.2, 0.4, 0.6) becomes (0.6, 0.2,
    // 0.2). Halving after the gamma differs from halving before it, so the result also shows the
    // order of the two stages. The mapping is linear, so four texels per axis reproduce it without
    // interpolation error.
    cube.data = IxaIspReference::colorCubeOf(4, [](const Pixel& p) { return Pixel{p[2], p[0], p[1] * 0.5, 1.0}; });
    ColourFrame frame;
    frame.floats["FusedCustomGamma"]["gamma"] = 1.8f;
    frame.cubes["FusedColorCube"]["data"] = cube.data;
    expectMatches(pipes->run("Tone", input, frame),
                  IxaIspReference::colorCube(IxaIspReference::customGamma(input, {double(1.8f)}), cube), 1e-4,
                  "custom gamma then cube");
}

} // namespace
