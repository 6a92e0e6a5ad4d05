/*
 * Tests the spatial and chroma noise filters on an OpenCL device, mostly by running an image
 * through a pipe and comparing it with a host reference. The fixture's helpers turn a settings
 * struct into a frame, run the filter under its type name and read the result back as floats.
 * Beside the reference comparisons stand properties that need none: settings that must return the
 * input, clamped settings that must give identical bits, and per-level values asked of the
 * algorithm classes directly. Two chroma tests go to the OpenCL context itself, one to fill the
 * image pool with NaN and one to run a blur kernel on its own.
 */
#include "Algorithm_ChromaNoiseFilter.h"
#include "Algorithm_SpatialNoiseFilter.h"
#include "DeviceFrames.h"
#include "ReferenceChromaNoiseFilter.h"
#include "ReferenceSpatialNoiseFilter.h"
#include "UtilityPipes.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Image.h"
#include "KernelCollectionImpl.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
using IxaIspReference::ChromaNoiseFilterSettings;
using IxaIspReference::SpatialNoiseFilterSettings;
namespace DataType = IxaIsp::DataType;

namespace {

// Fixture whose helpers keep the setting keys in one place, so that a test deals only in the
// reference's settings structs. The same struct then feeds both the device and the reference.
class NoiseFilters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
    }

    // The keys are filed under the type name because the tests run the filter by that name. The
    // level count is an integer setting and has to go into ints, not floats.
    static UtilityFrame spatialFrame(const SpatialNoiseFilterSettings& settings)
    {
        UtilityFrame frame;
        frame.floats["SpatialNoiseFilter"]["threshold"] = float(settings.threshold);
        frame.ints["SpatialNoiseFilter"]["decompositionLevels"] = settings.decompositionLevels;
        return frame;
    }

    // Sends every field on each run, so no value is left to a device default that might differ
    // from the one in the reference's struct.
    static UtilityFrame chromaFrame(const ChromaNoiseFilterSettings& settings)
    {
        UtilityFrame frame;
        auto& floats = frame.floats["ChromaNoiseFilter"];
        floats["sigma_color"] = float(settings.sigmaColor);
        floats["sigma_spatial"] = float(settings.sigmaSpatial);
        floats["sigma_blur"] = float(settings.sigmaBlur);
        floats["threshold1"] = float(settings.threshold1);
        floats["threshold2"] = float(settings.threshold2);
        floats["threshold3"] = float(settings.threshold3);
        frame.ints["ChromaNoiseFilter"]["radius"] = settings.radius;
        return frame;
    }

    // An ASSERT cannot be used in a function that returns a value, so a missing output is recorded
    // with EXPECT and an empty image is returned in place of dereferencing null.
    IxaIspReference::Image runSpatial(const IxaIspReference::Image& input, const SpatialNoiseFilterSettings& settings)
    {
        auto out = pipes->run("SpatialNoiseFilter", pipes->hostImage(input), spatialFrame(settings));
        EXPECT_TRUE(out);
        return out ? readFloats(*out) : IxaIspReference::Image();
    }

    IxaIspReference::Image runChroma(const IxaIspReference::Image& uv, const ChromaNoiseFilterSettings& settings)
    {
        auto out = pipes->run("ChromaNoiseFilter", pipes->hostImage(uv), chromaFrame(settings));
        EXPECT_TRUE(out);
        return out ? readFloats(*out) : IxaIspReference::Image();
    }

    UtilityPipes* pipes = nullptr;
};

// Values a float device image holds exactly.
IxaIspReference::Image floatImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed, double low = 0.0,
                                  double high = 1.0)
{
    return IxaIspReference::randomImage(width, height, channels, seed, low, high);
}

// With nothing shrunk, splitting into bands and joining them again must give the input back. 32 x
// 16 divides by 2^4 = 16, so even four levels cover the whole image and no untouched border can
// hide an error.
TEST_F(NoiseFilters, SpatialThresholdZeroReproducesTheInputAtEveryLevelCount)
{
    const IxaIspReference::Image input = floatImage(32, 16, 4, 3122);
    for (int levels = 1; levels <= 4; ++levels) {
        const IxaIspReference::Image got = runSpatial(input, {0.0, levels});
        EXPECT_LE(maxDifference(got, input), 1e-5) << levels << " levels";
    }
}

TEST_F(NoiseFilters, SpatialMatchesItsReference)
{
    struct Case
    {
        uint32_t width, height;
        double threshold;
        int levels;
    };
    const std::vector<Case> cases = {
        {32, 32, 0.05, 1},
        {32, 32, 0.05, 2},
        {32, 16, 0.1, 3},
        {48, 32, 0.02, 4},
        {64, 16, 0.3, 4},
        // Sizes the levels do not divide: the last columns and rows keep the input's values.
        {37, 21, 0.05, 3},
        {18, 34, 0.1, 2},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " T " +
                                 std::to_string(c.threshold) + " L " + std::to_string(c.levels);
        // The seed follows from the size, so the first two cases filter the same image (32 x 7 +
        // 32 = 256) and differ only in their level count.
        const IxaIspReference::Image input = floatImage(c.width, c.height, 4, c.width * 7 + c.height);
        const IxaIspReference::Image got = runSpatial(input, {c.threshold, c.levels});
        const IxaIspReference::Image expected = IxaIspReference::spatialNoiseFilter(input, {c.threshold, c.levels});
        EXPECT_LE(maxDifference(got, expected), 1e-5) << what;
        // The shrinkage does something: noise loses energy.
        EXPECT_GT(maxDifference(got, input), 1e-3) << what;
        // Rounds the size down to a multiple of 2^levels. For 37 x 21 at three levels that is 32 x
        // 16, so columns 32 to 36 and rows 16 to 20 lie outside the filtered area and must keep
        // the input's exact values.
        const uint32_t coveredWidth = (c.width >> c.levels) << c.levels;
        const uint32_t coveredHeight = (c.height >> c.levels) << c.levels;
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                if (x >= coveredWidth || y >= coveredHeight) {
                    for (uint32_t ch = 0; ch < 4; ++ch) {
                        ASSERT_EQ(got.at(x, y, ch), input.at(x, y, ch)) << what << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// A flat image has no detail for the threshold to act on, so even a large threshold at four levels
// must leave it as it was, within float rounding.
TEST_F(NoiseFilters, SpatialPassesAConstantImage)
{
    for (double value : {0.0, 0.4, 1.0}) {
        const IxaIspReference::Image input(32, 32, 4, value);
        EXPECT_LE(maxDifference(runSpatial(input, {0.2, 4}), input), 1e-5) << value;
    }
}

TEST_F(NoiseFilters, SpatialLevelThresholdGrowsWithTheWidth)
{
    // 0.01 x sqrt(2 log10 3840), about 0.0268.
    EXPECT_NEAR(IxaIsp::Algorithm_SpatialNoiseFilter::levelThreshold(0.01f, 3840, 0), 0.0268, 5e-5);
    // Levels are counted from 0 here, whereas the decompositionLevels setting counts how many
    // there are, from 1 to 4.
    for (int level = 0; level < 4; ++level) {
        EXPECT_NEAR(IxaIsp::Algorithm_SpatialNoiseFilter::levelThreshold(0.05f, 1920, level),
                    IxaIspReference::spatialNoiseFilterLevelThreshold(0.05, 1920, level), 1e-6)
            << level;
    }
    // Must be exactly zero whatever the width, since a threshold of zero is meant to leave the
    // details alone.
    EXPECT_EQ(IxaIsp::Algorithm_SpatialNoiseFilter::levelThreshold(0.0f, 3840, 0), 0.0f);
}

TEST_F(NoiseFilters, SpatialLevelsOutsideOneToFourAreClamped)
{
    using IxaIsp::Algorithm_SpatialNoiseFilter;
    // The requested count is first brought into 1 to 4 and then limited by the smaller side: a
    // height of 4 halves to 2 and then to 1, which allows two levels. That second limit can bring
    // the count down to 0, below the usual minimum.
    EXPECT_EQ(Algorithm_SpatialNoiseFilter::levelsFor(0, 64, 64), 1);
    EXPECT_EQ(Algorithm_SpatialNoiseFilter::levelsFor(-3, 64, 64), 1);
    EXPECT_EQ(Algorithm_SpatialNoiseFilter::levelsFor(7, 64, 64), 4);
    // No more levels than the image can be halved into, none for a single column.
    EXPECT_EQ(Algorithm_SpatialNoiseFilter::levelsFor(4, 64, 4), 2);
    EXPECT_EQ(Algorithm_SpatialNoiseFilter::levelsFor(4, 1, 64), 0);

    const IxaIspReference::Image input = floatImage(32, 32, 4, 17);
    // Compared bit for bit, without a tolerance: once clamped, both runs use the same level count
    // and thus do the same arithmetic.
    EXPECT_EQ(runSpatial(input, {0.1, 0}).values, runSpatial(input, {0.1, 1}).values);
    EXPECT_EQ(runSpatial(input, {0.1, 7}).values, runSpatial(input, {0.1, 4}).values);
    // An image that cannot be halved is handed on as it is.
    const IxaIspReference::Image column = floatImage(1, 5, 4, 18);
    EXPECT_EQ(runSpatial(column, {0.5, 4}).values, column.values);
}

TEST_F(NoiseFilters, SpatialFiltersNormalisedImagesThroughFloatBands)
{
    // Detail coefficients of a 16-bit image are negative and the low band exceeds 1; bands of
    // the input's own type would clip both.
    const uint32_t width = 32;
    const uint32_t height = 16;
    IxaIspReference::Image input = floatImage(width, height, 4, 31);
    std::vector<uint16_t> samples(input.values.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Quantises each value to a 16-bit sample and writes the quantised value back, so that the
        // reference filters what the device image really holds and not the unrounded random
        // number.
        samples[i] = static_cast<uint16_t>(std::lround(input.values[i] * 65535.0));
        input.values[i] = samples[i] / 65535.0;
    }
    auto out = pipes->run("SpatialNoiseFilter",
                          pipes->hostImage(Format::packed2d(width, height, DataType::RGBA16_UNORM), samples.data()),
                          spatialFrame({0.05, 3}));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->getFormat(), Format::packed2d(width, height, DataType::RGBA16_UNORM));
    const std::vector<uint16_t> got = readSamples<uint16_t>(*out);
    const IxaIspReference::Image expected = IxaIspReference::spatialNoiseFilter(input, {0.05, 3});
    for (size_t i = 0; i < got.size(); ++i) {
        // The output is itself stored in 16 bits, so one step of 1 / 65535, about 1.5e-5, is
        // allowed on top of the usual float tolerance.
        ASSERT_NEAR(got[i] / 65535.0, expected.values[i], 1e-5 + 1.0 / 65535.0) << i;
    }
}

TEST_F(NoiseFilters, ChromaLevelValuesFollowTheFixedFactors)
{
    std::shared_ptr<IxaIsp::Algorithm> made;
    // The second argument hands out the algorithm inside the pipe. The cast is needed because
    // levelValues and clampedRadius belong to the chroma filter and not to the general Algorithm.
    auto pipe = pipes->make("ChromaNoiseFilter", &made);
    auto algorithm = std::dynamic_pointer_cast<IxaIsp::Algorithm_ChromaNoiseFilter>(made);
    ASSERT_TRUE(algorithm);
    ChromaNoiseFilterSettings settings;
    settings.threshold1 = 0.1;
    settings.threshold2 = 0.02;
    settings.threshold3 = 0.3;
    settings.sigmaColor = 0.2;
    settings.radius = 12;
    // A frame has to run before the level values are read, as they are derived from that frame's
    // settings. The image content plays no part in the checks.
    ASSERT_TRUE(pipes->run(*pipe, pipes->hostImage(floatImage(8, 8, 2, 1)), chromaFrame(settings)));
    // The high threshold limits level-1 details to 8.5 times and level-2 details to 72.25 times it.
    EXPECT_FLOAT_EQ(algorithm->levelValues(0).threshold2, 0.02f);
    // Factors apply once per level. The high threshold grows, 0.02 to 0.17 to 1.445, while the low
    // threshold and the colour sigma shrink, for example 0.1 x 0.65 x 0.65 = 0.04225 at level 2.
    EXPECT_FLOAT_EQ(algorithm->levelValues(1).threshold2, 0.02f * 8.5f);
    EXPECT_FLOAT_EQ(algorithm->levelValues(2).threshold2, 0.02f * 72.25f);
    EXPECT_FLOAT_EQ(algorithm->levelValues(2).threshold1, 0.1f * 0.65f * 0.65f);
    EXPECT_FLOAT_EQ(algorithm->levelValues(1).threshold3, 0.3f * 9.5f);
    EXPECT_FLOAT_EQ(algorithm->levelValues(2).sigmaColor, 0.2f * 0.58f * 0.58f);
    // Sigmas below 0.001 count as 0.001.
    EXPECT_FLOAT_EQ(algorithm->levelValues(0).sigmaSpatial, 0.001f);
    // The radius of 12 sent above is cut to 9, the largest window half-width the filter accepts.
    EXPECT_EQ(algorithm->clampedRadius(), 9);
}

TEST_F(NoiseFilters, ChromaHaarRoundTripIsExactWithCentreOnlyWeights)
{
    // The default sigmas put all weight on the centre pixel, so only the fallback to the window
    // mean could change the low bands; with that out of reach the pyramid returns the input.
    const IxaIspReference::Image uv = floatImage(32, 16, 2, 3123);
    ChromaNoiseFilterSettings settings;
    settings.threshold3 = 1000.0;
    const IxaIspReference::Image got = runChroma(uv, settings);
    EXPECT_LE(maxDifference(got, uv, 2), 1e-6);
}

TEST_F(NoiseFilters, ChromaMatchesItsReference)
{
    struct Case
    {
        const char* what;
        uint32_t width, height;
        ChromaNoiseFilterSettings settings;
    };
    // The settings are filled by position and end with the radius, so reordering the struct's
    // fields would silently change what these cases test. The radii include an even one and both
    // ends of the accepted range, 1 and 9.
    const std::vector<Case> cases = {
        {"defaults: centre weights, fallback at 1", 32, 16, {}},
        {"bilateral and blur", 32, 32, {0.2, 1.5, 0.8, 0.0, 1.0, 1.0, 3}},
        {"details thresholded and limited", 32, 32, {0.1, 1.0, 0.5, 0.05, 0.02, 0.05, 5}},
        {"even radius", 24, 16, {0.3, 1.2, 1.0, 0.01, 1.0, 0.5, 4}},
        {"radius 1", 16, 16, {0.3, 1.2, 1.0, 0.01, 1.0, 0.5, 1}},
        {"largest window", 32, 24, {0.3, 2.0, 2.0, 0.01, 1.0, 0.5, 9}},
    };
    for (const Case& c : cases) {
        // Chroma around 0.5 with noise.
        const IxaIspReference::Image uv = floatImage(c.width, c.height, 2, c.width + c.height, 0.3, 0.7);
        const IxaIspReference::Image got = runChroma(uv, c.settings);
        const IxaIspReference::Image expected = IxaIspReference::chromaNoiseFilter(uv, c.settings);
        EXPECT_LE(maxDifference(got, expected, 2), 1e-5) << c.what;
    }
}

TEST_F(NoiseFilters, ChromaRadiusOutsideOneToNineIsClamped)
{
    const IxaIspReference::Image uv = floatImage(16, 16, 2, 77, 0.3, 0.7);
    ChromaNoiseFilterSettings settings{0.3, 2.0, 2.0, 0.01, 1.0, 0.5, 12};
    const IxaIspReference::Image twelve = runChroma(uv, settings);
    settings.radius = 9;
    // Equality is exact because a clamped radius must lead to the very same computation: 12 has to
    // act as 9, and below, -2 as 1.
    EXPECT_EQ(twelve.values, runChroma(uv, settings).values);
    settings.radius = -2;
    const IxaIspReference::Image negative = runChroma(uv, settings);
    settings.radius = 1;
    EXPECT_EQ(negative.values, runChroma(uv, settings).values);
}

TEST_F(NoiseFilters, ChromaWritesEveryOutputPixelOfOddSizes)
{
    // The test needs the context the pipes run on, because only images released there can come
    // back as the filter's own.
    std::shared_ptr<IxaIsp::Context> context = pipes->handle().getContext(IxaIsp::Context_OpenCl::typeName());
    for (const auto& size : std::vector<std::pair<uint32_t, uint32_t>>{{13, 11}, {21, 10}, {8, 9}}) {
        const std::string what = std::to_string(size.first) + "x" + std::to_string(size.second);
        const Format format = Format::packed2d(size.first, size.second, DataType::RG32_FLOAT);
        {
            // Leaves two images of the output's format full of NaN in the pool, where the input's
            // device copy and the output are taken from.
            const std::vector<float> nan(size_t(size.first) * size.second * 2, std::numeric_limits<float>::quiet_NaN());
            // Both images must be alive at the same time, otherwise the second could reuse the
            // first one's storage and only one would be left holding NaN. Both are released at the
            // end of this scope, before the filter runs.
            auto first = context->createImage(format, nan.data(), 0);
            auto second = context->createImage(format, nan.data(), 0);
        }
        const IxaIspReference::Image uv = floatImage(size.first, size.second, 2, size.first, 0.3, 0.7);
        const ChromaNoiseFilterSettings settings{0.3, 1.2, 1.0, 0.01, 1.0, 0.5, 3};
        auto out = pipes->run("ChromaNoiseFilter", context->createImage(format, uv.toFloats().data(), 0),
                              chromaFrame(settings));
        ASSERT_TRUE(out) << what;
        const IxaIspReference::Image got = readFloats(*out);
        // Finiteness is checked value by value before the comparison, since a NaN from an
        // unwritten pixel need not show in a maximum of differences.
        for (double value : got.values) {
            ASSERT_TRUE(std::isfinite(value)) << what;
        }
        EXPECT_LE(maxDifference(got, IxaIspReference::chromaNoiseFilter(uv, settings), 2), 1e-5) << what;
    }
}

TEST_F(NoiseFilters, ChromaRejectsImagesSmallerThanEightAndHandsThemOnWhenDisabled)
{
    auto small = pipes->hostImage(floatImage(7, 16, 2, 4));
    // Seven columns are one too few even though the 16 rows suffice: each side must reach eight on
    // its own.
    EXPECT_THROW(pipes->run("ChromaNoiseFilter", small), IxaIsp::Exceptions::NotSupported);
    UtilityFrame frame;
    frame.bools["ChromaNoiseFilter"]["enabled"] = false;
    // Compares the pointers: a disabled filter must return the same image object, not a copy. It
    // also shows that the switch is honoured before the size is checked, since this image was
    // refused just above.
    EXPECT_EQ(pipes->run("ChromaNoiseFilter", small, frame), small);
}

TEST_F(NoiseFilters, ChromaTwoDimensionalBlurIsTheProductOfTheSeparableWeights)
{
    // No pass of the filter runs it; it is run here the way a caller would.
    std::shared_ptr<IxaIsp::Context> context = pipes->handle().getContext(IxaIsp::Context_OpenCl::typeName());
    // The kernel is compiled from the filter's source file in a collection of its own, so this
    // test depends on no pipe having loaded it before.
    IxaIsp::KernelCollectionImpl collection;
    collection.setName("ChromaNoiseFilter");
    collection.addSourceFile(context->getTypeName(), "algorithm_chromanoisefilter.cl");
    collection.compile(context);
    // Values reach below 0 and above 1, so any clamping on the way through the blur would show
    // against the reference.
    const IxaIspReference::Image uv = floatImage(12, 10, 2, 5, -0.2, 1.2);
    const Format format = Format::packed2d(12, 10, DataType::RG32_FLOAT);
    for (int radius : {1, 4, 5}) {
        auto input = context->createImage(format, uv.toFloats().data(), 0);
        auto output = context->createImage(format, nullptr, 0);
        std::shared_ptr<IxaIsp::KernelImpl> kernel = collection.getKernel("chromaNoiseFilter_blur");
        kernel->setImageArg(0, input, 2);
        kernel->setImageArg(1, output, 2);
        // Arguments go by position: input, output, radius, sigma. The radius and sigma must equal
        // those given to the reference below.
        kernel->setArg<int>(2, radius);
        kernel->setArg<float>(3, 1.3f);
        // One work item for each pixel of the 12 x 10 image.
        kernel->run(context, 12, 10, 1, true);
        EXPECT_LE(maxDifference(readFloats(*output), IxaIspReference::chromaNoiseFilterBlur(uv, radius, 1.3), 2), 1e-5)
            << radius;
    }
}

} // namespace
