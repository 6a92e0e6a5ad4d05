/*
 * Runs the temporal noise filter on an OpenCL device and holds its output to a reference
 * implementation computed on host images. A test makes noisy frames, uploads them and pushes them
 * one at a time with their source, number and clip; what comes out is compared by pointer
 * (untouched or not) and by value (averaged). The filter carries its histories from push to push,
 * so the order of the pushes is part of each test. The device is shared by the whole suite, while
 * each test gets a filter of its own. The last test looks at the frame handler, which decides
 * whether history frames get through.
 */
#include "Algorithm_TemporalNoiseFilter.h"
#include "DeviceFrames.h"
#include "FailsWith.h"
#include "ReferenceTemporalNoiseFilter.h"

#include "Context_OpenCl.h"
#include "Exception.h"
#include "Format.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;
using IxaIspReference::TemporalFrame;
using IxaIspReference::TemporalNoiseFilterSettings;

namespace {

// Large enough for random content, and halving both sides still leaves a valid 12 x 8 image for
// the test that changes the frame size.
constexpr uint32_t Width = 24;
constexpr uint32_t Height = 16;

// Shared by all tests of the suite and null where there is no OpenCL platform, so nothing may use
// it before SetUp has checked for one.
std::unique_ptr<OpenClTestHandle> device;

class TemporalNoiseFilterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without a platform the pointer stays null, and TearDownTestSuite tests for that before
        // it touches the queue.
        if (hasOpenClPlatform()) {
            device = std::make_unique<OpenClTestHandle>();
            device->open();
        }
    }
    static void TearDownTestSuite()
    {
        // Kernels still running when the device goes away take the process down as it exits.
        if (device) {
            // This waits for everything queued to complete, and it has to come before the reset
            // below, which gives up the context that the queue belongs to.
            clFinish(device->context->getQueue(-1)());
        }
        device.reset();
    }

    void SetUp() override
    {
        // This comes before the calls to make(), which dereference the device.
        IXAISP_REQUIRE_OPENCL();
        // A new filter per test, with no history; its kernels are filed once for the suite.
        filter = make<Algorithm_TemporalNoiseFilter>("TemporalNoiseFilter");
        handler = make<Algorithm>("TemporalFrameHandler");
    }

    // Creates an algorithm by type name and initialises it. The instance name is the type name, so
    // the filter is called "TemporalNoiseFilter", the same as the settings pool in values(). The
    // cast gives null when the factory's object is not a T.
    template <class T>
    static std::shared_ptr<T> make(const std::string& type)
    {
        std::shared_ptr<Algorithm> made = device->handle->createAlgorithm(type);
        made->setInstanceName(type);
        made->initialize();
        return std::dynamic_pointer_cast<T>(made);
    }

    // Lays one frame out as the two settings pools: who the frame is under "GLOBAL", how to filter
    // it under the filter's name. Sigma narrows from double to float here while the reference
    // keeps the double; the sigmas used in these tests, 0, 40 and 90, are exact in both.
    static FrameValues values(const TemporalFrame& frame, const TemporalNoiseFilterSettings& settings)
    {
        return {{"GLOBAL",
                 {{"sourceId", frame.sourceId},
                  {"frameNumber", frame.frameNumber},
                  {"clipName", frame.clipName},
                  {"isHistoryFrame", frame.isHistoryFrame}}},
                {"TemporalNoiseFilter",
                 {{"enabled", settings.enabled},
                  {"frameCount", settings.frameCount},
                  {"sigma", float(settings.sigma)},
                  {"singleShot", settings.singleShot}}}};
    }

    // The image the filter hands on for this frame, null when it keeps the frame.
    std::shared_ptr<Image> push(const std::shared_ptr<Image>& image, const FrameValues& frame)
    {
        // A frame that is kept leaves no "output" entry at all, so the map is asked for the entry
        // before it is read.
        auto out = processFrame(*device->handle, *filter, {{"input", image}}, frame);
        return out.count("output") != 0 ? out["output"] : nullptr;
    }

    // Full floats are the default because the comparisons with the reference allow a difference of
    // just 1e-4; tests of half floats name their type.
    static std::shared_ptr<Image> upload(const HostImage& image, uint32_t type = DataType::RGBA32_FLOAT)
    {
        return libraryImage(*device->handle, image, type);
    }

    // Holds the histories by source id. The scenario test replaces it for each scenario, since
    // histories left from one would change the next.
    std::shared_ptr<Algorithm_TemporalNoiseFilter> filter;
    std::shared_ptr<Algorithm> handler;
};

// Noisy takes of one scene: the same base with a little noise of their own, so that previous
// frames weigh between 0 and 1.
HostImage noisyFrame(const HostImage& base, uint32_t seed)
{
    // A fixed seed gives the same frame on each run. Noise is drawn for each stored value
    // separately, so two takes of one base differ by at most about 0.08 in any value.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> noise(-0.04, 0.04);
    HostImage frame = base;
    for (double& value : frame.values) {
        value += noise(generator);
    }
    return frame;
}

// One frame, a sigma of zero and the switch each turn the filter off on their own. The same filter
// object serves all three cases, so the missing history also shows that no case left one behind
// for the next.
TEST_F(TemporalNoiseFilterTest, InactiveFilterPassesFramesOnAndDropsHistoryFrames)
{
    struct Case
    {
        const char* what;
        TemporalNoiseFilterSettings settings;
    };
    const std::vector<Case> cases = {
        {"one frame", {true, 1, 40.0, false}},
        {"no sigma", {true, 3, 0.0, false}},
        {"disabled", {false, 3, 40.0, false}},
    };
    const std::shared_ptr<Image> image = upload(randomImage(Width, Height, 1));
    for (const Case& c : cases) {
        // Comparing pointers demands the very image that went in; a copy with equal pixels would
        // fail.
        EXPECT_EQ(push(image, values({0, 0, "clip", false}, c.settings)), image) << c.what;
        EXPECT_EQ(push(image, values({0, 1, "clip", true}, c.settings)), nullptr) << c.what;
        EXPECT_EQ(filter->findHistory(0), nullptr) << c.what;
    }
}

// Each scenario runs frame by frame through the device and the reference: whether a frame comes
// out, whether it comes out untouched, what it holds and how long the source's history is.
TEST_F(TemporalNoiseFilterTest, HistoriesFollowSourcesClipsAndFrameNumbers)
{
    // What a step should give, written down by hand, so that the filter and the reference cannot
    // agree on a wrong decision unnoticed.
    enum Expect
    {
        Kept,      // no output
        Unchanged, // the input image itself
        Averaged
    };
    struct Step
    {
        TemporalFrame frame;
        Expect expect;
    };
    struct Scenario
    {
        const char* what;
        TemporalNoiseFilterSettings settings;
        std::vector<Step> steps;
    };
    const TemporalNoiseFilterSettings three{true, 3, 40.0, false};
    // Twelve steps, frames 0 to 11. A history holds at most ten images, so the last two steps also
    // check that the oldest frames leave the average.
    std::vector<Step> sixteen;
    for (int i = 0; i < 12; ++i) {
        sixteen.push_back({{0, i, "long", false}, i == 0 ? Unchanged : Averaged});
    }
    // A frame joins the history when it follows the last one in the same clip. In the first
    // scenario 6 follows 5 and is averaged, but 8 skips 7, so the history starts over and 8 comes
    // out untouched. Sources are judged apart: source 2 jumping from 1 to 5 restarts its own
    // history. In single shot, frames 0 and 1 are kept, 2 is averaged with them and ends that
    // history, so 3 has nothing to average with. A repeated -1 does not break a history, and 0
    // continues it.
    const std::vector<Scenario> scenarios = {
        {"frames 5, 6, 8 of one clip",
         three,
         {{{0, 5, "a", false}, Unchanged}, {{0, 6, "a", false}, Averaged}, {{0, 8, "a", false}, Unchanged}}},
        {"a new clip with the next number",
         three,
         {{{0, 1, "a", false}, Unchanged}, {{0, 2, "a", false}, Averaged}, {{0, 3, "b", false}, Unchanged}}},
        {"three of five frames",
         three,
         {{{0, 0, "a", false}, Unchanged},
          {{0, 1, "a", false}, Averaged},
          {{0, 2, "a", false}, Averaged},
          {{0, 3, "a", false}, Averaged},
          {{0, 4, "a", false}, Averaged}}},
        {"\"frameCount\" 15", {true, 15, 40.0, false}, sixteen},
        {"interleaved sources",
         three,
         {{{1, 0, "a", false}, Unchanged},
          {{2, 0, "b", false}, Unchanged},
          {{1, 1, "a", false}, Averaged},
          {{2, 1, "b", false}, Averaged},
          {{1, 2, "a", false}, Averaged},
          {{2, 5, "b", false}, Unchanged}}},
        {"single shot without history frames",
         {true, 3, 40.0, true},
         {{{0, 0, "a", false}, Unchanged}, {{0, 1, "a", false}, Unchanged}, {{0, 2, "a", false}, Unchanged}}},
        {"single shot with history frames",
         {true, 4, 40.0, true},
         {{{0, 0, "a", true}, Kept},
          {{0, 1, "a", true}, Kept},
          {{0, 2, "a", false}, Averaged},
          {{0, 3, "a", false}, Unchanged},
          {{0, 4, "a", true}, Kept},
          {{0, 5, "a", false}, Averaged}}},
        {"negative frame numbers",
         three,
         {{{0, -1, "a", false}, Unchanged},
          {{0, -1, "a", false}, Averaged},
          {{0, 0, "a", false}, Averaged},
          {{0, 7, "a", false}, Unchanged}}},
    };
    const HostImage base = randomImage(Width, Height, 2, 0.1, 0.9);
    // Counts on through all scenarios, so that no two steps share their noise.
    uint32_t seed = 10;
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        // The filter and the reference both start empty here, as most scenarios reuse source 0 and
        // clip "a".
        filter = make<Algorithm_TemporalNoiseFilter>("TemporalNoiseFilter");
        IxaIspReference::TemporalNoiseFilter reference;
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            const HostImage frame = noisyFrame(base, ++seed);
            // Kept in a variable because the Unchanged check below compares the output with this
            // very object.
            const std::shared_ptr<Image> image = upload(frame);
            const std::shared_ptr<Image> out = push(image, values(step.frame, scenario.settings));
            const std::optional<HostImage> expected = reference.process(frame, step.frame, scenario.settings);
            // Both checks must stop the step on failure, since the block below dereferences the
            // output and the expected image. The first asks the reference, the second the table
            // above.
            ASSERT_EQ(out != nullptr, expected.has_value());
            ASSERT_EQ(out != nullptr, step.expect != Kept);
            if (out) {
                // Equality is needed both ways: an untouched frame must be the same object, and an
                // averaged one must be a different object, as the input is still wanted for later
                // averages.
                EXPECT_EQ(out == image, step.expect == Unchanged);
                EXPECT_EQ(out->getFormat(), image->getFormat());
                const HostImage result = hostImage(out);
                EXPECT_LE(maxDifference(result, *expected), 1e-4);
                if (step.expect == Averaged) {
                    // Averaging changes the frame noticeably, so matching the reference is no accident.
                    EXPECT_GT(maxDifference(result, frame), 0.01);
                }
            }
            // Checked for kept frames as well, which is how a history frame without output is seen
            // to have been stored. A source without history counts as length 0.
            const auto* history = filter->findHistory(step.frame.sourceId);
            EXPECT_EQ(history == nullptr ? 0u : history->images.size(), reference.historySize(step.frame.sourceId));
        }
    }
}

// Three half-float frames are pushed and the last output, an average of all three, is compared in
// steps of the half format, as a fixed tolerance would not suit its rounding.
TEST_F(TemporalNoiseFilterTest, HalfFloatFramesAverageWithinOneStepOfTheReference)
{
    const TemporalNoiseFilterSettings settings{true, 3, 40.0, false};
    const HostImage base = randomImage(Width, Height, 13, 0.1, 0.9);
    std::vector<HostImage> newestFirst;
    std::shared_ptr<Image> out;
    for (int i = 0; i < 3; ++i) {
        // The host copy is rounded to half before the upload, so the reference averages the same
        // samples that the device holds. New frames go to the front because temporalAverage takes
        // the current frame first.
        newestFirst.insert(newestFirst.begin(), toHalf(noisyFrame(base, 300 + uint32_t(i))));
        out = push(upload(newestFirst.front(), DataType::RGBA16_FLOAT), values({0, i, "a", false}, settings));
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getFormat().dataType(), uint32_t(DataType::RGBA16_FLOAT));
    EXPECT_EQ(halfStepMisses(hostImage(out), IxaIspReference::temporalAverage(newestFirst, settings.sigma)), 0u);
}

// The limit of ten wins over the requested 15: after 12 frames the two oldest are gone.
TEST_F(TemporalNoiseFilterTest, FrameCountAboveTenKeepsTenFrames)
{
    const TemporalNoiseFilterSettings settings{true, 15, 40.0, false};
    const HostImage base = randomImage(Width, Height, 3, 0.1, 0.9);
    for (int i = 0; i < 12; ++i) {
        push(upload(noisyFrame(base, 100 + i)), values({0, i, "a", false}, settings));
    }
    ASSERT_NE(filter->findHistory(0), nullptr);
    EXPECT_EQ(filter->findHistory(0)->images.size(), 10u);
}

TEST_F(TemporalNoiseFilterTest, MissingFrameKeysFailWithTheKeyNamed)
{
    const std::shared_ptr<Image> image = upload(randomImage(Width, Height, 4));
    for (const char* key : {"sourceId", "frameNumber", "clipName"}) {
        // Built anew for each key, so that exactly one is missing each time. The settings are
        // those of an active filter, which needs all three to find and continue a history.
        FrameValues frame = values({0, 0, "a", false}, {true, 3, 40.0, false});
        frame["GLOBAL"].erase(key);
        EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { push(image, frame); }, std::string("Key not found: ") + key))
            << key;
    }
}

// Source and clip stay the same and the numbers run from 0 to 3 without a gap, so a restart can
// come just from the image. The second frame changes the size, the third the sample type, and the
// fourth matches the third, which makes a history of two.
TEST_F(TemporalNoiseFilterTest, FrameOfAnotherSizeOrFormatRestartsTheHistory)
{
    const TemporalNoiseFilterSettings settings{true, 3, 40.0, false};
    const HostImage large = randomImage(Width, Height, 5, 0.2, 0.8);
    const HostImage small = randomImage(Width / 2, Height / 2, 6, 0.2, 0.8);
    push(upload(large), values({0, 0, "a", false}, settings));
    const std::shared_ptr<Image> first = upload(small);
    EXPECT_EQ(push(first, values({0, 1, "a", false}, settings)), first);
    EXPECT_EQ(filter->findHistory(0)->images.size(), 1u);
    const std::shared_ptr<Image> half = upload(small, DataType::RGBA16_FLOAT);
    EXPECT_EQ(push(half, values({0, 2, "a", false}, settings)), half);
    EXPECT_EQ(filter->findHistory(0)->images.size(), 1u);
    const std::shared_ptr<Image> next = upload(noisyFrame(small, 7), DataType::RGBA16_FLOAT);
    const std::shared_ptr<Image> averaged = push(next, values({0, 3, "a", false}, settings));
    EXPECT_NE(averaged, next);
    EXPECT_EQ(filter->findHistory(0)->images.size(), 2u);
}

// A history frame is pushed, then its memory is overwritten with the next frame. Had the filter
// kept the caller's memory, both of its frames would hold the later content and the average of the
// two would not match.
TEST_F(TemporalNoiseFilterTest, FrameOverCallerMemoryIsCopiedBeforeItIsKept)
{
    const TemporalNoiseFilterSettings settings{true, 3, 40.0, false};
    const HostImage base = randomImage(Width, Height, 8, 0.1, 0.9);
    const HostImage earlier = noisyFrame(base, 9);
    const HostImage later = noisyFrame(base, 10);
    auto floats = [](const HostImage& image) { return image.toFloats(); };
    // One device image that the caller fills anew for every frame, the way a frame pool reuses
    // its memory.
    cl::Image2D memory(device->context->getClContext(), CL_MEM_READ_WRITE, cl::ImageFormat(CL_RGBA, CL_FLOAT), Width,
                       Height);
    cl::CommandQueue queue = device->context->getQueue(-1);
    const Format format = Format::packed2d(Width, Height, DataType::RGBA32_FLOAT);
    // The write blocks, so the local vector may go out of scope on return. Inside this lambda that
    // vector hides the fixture's values().
    auto frame = [&](const HostImage& content) {
        const std::vector<float> values = floats(content);
        queue.enqueueWriteImage(memory, CL_TRUE, {0, 0, 0}, {Width, Height, 1}, 0, 0, values.data());
        return device->context->createImageFromMemory(format, memory(), 0);
    };
    push(frame(earlier), values({0, 0, "a", true}, settings));
    const std::shared_ptr<Image> out = push(frame(later), values({0, 1, "a", false}, settings));
    ASSERT_NE(out, nullptr);
    EXPECT_LE(maxDifference(hostImage(out), IxaIspReference::temporalAverage({later, earlier}, settings.sigma)), 1e-4);
}

// The counter moves when sigma differs from the one before: 40, 40, 90, 90, 40 gives 1, 1, 2, 2,
// 3. Going back to 40 counts again, so maps of earlier sigmas are not reused. The history lives
// through a change of sigma.
TEST_F(TemporalNoiseFilterTest, WeightMapIsComputedAgainOnlyWhenSigmaChanges)
{
    const HostImage base = randomImage(Width, Height, 11, 0.1, 0.9);
    const std::vector<double> sigmas = {40.0, 40.0, 90.0, 90.0, 40.0};
    const std::vector<int> updates = {1, 1, 2, 2, 3};
    std::vector<HostImage> frames;
    for (size_t i = 0; i < sigmas.size(); ++i) {
        const TemporalNoiseFilterSettings settings{true, 2, sigmas[i], false};
        frames.insert(frames.begin(), noisyFrame(base, 200 + uint32_t(i)));
        const std::shared_ptr<Image> out = push(upload(frames.front()), values({0, int(i), "a", false}, settings));
        // The first frame has no predecessor to be averaged with, so there is no average to
        // compare yet.
        if (i == 0) {
            continue;
        }
        EXPECT_EQ(filter->getWeightMapUpdates(), updates[i]) << "frame " << i;
        EXPECT_LE(maxDifference(hostImage(out), IxaIspReference::temporalAverage({frames[0], frames[1]}, sigmas[i])),
                  1e-4)
            << "frame " << i;
    }
}

// Normal frames pass in each case. A history frame passes just when the pool exists, the filter is
// enabled and its frame count is above one; otherwise nothing behind the handler would use it.
TEST_F(TemporalNoiseFilterTest, FrameHandlerDropsHistoryFramesUnlessTheFilterIsActive)
{
    struct Case
    {
        const char* what;
        bool filterPool;
        bool enabled;
        int frameCount;
        bool historyPasses;
    };
    const std::vector<Case> cases = {
        {"no filter settings", false, true, 1, false},
        {"averaging filter", true, true, 3, true},
        {"one frame", true, true, 1, false},
        {"filter switched off", true, false, 3, false},
    };
    const std::shared_ptr<Image> image = upload(randomImage(8, 8, 12));
    for (const Case& c : cases) {
        for (const bool history : {false, true}) {
            FrameValues frame = {{"GLOBAL", {{"isHistoryFrame", history}}}};
            if (c.filterPool) {
                frame["TemporalNoiseFilter"] = {{"enabled", c.enabled}, {"frameCount", c.frameCount}};
            }
            auto out = processFrame(*device->handle, *handler, {{"input", image}}, frame);
            const bool passes = !history || c.historyPasses;
            // Stops the test on a mismatch, so the lookup below finds an entry.
            ASSERT_EQ(out.count("output"), passes ? 1u : 0u) << c.what << (history ? ", history frame" : "");
            if (passes) {
                EXPECT_EQ(out["output"], image) << c.what;
            }
        }
    }
}

} // namespace
