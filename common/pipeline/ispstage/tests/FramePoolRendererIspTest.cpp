/*
 * Tests the renderer stage that works between an input and an output frame pool, and the group
 * that hands such stages out. The first tests need no device: they cover the mode chosen from the
 * pool formats, mode names, stage numbering and the layering of settings. The device tests use
 * StageRun, in which a producer thread writes patterned images to the input pool, the stage
 * processes them and a consumer thread reads the output pool until it ends. A run is filled in
 * first, then started, then finished; finish() waits for both threads before it stops the stage.
 */
#include "FramePoolRendererIsp.h"
#include "IspFrameTestSupport.h"
#include "IspRendererGroup.h"
#include "StitcherSectionDouble.h"

#include "DimensionsFactory.h"
#include "Ticket.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace IspWrapperTest;

namespace {

// The pool gets dimensions but no setup() and so no frames, which is enough for choosing a mode
// and for init().
std::shared_ptr<FramePool> formatOnly(const Dimensions& d)
{
    auto pool = FramePool::create("Format");
    pool->setDimensions(d);
    return pool;
}

TEST(FramePoolRendererIsp, PipeTypeFollowsTheFactoryKeysOfBothPoolFormats)
{
    DimensionsFactory factory(64, 32, 12);
    // Narrowing the image from 64 to 50 pixels takes it out of the sizes this factory makes, so
    // the stage meets an input format it can't match to a key.
    Dimensions foreign = factory.get(5, 1, 0, 8);
    foreign.width = 50;
    struct Case
    {
        const char* what;
        Dimensions in;
        Dimensions out;
        int pipeType;
    };
    // The expected numbers index the mode names tested below. Three-channel Bayer shows that the
    // output size decides too: size class 3 gives 2, RawToRgbLowRes, while classes 2 and 1 give 3,
    // RawToRgbLowResHq. A pair with no mode, such as depth image to RGB, gives 0.
    const Case cases[] = {
        {"solid colour seed", factory.get(1, 1, 0, 8), factory.get(5, 1, 0, 8), 6},
        {"Bayer to raw planes", factory.get(2, 1, 0, 0), factory.get(8, 1, 0, 0), 4},
        {"Bayer to RGB", factory.get(2, 1, 0, 0), factory.get(5, 1, 0, 8), 1},
        {"three-channel Bayer to quarter size", factory.get(3, 2, 0, 0), factory.get(5, 3, 0, 8), 2},
        {"three-channel Bayer to half size", factory.get(3, 2, 0, 0), factory.get(5, 2, 0, 8), 3},
        {"three-channel Bayer to full size", factory.get(3, 2, 0, 0), factory.get(5, 1, 0, 8), 3},
        {"depth image to YUV", factory.get(9, 1, 0, 8), factory.get(6, 1, 0, 8), 9},
        {"depth image to buffer", factory.get(9, 1, 0, 8), factory.get(10, 1, 0, 16), 10},
        {"depth image to RGB", factory.get(9, 1, 0, 8), factory.get(4, 4, 3, 8), 0},
        {"unknown input to YUV 4:2:0", foreign, factory.get(7, 1, 0, 10), 7},
        {"unknown input to RGB", foreign, factory.get(5, 1, 0, 8), 5},
        {"RGB to RGB", factory.get(5, 1, 0, 8), factory.get(5, 3, 0, 8), 5},
    };
    // The null wrapper is enough here because the choice needs only the factory and the two pools'
    // formats.
    FramePoolRendererIsp stage(nullptr, &factory);
    for (const Case& c : cases) {
        stage.inputPool = formatOnly(c.in);
        stage.outputPool = formatOnly(c.out);
        EXPECT_EQ(stage.choosePipeType(), c.pipeType) << c.what;
    }
    // Without a wrapper nothing is set up, whatever the formats say.
    EXPECT_FALSE(stage.init());
}

TEST(FramePoolRendererIsp, PipeTypeNamesAreTheProcessingModes)
{
    const char* const names[] = {"Unknown",    "RawToRgb",     "RawToRgbLowRes", "RawToRgbLowResHq",
                                 "RawToBayer", "RgbToRgb",     "SolidColor",     "Yuv420Subsample",
                                 "PostStitch", "DepthToYCbCr", "DataConversion", "Remote"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(FramePoolRendererIsp::pipeTypeName(i), names[i]) << i;
    }
    // Numbers just outside 0 to 11 give an empty string, not a null pointer, so the result can be
    // printed unchecked.
    EXPECT_STREQ(FramePoolRendererIsp::pipeTypeName(-1), "");
    EXPECT_STREQ(FramePoolRendererIsp::pipeTypeName(12), "");
}

TEST(IspRendererGroup, StagesAreNamedByAProcessWideCounterAndTakenOnceEachInOrder)
{
    DimensionsFactory factory(64, 32, 12);
    IspRendererGroup first(nullptr, &factory, 2);
    IspRendererGroup second(nullptr, &factory, 9);
    const auto a = first.take(0);
    const auto b = first.take(5);
    const std::string prefix = "FramePoolRendererIsp_";
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    ASSERT_EQ(a->name.rfind(prefix, 0), 0u);
    // The counter runs on through the whole process, so the first number depends on what ran
    // before; the test reads it and checks only the distances from it.
    const int base = std::stoi(a->name.substr(prefix.size()));
    EXPECT_EQ(b->name, prefix + std::to_string(base + 1));
    EXPECT_EQ(b->objectName().toStdString(), b->name);
    EXPECT_EQ(b->pipeType, 5);
    // The group was made for two stages and both are taken.
    EXPECT_THROW(first.take(0), std::out_of_range);

    for (int i = 0; i < 9; ++i) {
        // Taking one stage with another pipe type in the middle shows that the type belongs to the
        // single stage and leaves the numbering alone.
        const auto stage = second.take(i == 4 ? 11 : 0);
        EXPECT_EQ(stage->name, prefix + std::to_string(base + 2 + i)) << "across groups";
        EXPECT_EQ(stage->pipeType, i == 4 ? 11 : 0);
    }
    try {
        second.take(0);
        FAIL() << "a tenth stage from a group of nine";
    } catch (const std::out_of_range& error) {
        // The text is compared exactly, so rewording the exception breaks this test.
        EXPECT_STREQ(error.what(), "invalid deque<T> subscript");
    }
}

TEST(IspRendererGroup, StageOverridesReplaceOnlyTheirKeyOverTheGroupsOnes)
{
    DimensionsFactory factory(64, 32, 12);
    IspRendererGroup group(nullptr, &factory, 3);
    group.setAlgorithmSetting("TemporalNoiseFilter", "singleShot", true);
    group.setAlgorithmSetting("TemporalNoiseFilter", "strength", 0.5);
    group.setAlgorithmEnabled("Sharpen", false);
    group.setGlobalSetting("clipName", 3);
    const auto preview = group.take(11);
    const auto other = group.take(0);
    // Set on the stage after it was taken, so it must reach neither the group nor the other
    // stages.
    preview->setAlgorithmSetting("TemporalNoiseFilter", "singleShot", false);

    const QVariantMap mine = preview->algorithmSettings();
    // Merging goes key by key within an algorithm: singleShot is the stage's own, while strength
    // still comes from the group.
    EXPECT_EQ(mine.value("TemporalNoiseFilter").toMap(), (QVariantMap{{"singleShot", false}, {"strength", 0.5}}));
    const QVariantMap theirs = other->algorithmSettings();
    EXPECT_EQ(theirs.value("TemporalNoiseFilter").toMap(), (QVariantMap{{"singleShot", true}, {"strength", 0.5}}));
    // setAlgorithmEnabled ends up as an ordinary setting under the key "enabled", and global
    // settings sit under the name "GLOBAL" beside the algorithms.
    EXPECT_EQ(theirs.value("Sharpen").toMap(), (QVariantMap{{"enabled", false}}));
    EXPECT_EQ(theirs.value("GLOBAL").toMap(), (QVariantMap{{"clipName", 3}}));
    // The stage never taken has the group's settings too.
    EXPECT_EQ(group.take(0)->algorithmSettings(), theirs);
}

// Accepts every failure; called from the stage threads.
class AcceptingHandler : public Ticket::ErrorHandler
{
public:
    bool ticketFailed(Ticket&, int, std::string) override
    {
        ++failures;
        return true;
    }
    // Atomic because one handler can serve several stages, each calling it from its own thread.
    std::atomic<int> failures{0};
};

// Holds copies of what the output frame carried, since the frame itself goes back to its pool and
// is used again.
struct Arrival
{
    int frameNumber;
    std::string error;
    bool history;
    Pixels bytes;
};

// One stage with its own pools on real threads: a producer of frames frames, the stage and a
// consumer that reads every output frame back; the tickets listed in failed arrive with an error,
// those in history are history frames, and those in stitched also carry the stitcher's section.
class StageRun
{
public:
    // Replaces the stage's pools with new ones of the same format on both sides, so the stage must
    // not be running yet.
    StageRun(const std::shared_ptr<FramePoolRendererIsp>& stage, const Dimensions& d, int frames,
             Ticket::ErrorHandler* handler, std::vector<int> failed = {})
        : stage(stage)
        , dimensions(d)
        , frames(frames)
        , handler(handler)
        , failed(std::move(failed))
    {
        stage->inputPool = pool("StageInput");
        stage->outputPool = pool("StageOutput");
    }

    std::shared_ptr<FramePool> pool(const char* name) const
    {
        auto made = FramePool::create(name);
        made->setDimensions(dimensions);
        // Three frames are fewer than any run sends, so a run gets through only if frames keep
        // coming back to their pools.
        made->setup(3, 0, true, false);
        return made;
    }

    bool start()
    {
        // The stage reports an error as text, and an empty text means it started. The two threads
        // are launched only then, so after false there is nothing to finish.
        if (!stage->start().isEmpty()) {
            return false;
        }
        // Both threads use this object through its pointer, so it must stay where it is until they
        // end.
        producer = std::async(std::launch::async, [this] { produce(); });
        consumer = std::async(std::launch::async, [this] { return consume(); });
        return true;
    }

    std::vector<Arrival> finish()
    {
        // Passed to both waits with the time limit. It covers both pools because the producer
        // depends on the input pool and the consumer on the output pool.
        const auto abort = [this] {
            stage->inputPool->abort();
            stage->outputPool->abort();
        };
        // The stage's first frames wait for the device's first compile of each kernel.
        stagetest::await(producer, abort, IspWrapperTest::deviceWorkBound);
        std::vector<Arrival> arrivals = stagetest::await(consumer, abort, IspWrapperTest::deviceWorkBound);
        // Stopped only after the consumer has seen the end of the output pool, so that no frame
        // still under way is cut off.
        stage->stop();
        return arrivals;
    }

    std::shared_ptr<FramePoolRendererIsp> stage;
    // This list and the next are read by the producer thread without a lock, so fill them before
    // start().
    std::vector<int> history;
    std::vector<int> stitched;

private:
    void produce()
    {
        FramePool& input = *stage->inputPool;
        // The token starts no thread here; it only identifies the writer, and the same one has to
        // be given to writesCompleted().
        ThreadBase token("producer");
        input.addWriter(&token);
        for (int i = 0; i < frames; ++i) {
            // No frame means that the pool gives out no more, as after an abort.
            std::shared_ptr<WritableFrame> frame = input.getFreeFrame(i);
            if (!frame) {
                break;
            }
            const Pixels bytes = pattern(dimensions, i);
            const std::array<size_t, 3> origin{0, 0, 0};
            const std::array<size_t, 3> region = regionOf(*frame);
            // The write blocks (CL_TRUE), so the local bytes may go away at the end of the round.
            clEnqueueWriteImage(sharedRecord()->transferQueue(), frame->deviceMemory(), CL_TRUE, origin.data(),
                                region.data(), 0, 0, bytes.data(), 0, nullptr, nullptr);
            // Frames are reused, so the ticket is reset first. Otherwise the error text, history
            // mark or sections of an earlier frame would stick to this one.
            frame->ticket() = Ticket();
            frame->ticket().frameNumber = i;
            frame->ticket().errorHandler = handler;
            if (listed(failed, i)) {
                frame->ticket().errorText = "failed upstream";
            }
            frame->ticket().isHistoryFrame = listed(history, i);
            if (listed(stitched, i)) {
                frame->ticket().addSection(std::make_shared<IspStageTest::StitcherTicketSection>());
            }
            frame->writeDone(true);
        }
        // Also reached after an early break. Without it the stage would go on waiting for input
        // and the consumer would not see an end.
        input.writesCompleted(&token);
    }

    static bool listed(const std::vector<int>& numbers, int i)
    {
        return std::find(numbers.begin(), numbers.end(), i) != numbers.end();
    }

    std::vector<Arrival> consume()
    {
        std::vector<Arrival> arrivals;
        // A null frame ends the loop, either because the stage has passed on the end of its input
        // or because the pool was aborted.
        while (std::shared_ptr<ReadableFrame> frame = stage->outputPool->getReadyFrame()) {
            // The pixels are read before readDone(), which frees the frame to be overwritten.
            // readBack first waits for the device work pending on it.
            arrivals.push_back({frame->ticket().frameNumber, frame->ticket().errorText, frame->ticket().isHistoryFrame,
                                readBack(*sharedRecord(), *frame)});
            frame->readDone();
        }
        return arrivals;
    }

    Dimensions dimensions;
    int frames;
    Ticket::ErrorHandler* handler;
    std::vector<int> failed;
    // Futures from std::async block in their destructors until their threads end. As the last
    // members these two are destroyed first, while everything the threads use still exists.
    std::future<void> producer;
    std::future<std::vector<Arrival>> consumer;
};

class IspRendererStages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A machine without a device skips these tests, whereas a device on which the wrapper
        // can't be set up fails them. Either way the test body doesn't run.
        if (sharedRecord() == nullptr) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        wrapper = sharedWrapper();
        ASSERT_TRUE(wrapper) << "the wrapper could not be set up";
    }

    std::shared_ptr<IspWrapper> wrapper;
    // Has to stay above rgba, whose initialiser calls it: members are initialised in the order of
    // their declaration.
    DimensionsFactory factory{64, 32, 12};
    // A 16 x 8 RGBA8 image frame: "RgbToRgb" when chosen from the formats.
    const Dimensions rgba = factory.get(5, 3, 0, 8);
};

TEST_F(IspRendererStages, InitCreatesTheTakenOrChosenModesPipe)
{
    IspRendererGroup group(wrapper, &factory, 3);
    // Depth image to float RGB is the pair for which choosePipeType() returns 0, so only an
    // explicitly taken type can give a pipe.
    const Dimensions depth = factory.get(9, 1, 0, 8);
    const Dimensions rgb = factory.get(4, 4, 3, 8);
    // The formats call for no mode, but "PostStitch" is taken without looking at them.
    const auto remote = group.take(8);
    remote->inputPool = formatOnly(depth);
    remote->outputPool = formatOnly(rgb);
    EXPECT_TRUE(remote->init());
    EXPECT_GE(remote->getPipeId(), 0);
    const auto automatic = group.take(0);
    automatic->inputPool = formatOnly(depth);
    automatic->outputPool = formatOnly(rgb);
    EXPECT_FALSE(automatic->init());
    // After a failed init() the pipe id is -1; real ids start at 0.
    EXPECT_EQ(automatic->getPipeId(), -1);
    // Each stage has a pipe of its own, also in the same mode.
    const auto again = group.take(8);
    again->inputPool = formatOnly(depth);
    again->outputPool = formatOnly(rgb);
    EXPECT_TRUE(again->init());
    EXPECT_NE(again->getPipeId(), remote->getPipeId());
}

TEST_F(IspRendererStages, NineStagesOnOneWrapperDevelopEveryFrameOfTheirOwnPools)
{
    // With three frames per pool, each pool has to go round about eight times.
    constexpr int frames = 24;
    IspRendererGroup group(wrapper, &factory, 9);
    AcceptingHandler handler;
    std::vector<std::unique_ptr<StageRun>> runs;
    for (int i = 0; i < 9; ++i) {
        // Type 0 leaves the mode to the formats, here RGBA to RGBA. All nine runs share one
        // handler.
        runs.push_back(std::make_unique<StageRun>(group.take(0), rgba, frames, &handler));
    }
    // Every run is started before the first is finished, so the nine pipes are at work side by
    // side on the one wrapper.
    for (auto& run : runs) {
        ASSERT_TRUE(run->start());
    }
    for (size_t s = 0; s < runs.size(); ++s) {
        SCOPED_TRACE(runs[s]->stage->name);
        const std::vector<Arrival> arrivals = runs[s]->finish();
        ASSERT_EQ(arrivals.size(), size_t(frames));
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(arrivals[i].frameNumber, i);
            EXPECT_EQ(arrivals[i].error, "");
            // The test's pipe inverts the image, and the pattern depends on the frame number, so
            // bytes that belong to another frame would be noticed.
            EXPECT_EQ(arrivals[i].bytes, inverted(pattern(rgba, i))) << i;
        }
        EXPECT_TRUE(awaitFree(*runs[s]->stage->inputPool, 3)) << "every input frame came back";
        EXPECT_TRUE(awaitFree(*runs[s]->stage->outputPool, 3));
    }
    EXPECT_EQ(handler.failures.load(), 0);
}

TEST_F(IspRendererStages, OverridesReachEveryFrameAndFailedTicketsPassUnprocessed)
{
    constexpr int frames = 6;
    IspRendererGroup group(wrapper, &factory, 1);
    const auto stage = group.take(8);
    // "PostStitch" is the faulty pipe here: its fault instance breaks every frame it sees.
    stage->setAlgorithmSetting("Fault", "fault", 2);
    AcceptingHandler handler;
    // Tickets 1 and 4 already carry an error when they reach the stage.
    StageRun run(stage, rgba, frames, &handler, {1, 4});
    ASSERT_TRUE(run.start());
    const std::vector<Arrival> arrivals = run.finish();
    ASSERT_EQ(arrivals.size(), size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const bool failedUpstream = i == 1 || i == 4;
        // The upstream text survives unchanged, which shows that the faulty pipe did not get those
        // frames.
        EXPECT_EQ(arrivals[i].error, failedUpstream ? "failed upstream" : "Error: the algorithm broke") << i;
    }
    // The handler hears only of errors that arise in this stage: 6 frames less the 2 that came in
    // failed make 4 calls.
    EXPECT_EQ(handler.failures.load(), frames - 2);
    EXPECT_TRUE(awaitFree(*stage->inputPool, 3));
}

TEST_F(IspRendererStages, HistoryFramesFeedThePipeWithoutAnOutputFrameUnlessStitched)
{
    constexpr int frames = 7;
    IspRendererGroup group(wrapper, &factory, 1);
    AcceptingHandler handler;
    StageRun run(group.take(0), rgba, frames, &handler);
    // Frames 1 and 4 are plain history and give no output. Frame 3 is history too, but its
    // stitcher section earns it an output frame, which leaves 0, 2, 3, 5 and 6.
    run.history = {1, 3, 4};
    run.stitched = {3};
    ASSERT_TRUE(run.start());
    const std::vector<Arrival> arrivals = run.finish();
    // With three frames in each pool, two history frames in a row would stall the stage if they
    // held output frames that never reach the consumer.
    const std::vector<int> expected{0, 2, 3, 5, 6};
    ASSERT_EQ(arrivals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(arrivals[i].frameNumber, expected[i]);
        EXPECT_EQ(arrivals[i].error, "") << expected[i];
        EXPECT_EQ(arrivals[i].history, expected[i] == 3);
        // A stitched frame is developed like any other, whatever its copied history mark says.
        EXPECT_EQ(arrivals[i].bytes, inverted(pattern(rgba, expected[i]))) << expected[i];
    }
    EXPECT_TRUE(awaitFree(*run.stage->inputPool, 3)) << "the history frames' inputs came back too";
    EXPECT_TRUE(awaitFree(*run.stage->outputPool, 3));
    EXPECT_EQ(handler.failures.load(), 0);
}

} // namespace
