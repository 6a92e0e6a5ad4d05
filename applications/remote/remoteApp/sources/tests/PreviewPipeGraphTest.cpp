#include "FrameDecoder.h"
#include "FramePoolRenderer.h"
#include "GlCallQueue.h"
#include "LiveFrameTestSupport.h"
#include "PipeGraphTestSupport.h"
#include "SdiProvider.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

using namespace PipeGraphTest;

namespace {

// A target that keeps every frame set it is given, until told to give them back.
class Hoarder : public TextureFrameDispatcherTicketSection::Target
{
public:
    void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override
    {
        QMutexLocker lock(&mutex);
        kept.push_back(set);
        arrived.wakeAll();
    }
    bool awaitSets(size_t count)
    {
        QMutexLocker lock(&mutex);
        while (kept.size() < count) {
            if (!arrived.wait(&mutex, 60000))
                return false;
        }
        return true;
    }
    void giveBack()
    {
        for (auto& set : kept) {
            for (auto& frame : set) {
                frame->readDone();
            }
        }
    }

private:
    QMutex mutex;
    QWaitCondition arrived;
    std::vector<TextureFrameDispatcherTicketSection::FrameSet> kept;
};

// A target that keeps the sets it is given while closed; opened, it gives those back and from
// then on notes each set (its frame number and failed frames) and gives it back at once.
class Gate : public TextureFrameDispatcherTicketSection::Target
{
public:
    void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override
    {
        QMutexLocker lock(&mutex);
        if (!open) {
            kept.push_back(set);
        } else {
            note(set);
        }
        arrived.wakeAll();
    }
    bool awaitKept(size_t count)
    {
        QMutexLocker lock(&mutex);
        while (kept.size() < count) {
            if (!arrived.wait(&mutex, 60000))
                return false;
        }
        return true;
    }
    void openUp()
    {
        QMutexLocker lock(&mutex);
        open = true;
        for (auto& set : kept) {
            for (auto& frame : set) {
                frame->readDone();
            }
        }
        kept.clear();
    }
    bool awaitFrame(int frameNumber)
    {
        QMutexLocker lock(&mutex);
        while (std::none_of(noted.begin(), noted.end(), [&](const auto& n) { return n.first == frameNumber; })) {
            if (!arrived.wait(&mutex, 60000))
                return false;
        }
        return true;
    }
    // Frame number and failed frames of each set noted since the gate opened.
    std::vector<std::pair<int, int>> noted;

private:
    void note(TextureFrameDispatcherTicketSection::FrameSet& set)
    {
        int failed = 0;
        int frameNumber = -1;
        for (auto& frame : set) {
            frameNumber = frame->ticket().frameNumber;
            failed += frame->ticket().errorText.empty() ? 0 : 1;
            frame->readDone();
        }
        noted.push_back({frameNumber, failed});
    }

    QMutex mutex;
    QWaitCondition arrived;
    bool open = false;
    std::vector<TextureFrameDispatcherTicketSection::FrameSet> kept;
};

// The GL thread of a provider's pipe, as its render ticks are: woken for every call posted to the
// GlCallQueue, it runs them until the sets it waits for have arrived, or, kept from running, runs
// none (made pool frames then wait for their GL objects, up to FramePoolGL::GlObjectsWaitMs). It
// takes the sets too, noting each one's frame number and failed frames.
class TickingTarget : public TextureFrameDispatcherTicketSection::Target
{
public:
    TickingTarget() { GlCallQueue::instance().setWakeup(&TickingTarget::wake, this); }
    ~TickingTarget() { GlCallQueue::instance().clearWakeup(this); }

    void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override
    {
        int failed = 0;
        int frameNumber = -1;
        for (auto& frame : set) {
            frameNumber = frame->ticket().frameNumber;
            failed += frame->ticket().errorText.empty() ? 0 : 1;
            frame->readDone();
        }
        QMutexLocker lock(&mutex);
        sets.push_back({frameNumber, failed});
        changed.wakeAll();
    }
    // Until count sets have arrived, running the GL calls.
    bool runUntil(size_t count, int timeoutMs)
    {
        return tickUntil([&] { return sets.size() >= count; }, true, timeoutMs);
    }
    // Until the set of the frame number has arrived, running the GL calls or not.
    bool await(int frameNumber, bool runGlCalls, int timeoutMs)
    {
        return tickUntil(
            [&] {
                return std::any_of(sets.begin(), sets.end(), [&](const auto& s) { return s.first == frameNumber; });
            },
            runGlCalls, timeoutMs);
    }
    // Failed frames of each set, in arrival order.
    std::vector<int> failures() const
    {
        std::vector<int> counts;
        for (const auto& set : sets) {
            counts.push_back(set.second);
        }
        return counts;
    }
    // Frame number and failed frames of each set, in arrival order.
    std::vector<std::pair<int, int>> sets;

private:
    template <typename Done>
    bool tickUntil(Done done, bool runGlCalls, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (runGlCalls) {
                GlCallQueue::instance().runAll();
            }
            QMutexLocker lock(&mutex);
            if (done()) {
                return true;
            }
            if (posted && runGlCalls) {
                posted = false;
                continue;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0) {
                return false;
            }
            changed.wait(&mutex, static_cast<unsigned long>(std::min<qint64>(left, 50)));
        }
    }

    static void wake(void* target)
    {
        auto* self = static_cast<TickingTarget*>(target);
        QMutexLocker lock(&self->mutex);
        self->posted = true;
        self->changed.wakeAll();
    }

    QMutex mutex;
    QWaitCondition changed;
    bool posted = false;
};

} // namespace

TEST_F(PreviewPipeGraph, SolidColourTicketsReachTheTargetAsWholeSetsInOrder)
{
    auto pipe = smallPipe(0);
    ASSERT_TRUE(pipe->init(-1));
    ASSERT_EQ(pipe->outputPools().size(), 2);
    EXPECT_EQ(pipe->clipSelector()->queueLimit(), 24);
    CollectingTarget target;
    ErrorsAccepted errors;
    for (int frame = 0; frame < 6; ++frame) {
        pipe->pushTickets(batch({InputKind::SolidColor, InputKind::SolidColor, InputKind::SolidColor}, frame, {0, 1, 2},
                                &target, &errors),
                          2, false);
    }
    EXPECT_TRUE(target.waitFor(6, 240000)) << target.arrivals.size() << " sets arrived";
    EXPECT_TRUE(errors.failures.empty());
    for (size_t i = 0; i < target.arrivals.size(); ++i) {
        EXPECT_EQ(target.arrivals[i].frameNumber, int(i));
        EXPECT_EQ(target.arrivals[i].cameras, (QList<int>{0, 1, 2}));
        EXPECT_EQ(target.arrivals[i].errors, 0);
    }
    auto destroyed = std::async(std::launch::async, [&] { pipe.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(PreviewPipeGraph, LiveCameraFramesOfEveryBranchArriveAsWholeSetsInSequenceOrder)
{
    auto pipe = smallPipe(PreviewPipe::FullResolutionClips);
    ASSERT_TRUE(pipe->init(5));
    EXPECT_EQ(pipe->clipSelector()->queueLimit(), 5);
    ASSERT_EQ(pipe->outputPools().size(), 3);
    // Each branch names the output pool its frames end in, with that pool's (capped) frame count.
    const std::vector<std::pair<InputKind, int>> ends = {
        {InputKind::MovPreview, 0}, {InputKind::MovQuarterPreview, 1}, {InputKind::SolidColor, 1}, {InputKind::Mov, 2}};
    for (const auto& end : ends) {
        const auto& output = pipe->outputPools()[end.second];
        const PreviewPipe::OutputSupply supply = pipe->outputSupply(end.first);
        EXPECT_EQ(supply.pool, pipe->pools().indexOf(std::static_pointer_cast<FramePool>(output))) << output->name();
        EXPECT_EQ(size_t(supply.frames), output->capacity()) << output->name();
    }
    EXPECT_EQ(pipe->outputSupply(InputKind::Exr).pool, -1) << "no image-sequence branch without its flag";
    CollectingTarget target;
    ErrorsAccepted errors;
    const std::vector<std::vector<InputKind>> kinds = {
        {InputKind::MovPreview, InputKind::MovPreview},
        {InputKind::MovQuarterPreview, InputKind::SolidColor},
        {InputKind::Mov, InputKind::Mov},
    };
    constexpr int Pictures = 9;
    for (int frame = 0; frame < Pictures; ++frame) {
        auto sdi = liveFrame(frame);
        ASSERT_NE(sdi, nullptr);
        // At most two batches in the pipe at a push, so that each wait below covers the programs of
        // one branch at most: with a cold kernel cache the device compiles them first, and on two
        // busy cores all three branches took longer than one wait.
        if (frame >= 2) {
            ASSERT_TRUE(target.waitFor(size_t(frame - 1), 240000)) << target.arrivals.size() << " sets arrived";
        }
        pipe->pushTickets(batch(kinds[size_t(frame % 3)], frame, {0, 1}, &target, &errors, sdi), 2, false);
    }
    EXPECT_TRUE(target.waitFor(Pictures, 240000)) << target.arrivals.size() << " sets arrived";
    {
        QMutexLocker lock(&errors.mutex);
        for (const auto& f : errors.failures) {
            ADD_FAILURE() << "ticket failed: " << f.first << " " << f.second;
        }
    }
    ASSERT_EQ(target.arrivals.size(), size_t(Pictures));
    for (int i = 0; i < Pictures; ++i) {
        EXPECT_EQ(target.arrivals[size_t(i)].frameNumber, i) << "the sorter keeps the order across outputs";
        EXPECT_EQ(target.arrivals[size_t(i)].cameras, (QList<int>{0, 1}));
        EXPECT_EQ(target.arrivals[size_t(i)].errors, 0) << i;
    }
    // Medium preview at half size, low preview at half size at quality 1, full resolution at full.
    EXPECT_EQ(target.arrivals[0].width, 32);
    EXPECT_EQ(target.arrivals[1].width, 32);
    EXPECT_EQ(target.arrivals[2].width, 64);
}

TEST_F(PreviewPipeGraph, DestructionEndsWhileStagesAreBlockedOnFullPools)
{
    auto pipe = smallPipe(0);
    ASSERT_TRUE(pipe->init(-3));
    EXPECT_EQ(pipe->clipSelector()->queueLimit(), -1) << "below -1 the head has no limit";
    // A target that never gives frames back: the output pools run dry and every stage blocks.
    Hoarder hoarder;
    ErrorsAccepted errors;
    for (int frame = 0; frame < 20; ++frame) {
        pipe->pushTickets(batch({InputKind::SolidColor}, frame, {0}, &hoarder, &errors), 2, false);
    }
    ASSERT_TRUE(hoarder.awaitSets(4)) << "the capped pool's frames arrive";
    auto destroyed = std::async(std::launch::async, [&] { pipe.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    hoarder.giveBack();
}

// A provider's pipe makes its output frames, each with a pixel buffer of its own, only as its
// branches ask for them: the live Wi-Fi preview's branch is one of four.
TEST_F(PreviewPipeGraph, AProvidersPipeMakesTheOutputFramesItsBranchesAskFor)
{
    auto pipe = smallPipe(PreviewPipe::FullResolutionClips);
    pipe->setOutputFramesOnDemand(true);
    TickingTarget ticks;
    ASSERT_TRUE(pipe->init(-1));
    ASSERT_EQ(pipe->outputPools().size(), 3);
    for (const auto& output : pipe->outputPools()) {
        EXPECT_EQ(output->allocatedCount(), 0u) << output->name() << " made frames before any was wanted";
    }
    ErrorsAccepted errors;
    constexpr int Pictures = 3;
    for (int frame = 0; frame < Pictures; ++frame) {
        pipe->pushTickets(
            batch({InputKind::MovPreview, InputKind::MovPreview}, frame, {0, 1}, &ticks, &errors, liveFrame(frame)), 2,
            false);
    }
    ASSERT_TRUE(ticks.runUntil(Pictures, 240000)) << ticks.sets.size() << " sets arrived";
    EXPECT_EQ(ticks.failures(), (std::vector<int>(Pictures, 0))) << "a frame went out without its pixel buffer";
    const auto& medium = pipe->outputPools()[0];
    EXPECT_EQ(medium->name(), "MovMedPreview");
    EXPECT_GE(medium->allocatedCount(), 2u);
    EXPECT_LE(medium->allocatedCount(), medium->capacity());
    for (int i : {1, 2}) {
        EXPECT_EQ(pipe->outputPools()[i]->allocatedCount(), 0u) << pipe->outputPools()[i]->name();
    }
    QMutexLocker lock(&errors.mutex);
    EXPECT_TRUE(errors.failures.empty());
}

// The live provider's full-resolution branch serves a still now and then: once the still's set is
// done and given back, the branch holds no host, device or output frame, and its working images go
// when the pipe is told the set is done, while the live branch keeps what it works with.
TEST_F(PreviewPipeGraph, AOneShotBranchKeepsNoMemoryOnceItsSetIsDone)
{
    auto pipe = smallPipe(PreviewPipe::FullResolutionClips);
    pipe->setOutputFramesOnDemand(true);
    pipe->setOneShot(InputKind::Mov);
    TickingTarget ticks;
    ASSERT_TRUE(pipe->init(-1));
    const auto deviceInput = poolNamed(*pipe, "previewInputPoolGpu-Mov");
    const auto output = poolNamed(*pipe, "MovHiRes");
    const auto hostInput = poolNamed(*pipe, "previewInputPoolCpu-Mov");
    ASSERT_TRUE(deviceInput && output && hostInput);
    const std::shared_ptr<IspWrapper>& wrapper = sharedWrapper();
    ASSERT_TRUE(wrapper);
    ErrorsAccepted errors;
    int frame = 0;
    const auto develop = [&](InputKind kind) {
        pipe->pushTickets(batch({kind, kind}, frame, {0, 1}, &ticks, &errors, liveFrame(frame)), 2, false);
        ++frame;
        return ticks.runUntil(size_t(frame), 240000);
    };
    // Twice, so that the live branch's images are all made before they are counted.
    ASSERT_TRUE(develop(InputKind::MovPreview));
    ASSERT_TRUE(develop(InputKind::MovPreview));
    const uint64_t live = wrapper->pooledImageBytes();
    EXPECT_EQ(hostInput->allocatedCount(), 0u) << "the still's host frames made ahead of it";

    ASSERT_TRUE(develop(InputKind::Mov)) << "the still";
    const uint64_t withStill = wrapper->pooledImageBytes();
    EXPECT_GT(withStill, live) << "the still's working images";
    // Given back by the target, the still's frames go; the GL thread frees their pixel buffers.
    EXPECT_EQ(output->allocatedCount(), 0u);
    EXPECT_EQ(deviceInput->allocatedCount(), 0u);
    EXPECT_EQ(hostInput->allocatedCount(), 0u) << "the still's host frames, a sensor's full picture each";
    pipe->releaseOneShotMemory();
    ASSERT_TRUE(develop(InputKind::MovPreview));
    // What stays is the still's pipe's own tables, which it holds for good.
    const uint64_t afterStill = wrapper->pooledImageBytes();
    EXPECT_LT(afterStill, withStill);

    // A second still makes what it needs again and leaves no more behind (a few bytes of tables
    // follow each frame's metadata).
    constexpr double TableSlack = 4096;
    ASSERT_TRUE(develop(InputKind::Mov));
    EXPECT_NEAR(double(wrapper->pooledImageBytes()), double(withStill), TableSlack);
    EXPECT_EQ(output->allocatedCount(), 0u);
    EXPECT_EQ(hostInput->allocatedCount(), 0u);
    pipe->releaseOneShotMemory();
    ASSERT_TRUE(develop(InputKind::MovPreview));
    EXPECT_NEAR(double(wrapper->pooledImageBytes()), double(afterStill), TableSlack);
    EXPECT_EQ(ticks.failures(), (std::vector<int>(size_t(frame), 0)));
    QMutexLocker lock(&errors.mutex);
    EXPECT_TRUE(errors.failures.empty());
}

// A still (or a save) takes as long as its full-resolution cameras take, far longer than the live
// frames behind it: the live sets do not wait for it, and it is not given up as a picture that
// never came. Here it waits for the GL objects of its output frames, which the live branch, whose
// frames are all made, no longer needs. The sorter is made patient: live sets put in order behind
// the still would wait far longer than the live sets are given, and the still is never given up
// while the test waits for it.
TEST_F(PreviewPipeGraph, ASlowStillNeitherHoldsUpTheLiveSetsNorIsGivenUp)
{
    constexpr int LiveSetsWaitMs = 1500;
    auto pipe = smallPipe(PreviewPipe::FullResolutionClips);
    pipe->setSorterGapTimeoutMs(100 * LiveSetsWaitMs);
    pipe->setOutputFramesOnDemand(true);
    pipe->setOneShot(InputKind::Mov);
    pipe->setFrameCap("MovMedPreview", 2);
    TickingTarget ticks;
    ASSERT_TRUE(pipe->init(-1));
    ErrorsAccepted errors;
    const auto live = [&](int frame) {
        pipe->pushTickets(
            batch({InputKind::MovPreview, InputKind::MovPreview}, frame, {0, 1}, &ticks, &errors, liveFrame(frame)), 2,
            false);
    };
    const auto still = [&](int frame) {
        pipe->pushTickets(batch({InputKind::Mov, InputKind::Mov}, frame, {0, 1}, &ticks, &errors, liveFrame(frame)), 1,
                          true);
    };
    live(0);
    ASSERT_TRUE(ticks.await(0, true, 240000)) << "the live branch's output frames are made";
    // A first still, so that its branch's programs are built (a cold kernel cache) before the
    // one that is timed.
    still(1);
    ASSERT_TRUE(ticks.await(1, true, 240000)) << "the first still";

    constexpr int Still = 2;
    still(Still);
    live(3);
    live(4);
    // The live sets come while the still waits; then the still comes too.
    EXPECT_TRUE(ticks.await(4, false, LiveSetsWaitMs)) << "the live sets wait for the still";
    EXPECT_EQ(pipe->frameSetSorter()->parkedCount(), 0) << "live sets held in order behind the still";
    // Its frames' GL objects made, the still comes in the time the GL thread takes.
    ASSERT_TRUE(ticks.await(Still, true, 10000)) << "the still is given up";
    for (const auto& set : ticks.sets) {
        EXPECT_EQ(set.second, 0) << "frame " << set.first;
    }
    QMutexLocker lock(&errors.mutex);
    EXPECT_TRUE(errors.failures.empty());
}

// Unfreezing withdraws the still: its cameras still to be developed are passed on undone, however
// slow the device is, and its frames go at once. The device is held while the still is developed,
// as a device busy with the live picture is, so that the still's work is still to come when the
// picture is unfrozen.
TEST_F(PreviewPipeGraph, UnfreezingStopsTheStillsDevelopmentAndLetsItsFramesGo)
{
    LiveTest::usePrivateSettings();
    const std::shared_ptr<HoldableWrapper>& wrapper = sharedWrapper();
    ASSERT_TRUE(wrapper);
    std::mutex mutex;
    std::vector<int> stills; // the developed frames of each still's set
    FrameDecoder decoder(PreviewPipe::FullResolutionClips, 10);
    SdiProvider* provider = decoder.provider();
    provider->setPipeSetup([&](PreviewPipe& pipe) {
        pipe.setFullSize(64, 64);
        pipe.setIspWrapper(wrapper);
        return true;
    });
    provider->setDeliveryObserver([&](const TextureFrameDispatcherTicketSection::FrameSet& set) {
        if (set.first()->ticket().inputKind != InputKind::Mov) {
            return;
        }
        int developed = 0;
        for (const auto& frame : set) {
            developed += frame->ticket().errorText.empty() ? 1 : 0;
        }
        std::lock_guard<std::mutex> lock(mutex);
        stills.push_back(developed);
    });
    // Render ticks on this thread, which has the GL context, until done (bounded: a cold kernel
    // cache makes the device compile the branches first).
    const auto tickUntil = [&](const std::function<bool()>& done, int timeoutMs = 240000) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > timeoutMs) {
                return false;
            }
            provider->prepareFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    provider->prepareFrame();
    PreviewPipe* pipe = provider->pipe();
    ASSERT_NE(pipe, nullptr);

    // The live picture of four cameras, shown: the set a still is made of.
    const QList<int> cameras = {0, 1, 2, 3};
    const std::vector<InputKind> live(size_t(cameras.size()), InputKind::MovPreview);
    std::vector<Ticket> tickets = batch(live, 0, cameras, provider, provider, liveFrame(0, cameras.size()));
    for (Ticket& ticket : tickets) {
        ticket.ptsGeneration = 0;
    }
    pipe->pushTickets(tickets, 2, false);
    ASSERT_TRUE(tickUntil([&] { return !provider->activeTickets()->empty(); })) << "the live set is shown";

    const auto hostInput = poolNamed(*pipe, "previewInputPoolCpu-Mov");
    const auto deviceInput = poolNamed(*pipe, "previewInputPoolGpu-Mov");
    const auto output = poolNamed(*pipe, "MovHiRes");
    ASSERT_TRUE(hostInput && deviceInput && output);
    struct LetGo
    {
        HoldableWrapper& wrapper;
        ~LetGo() { wrapper.letGo(); }
    } letGo{*wrapper};
    ASSERT_TRUE(wrapper->hold());
    decoder.setStillImageRequested(true);
    // The first camera is developed as far as the held device lets it.
    ASSERT_TRUE(tickUntil([&] {
        const FramePool::Occupancy out = output->occupancy();
        return out.readyCount + size_t(out.readingCount) >= 1;
    }));
    const uint64_t stillImages = wrapper->pooledImageBytes();
    // What the device has been given it does to the end: while it works on the first camera, the
    // pipe gives it no other. The other cameras wait, uploaded, for their turn (watched a while).
    int mostOnDevice = 0;
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 300) {
        provider->prepareFrame();
        mostOnDevice = std::max(mostOnDevice, int(deviceInput->occupancy().readingCount));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(mostOnDevice, 1) << "cameras of the still on the device at once";
    decoder.setStillImageRequested(false);
    wrapper->letGo();

    ASSERT_TRUE(tickUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !stills.empty();
    })) << "the withdrawn still comes back";
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(stills.size(), 1u);
        EXPECT_LE(stills.front(), 1) << "cameras developed after the unfreeze";
    }
    // Its frames and their working images go with it, unseen; the live picture stays.
    EXPECT_TRUE(tickUntil(
        [&] {
            return hostInput->allocatedCount() == 0 && deviceInput->allocatedCount() == 0 &&
                   output->allocatedCount() == 0;
        },
        10000))
        << hostInput->allocatedCount() << " " << deviceInput->allocatedCount() << " " << output->allocatedCount();
    EXPECT_LT(wrapper->pooledImageBytes(), stillImages) << "the still's working images";
    provider->prepareFrame();
    EXPECT_FALSE(provider->hiResImageShown());
    const auto shown = provider->activeTickets();
    ASSERT_FALSE(shown->empty());
    EXPECT_EQ(shown->front().inputKind, InputKind::MovPreview);
}

// When the stream ends, the work waiting in the pipe is for nobody: the discard makes the stages
// pass it on unprocessed, and the pipe goes on working for the next stream.
TEST_F(PreviewPipeGraph, DiscardedWorkPassesThroughUnprocessedAndThePipeWorksOn)
{
    auto pipe = smallPipe(0);
    ASSERT_TRUE(pipe->init(-1));
    Gate gate;
    ErrorsAccepted errors;
    constexpr int Pictures = 16;
    for (int frame = 0; frame < Pictures; ++frame) {
        pipe->pushTickets(
            batch({InputKind::MovPreview, InputKind::MovPreview}, frame, {0, 1}, &gate, &errors, liveFrame(frame)), 2,
            false);
    }
    // The capped output pool's two sets stay at the gate; the rest backs up to the host input pool.
    ASSERT_TRUE(gate.awaitKept(2));
    const std::shared_ptr<FramePool> hostPool = poolNamed(*pipe, "previewInputPoolCpu-MovPreview");
    ASSERT_TRUE(hostPool);
    QElapsedTimer waited;
    waited.start();
    while (!hostPool->isFreeListEmpty() && waited.elapsed() < 60000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(hostPool->isFreeListEmpty()) << "the pipe never backed up";

    pipe->discardQueuedWork();
    gate.openUp();
    // A picture of the next stream: once it is through, everything before it is.
    constexpr int Next = 100;
    pipe->pushTickets(
        batch({InputKind::MovPreview, InputKind::MovPreview}, Next, {0, 1}, &gate, &errors, liveFrame(Next)), 2, false);
    ASSERT_TRUE(gate.awaitFrame(Next));
    ASSERT_EQ(gate.noted.back(), (std::pair<int, int>{Next, 0})) << "the next stream's picture is processed";
    int processed = 0;
    int passedOn = 0;
    for (size_t i = 0; i + 1 < gate.noted.size(); ++i) {
        (gate.noted[i].second == 0 ? processed : passedOn) += 1;
    }
    // Only what a stage had in hand at the discard (the reader's, the upload's and the image
    // processing's frame) is still worked on.
    EXPECT_LE(processed, 3) << "sets processed after the discard";
    EXPECT_GE(passedOn, 2) << "the frames waiting in the pools travel on, failed";
    QMutexLocker lock(&errors.mutex);
    for (const auto& failure : errors.failures) {
        EXPECT_EQ(failure.first, Ticket::Discarded) << failure.second;
    }
}

// The run's end leaves the process without destroying its pipes: stopEveryPipe must end each
// stage thread while the pipe stays, even one blocked on a full pool, and no pipe may start
// stages after it. Irreversible for the process, so it runs in a process of its own.
TEST_F(PreviewPipeGraph, StopEveryPipeEndsTheStageThreadsOfLivePipesAndRefusesLaterStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto pipe = smallPipe(0);
            if (!pipe->init(-1))
                std::exit(2);
            // Frames that are never given back: the output pools run dry and the stages block.
            Hoarder hoarder;
            ErrorsAccepted errors;
            for (int frame = 0; frame < 20; ++frame) {
                pipe->pushTickets(batch({InputKind::SolidColor}, frame, {0}, &hoarder, &errors), 2, false);
            }
            if (!hoarder.awaitSets(4))
                std::exit(3);
            PreviewPipe::stopEveryPipe();
            const bool ended = std::all_of(pipe->renderers().begin(), pipe->renderers().end(),
                                           [](const auto& renderer) { return renderer->isFinished(); }) &&
                               std::all_of(pipe->dispatchers().begin(), pipe->dispatchers().end(),
                                           [](const auto* dispatcher) { return dispatcher->isFinished(); });
            if (!ended)
                std::exit(4);
            if (smallPipe(0)->init(-1))
                std::exit(5);
            // As the program does: out without destroying the pipe.
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
