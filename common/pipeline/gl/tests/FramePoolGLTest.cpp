/*
 * Drives pools of pixel-buffer frames against an offscreen GL context and an OpenCL device,
 * checking when GL objects appear, when a frame may be handed out and when its buffer goes. A pool
 * posts its GL work to the process-wide GlCallQueue, and the test bodies stand in for the GL
 * thread by calling initializeGlFrames or runAll themselves. A producer takes a frame, fills it,
 * copies it to the device and calls writeDone; the dispatcher then downloads it and delivers
 * complete sets, and readDone sends the frames back. The closing dispatcher tests need no GL: they
 * call dispatch directly and ask a recording pool what came back.
 */
#include "FramePoolGL.h"
#include "GlCallQueue.h"
#include "OffscreenGlTest.h"
#include "TestFrames.h"
#include "TextureCache.h"
#include "TextureFrameDispatcher.h"
#include "TextureFrameHost.h"
#include "TextureFrameOpenCL.h"

#include "OpenCLContext.h"
#include "OpenClTestSupport.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QWaitCondition>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class FramePoolGLTest : public OffscreenGlTest
{
protected:
    void SetUp() override
    {
        OffscreenGlTest::SetUp();
        // A skip or fatal failure in the base class merely returns from the base's own SetUp, so
        // it has to be asked about here before going on without a context.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!sharedRecord()) {
            GTEST_SKIP() << "no OpenCL device for the frames' device memory";
        }
    }

    // The settings come before setup because setup already makes frames from them and posts the
    // pool's GL set-up. The caller still has to run that set-up on this thread before the pool is
    // ready.
    std::shared_ptr<FramePoolGL> makePool(int frames, const char* name = "Preview")
    {
        auto pool = FramePoolGL::create(name);
        pool->setOpenClInterop(false);
        pool->ordered = true;
        pool->setDimensions(rgbaDimensions(8, 4));
        pool->setup(frames, 0, false, false);
        return pool;
    }

    // Takes every free frame of the pool and gives it back unwritten.
    std::vector<std::shared_ptr<TextureFrameHost>> frameList(const std::shared_ptr<FramePoolGL>& pool, int count)
    {
        std::vector<std::shared_ptr<TextureFrameHost>> frames;
        for (int i = 0; i < count; ++i) {
            // The cast yields null both for a request the pool did not serve and for a frame of
            // another type, so callers check an entry before using it.
            auto frame = std::dynamic_pointer_cast<TextureFrameHost>(pool->getFreeFrame(i));
            frames.push_back(frame);
        }
        return frames;
    }
};

// Readiness is reported by the GL set-up having run, not by the number of frames: a pool of zero
// frames is still not ready until initializeGlFrames has been called. The wait of zero then
// succeeds without blocking.
TEST_F(FramePoolGLTest, EmptyPoolIsReadyAtOnce)
{
    auto pool = makePool(0);
    EXPECT_FALSE(pool->isGlReady());
    pool->initializeGlFrames();
    EXPECT_TRUE(pool->isGlReady());
    EXPECT_TRUE(pool->waitGlReady(0));
}

TEST_F(FramePoolGLTest, SetUpPoolHandsOutMappedHostFramesAndReleasesTheirBuffersOnce)
{
    // The queue is shared by the whole process, so its size is compared with the value at the
    // start instead of with zero.
    const size_t posted = GlCallQueue::instance().size();
    auto pool = makePool(3);
    EXPECT_EQ(GlCallQueue::instance().size(), posted + 1) << "prepare posts the GL set-up";
    pool->initializeGlFrames();
    ASSERT_TRUE(pool->isGlReady());

    auto frames = frameList(pool, 3);
    std::vector<GLuint> buffers;
    for (const auto& frame : frames) {
        ASSERT_TRUE(frame);
        EXPECT_NE(frame->hostData(), nullptr);
        EXPECT_TRUE(gl->glIsBuffer(frame->pixelBufferName()));
        buffers.push_back(frame->pixelBufferName());
    }
    // A second set-up must find the existing buffers and keep their names; new ones would leave
    // the old buffers without an owner and the mapped pointers stale.
    pool->initializeGlFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->pixelBufferName(), buffers[i]) << "no second set of GL objects";
    }

    // The frames are still held by the vector here, so it is this call that deletes the buffers
    // and not a frame's destructor.
    pool->releaseGlResources();
    for (GLuint buffer : buffers) {
        EXPECT_FALSE(gl->glIsBuffer(buffer));
    }
    // Releasing again must be harmless to GL. The error flag stays set until it is read, so the
    // check below also covers the GL calls before this one.
    pool->releaseGlResources();
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));

    // Frames go before the pool, so that nothing here made from the pool is left when its
    // reference is dropped and the queue is measured.
    frames.clear();
    pool.reset();
    EXPECT_EQ(GlCallQueue::instance().size(), posted) << "a destroyed pool leaves no entry a runner could reach";
}

// A texture frame whose device memory cannot be made, as when the device is full at set-up.
class UnallocatableFrame : public TextureFrameHost
{
public:
    using TextureFrameHost::TextureFrameHost;
    // Reports the error without any device call. The events are passed by value and so are freed
    // on return; for the pool this looks like an ordinary failed allocation.
    cl_int allocateDevice(std::unique_ptr<FrameEvents>, bool, bool) override
    {
        return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
};

// A GL pool whose first frame fails its device allocation once.
class OnceFailingPoolGL : public FramePoolGL
{
public:
    // The pool must be owned by a shared_ptr before it makes a frame, because createFrame calls
    // shared_from_this. The private constructor enforces that, and also rules out make_shared,
    // hence the plain new.
    static std::shared_ptr<OnceFailingPoolGL> create()
    {
        return std::shared_ptr<OnceFailingPoolGL>(new OnceFailingPoolGL());
    }
    // Counts failures down and then falls through to the real pool: with the initial 1, the first
    // call gives a frame that cannot be allocated and the second call a working one.
    std::shared_ptr<Frame> createFrame(const std::string& name) override
    {
        if (failures > 0) {
            --failures;
            return std::make_shared<UnallocatableFrame>(shared_from_this(), frameDimensions(), name, persistentFrame);
        }
        return FramePoolGL::createFrame(name);
    }
    int failures = 1;

private:
    OnceFailingPoolGL()
        : FramePoolGL("Late")
    {
    }
};

// Follows a frame that comes into being after the pool's GL set-up: it first has no buffer, gets
// one from the posted call, carries a picture to a texture and is released with the others.
TEST_F(FramePoolGLTest, FrameMadeAfterTheGlSetUpGetsItsPixelBufferFromThePostedCall)
{
    auto pool = OnceFailingPoolGL::create();
    pool->setOpenClInterop(false);
    pool->ordered = true;
    pool->setDimensions(rgbaDimensions(8, 4));
    // Two frames are asked for; failures goes from 1 to 0 on the first, which is dropped, and the
    // second succeeds, leaving one allocated.
    pool->setup(2, 0, false, false);
    ASSERT_EQ(pool->allocatedCount(), 1u) << "the first frame failed at set-up";
    pool->initializeGlFrames();
    ASSERT_TRUE(pool->isGlReady());

    // Request 0 takes the one frame that exists, which forces request 1 to make the other.
    auto early = std::dynamic_pointer_cast<TextureFrameHost>(pool->getFreeFrame(0));
    ASSERT_TRUE(early);
    // Counted between the two requests, so the one extra entry can come from the late frame alone.
    const size_t posted = GlCallQueue::instance().size();
    auto late = std::dynamic_pointer_cast<TextureFrameHost>(pool->getFreeFrame(1));
    ASSERT_TRUE(late) << "the failed frame is made again on demand";
    EXPECT_EQ(pool->allocatedCount(), 2u);
    EXPECT_EQ(GlCallQueue::instance().size(), posted + 1) << "its GL objects are left to the GL thread";
    EXPECT_EQ(late->pixelBufferName(), 0u);
    EXPECT_EQ(late->hostData(), nullptr) << "a download into it is refused until then";

    // Stands in for the GL thread. Until this runs the late frame has buffer name 0 and is
    // unmapped, which is why hostData gave null above.
    GlCallQueue::instance().runAll();
    const GLuint buffer = late->pixelBufferName();
    ASSERT_NE(buffer, 0u);
    EXPECT_TRUE(gl->glIsBuffer(buffer));
    ASSERT_TRUE(late->isMapped());
    ASSERT_NE(late->hostData(), nullptr);
    // Called directly after the posted call has done its work: a frame that already has a buffer
    // must be passed over.
    pool->initializeLateGlFrames();
    EXPECT_EQ(late->pixelBufferName(), buffer) << "no second buffer for a frame that has one";

    std::vector<uint8_t> picture(late->byteSize());
    for (size_t i = 0; i < picture.size(); ++i) {
        // The bytes begin 1, 4, 7, 10. As 3 and 256 share no factor, no value repeats within 256
        // bytes, so a shifted row or swapped channel would show in the comparison.
        picture[i] = static_cast<uint8_t>(3 * i + 1);
    }
    std::memcpy(late->hostData(), picture.data(), picture.size());
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = late;
    CachedTexture& texture = cache.texture(0, readable);
    ASSERT_TRUE(late->copyToTexture(texture));
    // A pixel-unpack buffer left bound would make GL read the pointer of later texture uploads as
    // an offset into that buffer.
    late->unbindAfterUpload();
    std::vector<uint8_t> shown(picture.size());
    gl->glBindTexture(GL_TEXTURE_2D, texture.texture);
    // With an alignment of 1 the rows are written without padding whatever their width, so the
    // read-back can be compared byte for byte.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(shown, picture);
    cache.deleteTextures();

    // Saved now because the release sets the frame's own name to 0, leaving nothing to ask GL
    // about.
    const GLuint earlyBuffer = early->pixelBufferName();
    pool->releaseGlResources();
    EXPECT_FALSE(gl->glIsBuffer(buffer));
    EXPECT_FALSE(gl->glIsBuffer(earlyBuffer));
    EXPECT_EQ(late->pixelBufferName(), 0u);
    EXPECT_EQ(early->pixelBufferName(), 0u);
    pool->releaseGlResources();
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    pool->abort();
}

// The GL thread's side of a runner woken for posted calls, as the preview's render tick is.
struct WokenRunner
{
    // Static because the queue takes a plain function and an untyped argument. The count is raised
    // under the mutex before waking, so a wake-up that comes before anyone waits is still seen by
    // awaitWakeup.
    static void wake(void* runner)
    {
        auto* self = static_cast<WokenRunner*>(runner);
        QMutexLocker lock(&self->mutex);
        ++self->wakeups;
        self->woken.wakeAll();
    }
    // Takes the total since the runner was made, not the number still to come. The loop absorbs
    // spurious wake-ups, and a wait of 30 seconds without a signal returns false, so a lost
    // wake-up fails the test instead of hanging it.
    bool awaitWakeup(int count)
    {
        QMutexLocker lock(&mutex);
        while (wakeups < count) {
            if (!woken.wait(&mutex, 30000)) {
                return false;
            }
        }
        return true;
    }
    QMutex mutex;
    QWaitCondition woken;
    int wakeups = 0;
};

// Frames made when first wanted keep the pixel buffers of frames never used out of memory; a
// producer is handed such a frame only once the woken GL thread has made its buffer.
TEST_F(FramePoolGLTest, AFrameMadeOnDemandIsHandedOutWithThePixelBufferTheGlThreadMade)
{
    WokenRunner runner;
    // The queue hands this address back on posts from any thread, so the runner has to stay alive
    // until clearWakeup is called with the same address.
    GlCallQueue::instance().setWakeup(&WokenRunner::wake, &runner);
    auto pool = FramePoolGL::create("OnDemand");
    // Has to be set before setup, which would otherwise make all four frames at once.
    pool->alwaysAllocate = false;
    pool->setOpenClInterop(false);
    pool->ordered = true;
    pool->setDimensions(rgbaDimensions(8, 4));
    pool->setup(4, 0, false, false);
    EXPECT_EQ(pool->allocatedCount(), 0u) << "no frame before one is wanted";
    // Runs the set-up posted by setup: the pool becomes ready although it has no frame yet.
    GlCallQueue::instance().runAll();
    ASSERT_TRUE(pool->isGlReady());

    // The set-up has woken the runner already, so the waits below count from here. No producer
    // thread is running yet, so the mutex is not needed for this read.
    const int before = runner.wakeups;
    std::shared_ptr<TextureFrameHost> taken;
    void* hostData = nullptr;
    // The request needs its own thread, since it blocks until this thread has run the GL call. The
    // producer reads hostData itself, right after getting the frame, to catch one handed out
    // before its buffer was mapped.
    std::thread producer([&] {
        taken = std::dynamic_pointer_cast<TextureFrameHost>(pool->getFreeFrame(0));
        hostData = taken ? taken->hostData() : nullptr;
    });
    ASSERT_TRUE(runner.awaitWakeup(before + 1)) << "the frame's GL objects were never asked for";
    // Run after the wake-up and not earlier, when the queue could still be empty and the producer
    // would be left waiting. The join then makes the producer's results visible here.
    GlCallQueue::instance().runAll();
    producer.join();
    ASSERT_TRUE(taken);
    EXPECT_NE(hostData, nullptr) << "the producer got a frame without its pixel buffer";
    EXPECT_TRUE(gl->glIsBuffer(taken->pixelBufferName()));
    EXPECT_EQ(pool->allocatedCount(), 1u);

    // A producer still waiting for the GL thread when the pool is aborted is let go.
    std::shared_ptr<WritableFrame> second;
    std::thread waiting([&] { second = pool->getFreeFrame(1); });
    // Once this wake-up is in, the second request has posted its GL call. The queue is
    // deliberately not run, so the abort has to end the wait.
    ASSERT_TRUE(runner.awaitWakeup(before + 2));
    QElapsedTimer aborted;
    aborted.start();
    pool->abort();
    waiting.join();
    // Half the limit tells a wait ended by the abort from one that simply ran out.
    EXPECT_LT(aborted.elapsed(), qint64(FramePoolGL::GlObjectsWaitMs) / 2) << "the abort did not end the wait";
    GlCallQueue::instance().clearWakeup(&runner);
    EXPECT_FALSE(GlCallQueue::instance().hasWakeup());
    // Whatever the aborted request left in the queue runs before the release below, so that
    // buffers it makes are released as well.
    GlCallQueue::instance().runAll();
    taken.reset();
    second.reset();
    pool->releaseGlResources();
}

// Turning interop on is a request that the pool grants according to the context. A given machine
// exercises just one of the two branches.
TEST_F(FramePoolGLTest, InteropStaysOffWithoutGlSharing)
{
    auto pool = FramePoolGL::create("Shared");
    pool->setOpenClInterop(true);
    if (TextureFrameOpenCL::isSupported(OpenCLContext::instance()->context())) {
        EXPECT_TRUE(pool->openClInteropEnabled());
    } else {
        EXPECT_FALSE(pool->openClInteropEnabled());
    }
}

// Keeps the sets it receives and gives their frames back, like the preview provider.
class CollectingTarget : public TextureFrameDispatcherTicketSection::Target
{
public:
    // Runs on a dispatcher thread while the test waits, hence the mutex. The byte is read before
    // readDone, because after that the pool may lend the frame to the producer again and its
    // contents change.
    void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override
    {
        QMutexLocker lock(&mutex);
        QList<int> cameras = set.keys();
        std::vector<uint8_t> firstBytes;
        // The const view keeps the loop from detaching the shared Qt container and copying it.
        for (const auto& frame : qAsConst(set)) {
            firstBytes.push_back(*static_cast<const uint8_t*>(frame->layout()->hostData));
            frame->readDone();
        }
        sets.push_back(cameras);
        bytes.push_back(firstBytes);
        arrived.wakeAll();
    }
    // The count is the total of sets so far. Giving up after 10 seconds without a delivery lets
    // the caller abort the pool and free a blocked producer.
    bool waitFor(size_t count)
    {
        QMutexLocker lock(&mutex);
        while (sets.size() < count) {
            if (!arrived.wait(&mutex, 10000)) {
                return false;
            }
        }
        return true;
    }
    QMutex mutex;
    QWaitCondition arrived;
    std::vector<QList<int>> sets;
    // Parallel to sets: entry i holds the first byte of each frame of delivery i, in the order of
    // that delivery's cameras.
    std::vector<std::vector<uint8_t>> bytes;
};

// Three pictures of two cameras make six requests on a pool of four frames, so the run can finish
// only if delivered frames come back to the pool.
TEST_F(FramePoolGLTest, DispatcherDownloadsIntoPixelBuffersAndDeliversWholePictures)
{
    auto pool = makePool(4);
    pool->initializeGlFrames();
    ASSERT_TRUE(pool->isGlReady());
    // Declared before the dispatcher and so destroyed after it, since the dispatcher's threads
    // call into it.
    CollectingTarget receiver;
    TextureFrameDispatcher dispatcher;
    dispatcher.inputPool = pool;
    ASSERT_TRUE(dispatcher.start().isEmpty());

    const int pictures = 3;
    // The producer blocks on the pool when frames are not given back; the bounded wait below
    // fails the test then, and the abort releases the producer.
    std::atomic<bool> produced{true};
    std::thread producer([&] {
        int request = 0;
        int32_t sequence = 0;
        for (int picture = 0; picture < pictures; ++picture) {
            auto section = std::make_shared<TextureFrameDispatcherTicketSection>(QList<int>{0, 1}, &receiver);
            // Camera 1 is sent first, so the expected order 0, 1 has to come from the set and not
            // from arrival.
            for (int camera : {1, 0}) {
                std::shared_ptr<WritableFrame> frame = pool->getFreeFrame(request++);
                // The pool gives null once it is aborted, which is how a blocked producer gets out
                // of the loop.
                if (!frame) {
                    produced = false;
                    return;
                }
                // Each of the six frames gets its own byte: 0 and 1, then 16 and 17, then 32 and
                // 33. None equals the 0xee written below, so both a mixed-up picture and a skipped
                // download are noticed.
                std::vector<uint8_t> pixels(frame->byteSize(), static_cast<uint8_t>(16 * picture + camera));
                std::memcpy(frame->hostData(), pixels.data(), pixels.size());
                // Once false, produced stays false, and the short circuit then skips the remaining
                // copies and writeDone calls.
                produced = produced && frame->copyToDevice();
                // The download must bring the device picture back, not leave the host bytes.
                std::memset(frame->hostData(), 0xee, pixels.size());
                Ticket& ticket = frame->ticket();
                // Frames are reused within the run, so the ticket is cleared first; otherwise the
                // section of an earlier picture would still be attached.
                ticket = Ticket();
                ticket.sourceId = camera;
                ticket.frameNumber = picture;
                ticket.poolSequenceNumber = sequence;
                // Raised after both numbers are set: camera 1 of the first picture gets 0 and
                // camera 0 gets 1, then 2 and 3 for the next picture.
                ticket.sequenceNumber = sequence++;
                ticket.addSection(std::shared_ptr<TicketSectionBase>(section));
                // Comes last because it passes the frame on to the dispatcher, which needs the
                // finished ticket; the producer does not touch the frame afterwards.
                produced = produced && frame->writeDone(true);
            }
        }
    });
    // The result is kept and asserted after the join, as a fatal assertion here would destroy a
    // joinable std::thread and end the process.
    const bool arrived = receiver.waitFor(pictures);
    pool->abort();
    producer.join();
    ASSERT_TRUE(arrived) << "the pool ran dry: frames were not given back";
    EXPECT_TRUE(produced);
    for (int picture = 0; picture < pictures; ++picture) {
        EXPECT_EQ(receiver.sets[picture], (QList<int>{0, 1}));
        EXPECT_EQ(receiver.bytes[picture], (std::vector<uint8_t>{uint8_t(16 * picture), uint8_t(16 * picture + 1)}));
    }
    // Stopped before the buffers are released, since its threads write to the mapped memory.
    EXPECT_TRUE(dispatcher.stop().isEmpty());
    pool->releaseGlResources();
}

// Keeps the sets it receives.
class KeepingTarget : public TextureFrameDispatcherTicketSection::Target
{
public:
    // Copies the set without calling readDone, so the frames stay lent out. No lock is needed
    // because these tests dispatch on their own thread.
    void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override { sets.push_back(set); }
    std::vector<TextureFrameDispatcherTicketSection::FrameSet> sets;
};

TEST(TextureFrameDispatcherTest, GroupsEachPictureForItsReceiverAndReturnsFramesOfNoPicture)
{
    TextureFrameDispatcher dispatcher;
    EXPECT_EQ(dispatcher.name, "Writer");
    EXPECT_STREQ(dispatcher.metaObject()->className(), "TextureFrameDispatcher");
    // A QThread object normally belongs to the thread that created it; this one has been moved to
    // itself, so its queued calls run in its own event loop.
    EXPECT_EQ(dispatcher.thread(), &dispatcher);

    auto pool = std::make_shared<RecordingPool>();
    auto frameOf = [&](const std::shared_ptr<TextureFrameDispatcherTicketSection>& section, int camera) {
        // These frames have no device memory. Calling dispatch directly goes past the download, so
        // none is needed.
        auto frame =
            std::make_shared<TextureFrameHost>(pool, rgbaDimensions(4, 4), "Out#" + std::to_string(camera), false);
        frame->ticket().sourceId = camera;
        frame->ticket().sequenceNumber = camera;
        if (section) {
            frame->ticket().addSection(std::shared_ptr<TicketSectionBase>(section));
        }
        return frame;
    };

    auto loose = frameOf(nullptr, 0);
    dispatcher.dispatch(loose);
    EXPECT_TRUE(pool->wasReturned(loose.get())) << "a frame of no picture goes straight back";

    KeepingTarget provider, sorter;
    // The null round must fall back to the receiver named in the section; the second must prefer
    // the dispatcher's target. The cast gives the braced list a single element type.
    for (auto* target : {static_cast<KeepingTarget*>(nullptr), &sorter}) {
        dispatcher.target = target;
        auto section = std::make_shared<TextureFrameDispatcherTicketSection>(QList<int>{0, 1}, &provider);
        auto second = frameOf(section, 1);
        auto first = frameOf(section, 0);
        dispatcher.dispatch(second);
        dispatcher.dispatch(first);
        KeepingTarget& expected = target ? sorter : provider;
        ASSERT_EQ(expected.sets.size(), 1u);
        EXPECT_EQ(expected.sets[0].value(0), first);
        EXPECT_EQ(expected.sets[0].value(1), second);
        EXPECT_FALSE(pool->wasReturned(first.get())) << "the receiver owns the set";
        // Empties the receiver that was served, so the check after the loop proves that the other
        // one got nothing in either round.
        expected.sets.clear();
    }
    EXPECT_TRUE(provider.sets.empty() && sorter.sets.empty());
    EXPECT_TRUE(dispatcher.stop().isEmpty());
}

// Stopping has to cover both frames already held for an unfinished set and frames dispatched
// later. The second frame would have completed the set, so a delivery here would mean the stop was
// ignored.
TEST(TextureFrameDispatcherTest, AStoppingDispatcherGivesEveryFrameBackUndelivered)
{
    TextureFrameDispatcher dispatcher;
    auto pool = std::make_shared<RecordingPool>();
    KeepingTarget provider;
    auto section = std::make_shared<TextureFrameDispatcherTicketSection>(QList<int>{0, 1}, &provider);
    auto frameOf = [&](int camera) {
        auto frame =
            std::make_shared<TextureFrameHost>(pool, rgbaDimensions(4, 4), "Out#" + std::to_string(camera), false);
        frame->ticket().sourceId = camera;
        frame->ticket().sequenceNumber = camera;
        frame->ticket().addSection(std::shared_ptr<TicketSectionBase>(section));
        return frame;
    };
    auto first = frameOf(0);
    auto second = frameOf(1);
    dispatcher.dispatch(first);
    EXPECT_FALSE(pool->wasReturned(first.get())) << "held until its set completes";
    EXPECT_FALSE(dispatcher.isStopping());
    dispatcher.setStopping(true);
    EXPECT_TRUE(pool->wasReturned(first.get())) << "a set begun before the stop goes back too";
    dispatcher.dispatch(second);
    EXPECT_TRUE(pool->wasReturned(second.get()));
    EXPECT_TRUE(provider.sets.empty()) << "nothing is delivered once stopping";
    EXPECT_TRUE(dispatcher.stop().isEmpty());
}

// Exposes the download decision.
class InspectableDispatcher : public TextureFrameDispatcher
{
public:
    using TextureFrameDispatcher::needsDownload;
};

// Both frames get device memory in the same way, which leaves the frame type as the reason for the
// different answers: a frame shared with OpenCL is usable by GL without passing through host
// memory.
TEST(TextureFrameDispatcherTest, FramesSharedWithOpenClGoOnWithoutADownload)
{
    ClContextRecord* record = sharedRecord();
    if (!record) {
        GTEST_SKIP() << "no OpenCL context";
    }
    auto pool = std::make_shared<RecordingPool>();
    auto shared = std::make_shared<TextureFrameOpenCL>(pool, rgbaDimensions(4, 4), "Cl#0", false);
    auto host = std::make_shared<TextureFrameHost>(pool, rgbaDimensions(4, 4), "Host#0", false);
    ASSERT_EQ(shared->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    ASSERT_EQ(host->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    InspectableDispatcher dispatcher;
    EXPECT_FALSE(dispatcher.needsDownload(shared));
    EXPECT_TRUE(dispatcher.needsDownload(host));
}

} // namespace
