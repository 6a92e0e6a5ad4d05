/*
 * Checks the scaler and the dewarp on an OpenCL device against host reference functions. One
 * shared object holds the device handle and an instance of each algorithm; it is made before the
 * first test and released after the last, once the queue has drained. A test uploads a host
 * picture, runs an algorithm with settings keyed by its instance name and reads the output back to
 * compare sizes and pixels. Tests that count table builds make their own instance, because the
 * shared ones carry state from one test to the next.
 */
#include "Algorithm_Dewarp.h"
#include "Algorithm_Scaler.h"
#include "DeviceFrames.h"
#include "ReferenceDewarp.h"
#include "ReferenceScaler.h"

#include "Format.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;
using IxaIspReference::Pixel;

namespace {

// One handle for the suite: the first scaler and dewarp file their kernels, later instances find
// them built.
struct Resampling
{
    // Declaration order matters in this struct: the handle refers into test, and both algorithms
    // are created through the handle. Destruction runs the other way round, so the algorithms go
    // before the handle they came from.
    OpenClTestHandle test;
    Handle& handle = *test.handle;
    std::shared_ptr<Algorithm> scaler = make("Scaler");
    std::shared_ptr<Algorithm> dewarp = make("Dewarp");

    // The body runs after the members are initialised, so both algorithms have already been
    // through initialize() when the handle is opened.
    Resampling() { test.open(); }

    std::shared_ptr<Algorithm> make(const std::string& type)
    {
        std::shared_ptr<Algorithm> made = handle.createAlgorithm(type);
        // The type doubles as the instance name, which is the outer key in the settings passed to
        // run(), such as "Scaler" in scalerSettings().
        made->setInstanceName(type);
        made->initialize();
        return made;
    }

    // Processes one frame and gives the image on "Output". Without one it records a failure and
    // gives null, so callers that use the result assert on it first.
    std::shared_ptr<Image> run(Algorithm& algorithm, const std::shared_ptr<Image>& input, const FrameValues& values)
    {
        auto images = processFrame(handle, algorithm, {{"Input", input}}, values);
        if (images.count("Output") == 0) {
            ADD_FAILURE() << "no output";
            return nullptr;
        }
        return images["Output"];
    }
};

// Stays null without an OpenCL platform, so it may be used only in tests that have passed the
// check in SetUp().
std::unique_ptr<Resampling> resampling;

class ResamplingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (hasOpenClPlatform()) {
            resampling = std::make_unique<Resampling>();
        }
    }
    static void TearDownTestSuite()
    {
        // Kernels still running when the device goes away take the process down as it exits.
        if (resampling) {
            // Blocks until the commands already queued have finished; only then does the reset
            // below destroy the algorithms and the handle.
            clFinish(resampling->test.context->getQueue(-1)());
        }
        resampling.reset();
    }

    // Repeated for each test because the suite's set-up only leaves the shared object null and
    // does not stop the tests themselves.
    void SetUp() override { IXAISP_REQUIRE_OPENCL(); }

    // Uploads as 32-bit floats, so that the tight tolerances below are not used up by rounding on
    // the way in.
    static std::shared_ptr<Image> upload(const HostImage& image)
    {
        return libraryImage(resampling->handle, image, DataType::RGBA32_FLOAT);
    }
};

// A width or height of 0 keeps that dimension of the input, as the tests below rely on.
FrameValues scalerSettings(int width, int height, bool lanczos)
{
    return {{"Scaler", {{"outputWidth", width}, {"outputHeight", height}, {"useLanczos", lanczos}}}};
}

TEST_F(ResamplingTest, ScalerMatchesTheReference)
{
    struct Case
    {
        uint32_t width, height;
        int outputWidth, outputHeight;
        bool lanczos;
    };
    // The tap counts agree with three per side times the reduction, and no fewer than three: 80 to
    // 4 gives 3 x 20 = 60, and 48 to 13 gives 3 x 48 / 13 = 11.08, rounded up to 12.
    const std::vector<Case> cases = {
        {37, 29, 20, 50, false}, // both directions at once
        {64, 48, 32, 24, true},  // halving: 6 taps per side
        {16, 12, 40, 30, true},  // enlarging: 3 taps per side
        {48, 40, 13, 64, true},  // strong reduction: 12 taps per side
        {80, 8, 4, 8, true},     // 60 taps per side, more than a work item keeps
        {20, 20, 1, 7, false},   // one column
        {20, 20, 7, 1, true},    // one row
        {24, 16, 0, 32, true},   // width kept
    };
    uint32_t seed = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.outputWidth << " x "
                                        << c.outputHeight << (c.lanczos ? " Lanczos" : " bilinear"));
        const HostImage input = randomImage(c.width, c.height, ++seed);
        const std::shared_ptr<Image> output = resampling->run(*resampling->scaler, upload(input),
                                                              scalerSettings(c.outputWidth, c.outputHeight, c.lanczos));
        ASSERT_NE(output, nullptr);
        const IxaIspReference::ScalerSettings settings{c.outputWidth, c.outputHeight, c.lanczos};
        const HostImage expected = IxaIspReference::scale(input, settings);
        // The expected size comes from the reference result and not from the case, since a
        // requested width of 0 turns into the input's 24.
        EXPECT_EQ(output->getFormat(), Format::packed2d(expected.width, expected.height, DataType::RGBA32_FLOAT));
        EXPECT_LE(maxDifference(hostImage(output), expected), 1e-4);
    }
}

TEST_F(ResamplingTest, HalfFloatResultsAreWithinOneStepOfTheReferences)
{
    // Rounded to half floats before either side sees it, so the device and the reference start
    // from identical values and only the output rounding is left to differ.
    const HostImage input = toHalf(smoothImage(48, 32, 15));
    const std::shared_ptr<Image> image = libraryImage(resampling->handle, input, DataType::RGBA16_FLOAT);
    for (const bool lanczos : {false, true}) {
        SCOPED_TRACE(lanczos ? "Lanczos" : "bilinear");
        const std::shared_ptr<Image> scaled =
            resampling->run(*resampling->scaler, image, scalerSettings(24, 40, lanczos));
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->getFormat().dataType(), uint32_t(DataType::RGBA16_FLOAT));
        EXPECT_EQ(halfStepMisses(hostImage(scaled), IxaIspReference::scale(input, {24, 40, lanczos})), 0u);

        IxaIspReference::DewarpSettings settings;
        // The dewarp is off unless asked for, so it is switched on here for the reference and
        // again in the device's settings.
        settings.enabled = true;
        settings.useLanczos = lanczos;
        const std::shared_ptr<Image> dewarped =
            resampling->run(*resampling->dewarp, image, {{"Dewarp", {{"enabled", true}, {"useLanczos", lanczos}}}});
        ASSERT_NE(dewarped, nullptr);
        EXPECT_EQ(halfStepMisses(hostImage(dewarped), IxaIspReference::dewarp(input, settings)), 0u);
    }
}

// The 17 x 11 output has its last pixel at 16, 10, which has to fall on 39, 29, the last of the 40
// x 30 input. Bilinear sampling exactly on an input pixel mixes in no neighbour, so the corners
// can be compared directly with the input.
TEST_F(ResamplingTest, ScalerLandsItsEndPixelsOnTheInputsEndPixels)
{
    const HostImage input = randomImage(40, 30, 7);
    const HostImage output =
        hostImage(resampling->run(*resampling->scaler, upload(input), scalerSettings(17, 11, false)));
    struct Corner
    {
        uint32_t x, y, inputX, inputY;
    };
    for (const Corner& corner :
         {Corner{0, 0, 0, 0}, Corner{16, 10, 39, 29}, Corner{16, 0, 39, 0}, Corner{0, 10, 0, 29}}) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(IxaIspReference::pixelAt(output, corner.x, corner.y)[c],
                        IxaIspReference::pixelAt(input, corner.inputX, corner.inputY)[c], 1e-5)
                << corner.x << ", " << corner.y << " component " << c;
        }
    }
}

TEST_F(ResamplingTest, ScalerHandsAnUnchangedSizeOn)
{
    const std::shared_ptr<Image> input = upload(randomImage(24, 16, 8));
    // The checks in this test compare image pointers: a scaler with nothing to do returns its
    // input object. This one is a fresh instance that has never been given a size.
    EXPECT_EQ(resampling->run(*resampling->make("Scaler"), input, {}), input);
    // The shared instance may have scaled to other sizes in earlier tests; with no values for this
    // frame it must not fall back on them.
    EXPECT_EQ(resampling->run(*resampling->scaler, input, {{"Scaler", {}}}), input);
    EXPECT_EQ(resampling->run(*resampling->scaler, input, scalerSettings(24, 16, true)), input);
    // Width 0 stands for the input's 24, so the request comes to 24 x 16 and counts as unchanged.
    EXPECT_EQ(resampling->run(*resampling->scaler, input, scalerSettings(0, 16, false)), input);
    // A single row fewer is enough to need a new image.
    EXPECT_NE(resampling->run(*resampling->scaler, input, scalerSettings(24, 15, false)), input);
}

TEST_F(ResamplingTest, ScalerBuildsTheTableOfEachKernelSizeOncePerChange)
{
    struct Size
    {
        uint32_t from, to;
        int kernelSize;
    };
    // The size follows the reduction: 3840 to 1920 is 2, giving 6, and 300 to 100 is 3, giving 9.
    // Enlarging and equal sizes stay at 3.
    for (const Size& size : {Size{3840, 1920, 6}, Size{1920, 3840, 3}, Size{100, 100, 3}, Size{300, 100, 9}}) {
        EXPECT_EQ(Algorithm_Scaler::kernelSizeFor(size.from, size.to), size.kernelSize)
            << size.from << " to " << size.to;
    }

    // A fresh instance, because the builds are counted from its creation. The cast gives access to
    // the counters, which the base type's pointer does not offer here.
    auto scaler = std::dynamic_pointer_cast<Algorithm_Scaler>(resampling->make("Scaler"));
    const std::shared_ptr<Image> large = upload(randomImage(64, 32, 9));
    const std::shared_ptr<Image> small = upload(randomImage(32, 16, 10));
    struct Step
    {
        // Points at one of the two local images above, which must outlive the steps.
        const std::shared_ptr<Image>* input;
        int width, height;
        int kernelSize, builds;
    };
    // Halving needs size 6 and builds the first table, and repeating it builds nothing. Doubling
    // needs size 3, the second build. Going back to halving builds a third time, so a table is not
    // kept once another size has replaced it. Width and height change by the same factor in each
    // step, so one kernel size serves both.
    const std::vector<Step> steps = {
        {&large, 32, 16, 6, 1}, {&large, 32, 16, 6, 1}, {&small, 64, 32, 3, 2},
        {&small, 64, 32, 3, 2}, {&large, 32, 16, 6, 3},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::shared_ptr<Image> output =
            resampling->run(*scaler, *step.input, scalerSettings(step.width, step.height, true));
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(scaler->getLookupKernelSize(), step.kernelSize) << "step " << i;
        EXPECT_EQ(scaler->getLookupBuilds(), step.builds) << "step " << i;
        // The table in use is the one for this step's size.
        IxaIspReference::ScalerSettings settings{step.width, step.height, true};
        // Checks the pixels as well as the counters, since a stale table could go with correct
        // counts.
        EXPECT_LE(maxDifference(hostImage(output), IxaIspReference::scale(hostImage(*step.input), settings)), 1e-4)
            << "step " << i;
    }
}

TEST_F(ResamplingTest, LanczosResultsAreClampedAndBilinearOnesAreNot)
{
    // A hard edge from 0 to 2: the filter rings past both levels.
    HostImage edge(16, 8, 4);
    for (uint32_t y = 0; y < edge.height; ++y) {
        for (uint32_t x = 0; x < edge.width; ++x) {
            // The same value goes into all four components, so looking at the first one below is
            // enough.
            const double v = x < 8 ? 0.0 : 2.0;
            IxaIspReference::setPixel(edge, x, y, {v, v, v, v});
        }
    }
    const HostImage lanczos =
        hostImage(resampling->run(*resampling->scaler, upload(edge), scalerSettings(40, 8, true)));
    const HostImage bilinear =
        hostImage(resampling->run(*resampling->scaler, upload(edge), scalerSettings(40, 8, false)));
    // The starting values lie outside the expected results, so the first pixel replaces them.
    double lanczosHigh = -1;
    double lanczosLow = 2;
    double bilinearHigh = -1;
    // One loop serves both pictures because both are 40 x 8.
    for (size_t i = 0; i < pixelCount(lanczos); ++i) {
        lanczosHigh = std::max(lanczosHigh, pixelOf(lanczos, i)[0]);
        lanczosLow = std::min(lanczosLow, pixelOf(lanczos, i)[0]);
        bilinearHigh = std::max(bilinearHigh, pixelOf(bilinear, i)[0]);
    }
    // Exact equality holds because clamping returns the limits 0 and 1 themselves. The bilinear
    // maximum is 2, the input's own upper level: it mixes neighbours without overshoot, and
    // nothing cuts it off at 1.
    EXPECT_EQ(lanczosHigh, 1.0);
    EXPECT_EQ(lanczosLow, 0.0);
    EXPECT_NEAR(bilinearHigh, 2.0, 1e-6);
}

TEST_F(ResamplingTest, DewarpIsOffByDefaultAndKeepsTheInputSizeWhenAskedForNone)
{
    const std::shared_ptr<Image> input = upload(smoothImage(32, 24, 11));
    EXPECT_EQ(resampling->run(*resampling->dewarp, input, {}), input);
    const std::shared_ptr<Image> output =
        resampling->run(*resampling->dewarp, input, {{"Dewarp", {{"enabled", true}}}});
    ASSERT_NE(output, nullptr);
    // Unlike the scaler, an enabled dewarp writes a new image even when the size stays the same,
    // since it still moves pixels.
    EXPECT_NE(output, input);
    EXPECT_EQ(output->getFormat(), input->getFormat());
}

TEST_F(ResamplingTest, DewarpMatchesTheReference)
{
    struct Case
    {
        bool lanczos;
        int outputWidth, outputHeight;
        float centerX, centerY, roll;
    };
    // The third case asks for 0 x 0 and so keeps the input's 48 x 48. Settings not listed are left
    // at their defaults on both sides, so those defaults have to agree.
    const std::vector<Case> cases = {
        {false, 64, 32, 0.5f, 0.5f, 0.0f},
        {true, 64, 32, 0.5f, 0.5f, 0.0f},
        {true, 0, 0, 0.45f, 0.55f, 0.3f},
        {false, 40, 40, 0.6f, 0.4f, -0.7f},
    };
    // In a smooth picture, a tiny difference in the sampled position changes the value only
    // slightly, which the 1e-4 tolerance below needs.
    const HostImage input = smoothImage(48, 48, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lanczos ? "Lanczos " : "bilinear ") << c.outputWidth << " x "
                                        << c.outputHeight << " pivot " << c.centerX << ", " << c.centerY << " roll "
                                        << c.roll);
        const std::shared_ptr<Image> output = resampling->run(*resampling->dewarp, upload(input),
                                                              {{"Dewarp",
                                                                {{"enabled", true},
                                                                 {"useLanczos", c.lanczos},
                                                                 {"outputWidth", c.outputWidth},
                                                                 {"outputHeight", c.outputHeight},
                                                                 {"centerX", c.centerX},
                                                                 {"centerY", c.centerY},
                                                                 {"roll", c.roll}}}});
        ASSERT_NE(output, nullptr);
        IxaIspReference::DewarpSettings settings;
        settings.enabled = true;
        settings.useLanczos = c.lanczos;
        settings.outputWidth = c.outputWidth;
        settings.outputHeight = c.outputHeight;
        settings.centerX = c.centerX;
        settings.centerY = c.centerY;
        settings.roll = c.roll;
        EXPECT_LE(maxDifference(hostImage(output), IxaIspReference::dewarp(input, settings)), 1e-4);
    }
}

TEST_F(ResamplingTest, DewarpLooksAtTheInputCentreAlongTheAxisWhateverThePivot)
{
    const HostImage input = smoothImage(32, 32, 13);
    // The expected value is sampled once from the input, since it must not depend on the pivot.
    const Pixel centre = IxaIspReference::samplePixel(input, 0.5, 0.5);
    struct Pivot
    {
        float x, y;
    };
    for (const Pivot pivot : {Pivot{0.5f, 0.5f}, Pivot{0.2f, 0.7f}, Pivot{0.9f, 0.1f}}) {
        const HostImage output = hostImage(resampling->run(*resampling->dewarp, upload(input),
                                                           {{"Dewarp",
                                                             {{"enabled", true},
                                                              {"useLanczos", false},
                                                              {"outputWidth", 40},
                                                              {"outputHeight", 20},
                                                              {"centerX", pivot.x},
                                                              {"centerY", pivot.y}}}}));
        for (int c = 0; c < 4; ++c) {
            // Pixel 20, 10 of the 40 x 20 output sits at 20 / 40 = 0.5 and 10 / 20 = 0.5, the
            // middle of the view. A change of output size has to move this index too.
            EXPECT_NEAR(IxaIspReference::pixelAt(output, 20, 10)[c], centre[c], 1e-5)
                << "pivot " << pivot.x << ", " << pivot.y;
        }
    }
}

TEST_F(ResamplingTest, DewarpKeepsTheLensFieldOfViewAndBuildsItsTableOnce)
{
    // Its own instance, so that the build count covers just the two runs below.
    auto dewarp = std::dynamic_pointer_cast<Algorithm_Dewarp>(resampling->make("Dewarp"));
    const std::shared_ptr<Image> input = upload(smoothImage(32, 32, 14));
    const HostImage standard = hostImage(resampling->run(*dewarp, input, {{"Dewarp", {{"enabled", true}}}}));
    const HostImage narrow =
        hostImage(resampling->run(*dewarp, input, {{"Dewarp", {{"enabled", true}, {"fov", 1.0f}}}}));
    // Only fov differs between the runs, and the pictures must be identical to the last bit: the
    // setting has no effect on the result. It does not cause a second table build either.
    EXPECT_EQ(maxDifference(standard, narrow), 0.0);
    EXPECT_EQ(dewarp->getLookupBuilds(), 1);
}

} // namespace
