/*
 * Runs the capture back end against a fake driver and checks what it announces, how it configures
 * an input and what it hands to the decoder. The fixture installs the driver before it builds the
 * back end, and a test then adds an input, activates it and starts it, in that order. Frames pass
 * through the back end into the decoder's queue, where an observer notes their sizes and times
 * under a mutex for the test to wait on. Teardown gives up the test's reference and then expects
 * no driver reference to be left.
 */
#include "BMSource.h"

#include "CapturedLog.h"
#include "DriverMissingException.h"
#include "FakeDeckLinkDriver.h"
#include "FrameDecoder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int WaitMs = 5000;
// Neither of these is the mode the back end opens, so an input that offers just these two has to
// be refused.
constexpr BMDDisplayMode Hp60 = 0x48703630;
constexpr BMDDisplayMode Hi50 = 0x48693530;

// Sizes and times of one queued frame. The bytes themselves are not kept, because a picture of
// 5529600 bytes for each frame would soon fill the memory of a longer run.
struct Seen
{
    int videoBytes;
    int audioBytes;
    qint64 pts;
    qint64 duration;
    qint64 timeScale;
    std::array<std::uint8_t, 4> timecode;
    bool discontinuity;
};

// The back end on a fake capture driver; the frames it queues are read through the decoder's
// queue observer, the decoder itself does not run.
class BMSourceTest : public ::testing::Test
{
protected:
    // The driver has to be in place before the back end is constructed, because the constructor
    // throws when it finds none.
    void SetUp() override
    {
        driver = std::make_shared<FakeDeckLinkDriver>();
        installDeckLinkDriver(driver);
        decoder = std::make_unique<FrameDecoder>();
        // The observer runs wherever the frame is queued, which need not be the test's thread, so
        // the list is changed under the mutex and the waiting test is woken from here.
        decoder->setEnqueueObserver([this](const CapturedFrame& frame) {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back({frame.video.size(), frame.audio.size(), frame.ticket.pts, frame.ticket.duration,
                            frame.ticket.timeScale, frame.ticket.timecode, frame.discontinuity});
            seenChanged.notify_all();
        });
        // The back end is reference counted and is not held by a smart pointer: the test takes one
        // reference here, and giving it back after stop() deletes the object.
        source = new BMSource(decoder.get(), [this] { return nextId++; });
        source->ref();
        // Becomes null by itself when the object is destroyed, which lets a test see the deletion
        // without touching the freed object.
        guard = source;
    }

    // A test that has already released the back end sets source to null, and the release is then
    // skipped. The decoder goes after the back end, which was given a plain pointer to it, and the
    // reference counts are read last, when nobody should hold the driver's objects any more.
    void TearDown() override
    {
        if (source) {
            source->stop();
            source->unref();
        }
        decoder.reset();
        installDeckLinkDriver(nullptr);
        EXPECT_EQ(driver->outstandingReferences(), 0);
        EXPECT_EQ(driver->heldCallbackReferences(), 0);
    }

    // Adds an input and waits until its device is listed on this thread.
    int addInput(std::vector<BMDDisplayMode> modes = {Hi50, bmdModeHD1080p30, Hp60}, int* handle = nullptr)
    {
        FakeDeckLinkDriver::InputSpec spec;
        spec.modes = std::move(modes);
        // The spy has to exist before the input is added, or an arrival signalled in between would
        // be missed.
        QSignalSpy arrived(source, &FrameSourceController::deviceArrived);
        const int h = driver->addInput(spec);
        if (handle) {
            *handle = h;
        }
        EXPECT_TRUE(driver->waitForNotifications());
        // The signal may already be here or may still need this thread's event loop. The count is
        // looked at first because wait() returns true just for a signal that comes after the call.
        EXPECT_TRUE(arrived.count() > 0 || arrived.wait(WaitMs));
        // The newest device is the last in the list; -1 tells the caller that none was listed.
        return source->devices().empty() ? -1 : source->devices().back()->id();
    }

    // The count is a total since the fixture was set up, not a number of new frames: a test that
    // wants two more asks for the present size plus two. Returns false when the frames have not
    // come within 5 s.
    bool waitForSeen(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(seenMutex);
        return seenChanged.wait_for(lock, std::chrono::milliseconds(WaitMs), [&] { return seen.size() >= count; });
    }

    // Returns a copy, so that a test can walk through it while further frames are being added.
    std::vector<Seen> seenFrames()
    {
        std::lock_guard<std::mutex> lock(seenMutex);
        return seen;
    }

    std::shared_ptr<FakeDeckLinkDriver> driver;
    std::unique_ptr<FrameDecoder> decoder;
    BMSource* source = nullptr;
    QPointer<BMSource> guard;
    // Counts the ids given out, so the newest device has nextId - 1. It is atomic because one test
    // reads it on a second thread while inputs are being added.
    std::atomic<int> nextId{0};
    std::mutex seenMutex;
    std::condition_variable seenChanged;
    std::vector<Seen> seen;
};

TEST(BMSourceDriver, MissingDriverThrowsNoDriverFound)
{
    installDeckLinkDriver(nullptr);
    FrameDecoder decoder;
    try {
        // When the constructor throws, the new expression frees the storage itself, so the test
        // has nothing to delete.
        new BMSource(&decoder, [] { return 0; });
        FAIL() << "a back end without a driver";
    } catch (const DriverMissingException& e) {
        EXPECT_STREQ(e.what(), "No driver found");
    }
}

TEST_F(BMSourceTest, AnnouncesInputsAsCaptureDevicesAndWithdrawsThemQueued)
{
    const int id = addInput();
    ASSERT_EQ(id, 0);
    ASSERT_EQ(source->devices().size(), 1u);
    EXPECT_EQ(source->devices()[0]->type(), FrameSourceDevice::BlackMagic);
    EXPECT_EQ(source->devices()[0]->name(), QStringLiteral("DeckLink Test Input"));
    // The device object must live on this thread and not on the one the driver notifies from,
    // since its signals and events follow the thread it belongs to.
    EXPECT_EQ(source->devices()[0]->thread(), QThread::currentThread());
    EXPECT_TRUE(qobject_cast<IDeckLinkDeviceNotificationCallback*>(source) != nullptr);

    QSignalSpy removed(source, &FrameSourceController::deviceRemoved);
    // The argument is the driver's handle and not the device id; for this first input both are 0.
    driver->removeInput(0);
    ASSERT_TRUE(driver->waitForNotifications());
    ASSERT_TRUE(removed.count() > 0 || removed.wait(WaitMs));
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);
    EXPECT_EQ(source->knownDeviceCount(), 0);
    EXPECT_TRUE(source->devices().empty());
}

// The modes an input offers, in the order the driver lists them, and what starting it should
// return.
struct ModeCase
{
    const char* name;
    std::vector<BMDDisplayMode> modes;
    FrameSourceDevice::Error result;
};

class BMSourceModeTest : public BMSourceTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(BMSourceModeTest, OpensTheCamerasModeOrNone)
{
    int handle = -1;
    const int id = addInput(GetParam().modes, &handle);
    // Activation succeeds even for an input without a usable mode; the modes are looked at when
    // the stream is started.
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    EXPECT_FALSE(decoder->wifiSourceActive());
    EXPECT_EQ(source->startStreaming(id), GetParam().result);
    const auto state = driver->inputState(handle);
    if (GetParam().result == FrameSourceDevice::None) {
        EXPECT_EQ(state.mode, bmdModeHD1080p30);
        EXPECT_EQ(state.format, bmdFormat10BitYUV);
        EXPECT_EQ(state.flags, 0u);
        // One frame at 30 per second holds 48000 / 30 = 1600 samples for each channel, which with
        // 8 channels of 4 bytes makes the 51200 audio bytes expected of a frame elsewhere in these
        // tests.
        EXPECT_EQ(state.sampleRate, 48000u);
        EXPECT_EQ(state.sampleType, 32u);
        EXPECT_EQ(state.channels, 8u);
        EXPECT_TRUE(state.streaming);
        EXPECT_TRUE(waitForSeen(1));
    } else {
        // A refused start must not have enabled anything: the mode is still at its initial 0.
        EXPECT_EQ(state.mode, 0u);
        EXPECT_FALSE(state.streaming);
    }
}

// The wanted mode stands last among others, stands alone, is absent, and is looked for in an empty
// list, so a search that looks at just the first entry fails the first case.
INSTANTIATE_TEST_SUITE_P(
    Modes, BMSourceModeTest,
    ::testing::Values(ModeCase{"Hp30AmongOthers", {Hi50, Hp60, bmdModeHD1080p30}, FrameSourceDevice::None},
                      ModeCase{"Hp30Only", {bmdModeHD1080p30}, FrameSourceDevice::None},
                      ModeCase{"WithoutHp30", {Hi50, Hp60}, FrameSourceDevice::NoDisplayMode},
                      ModeCase{"NoModes", {}, FrameSourceDevice::NoDisplayMode}),
    [](const auto& info) { return std::string(info.param.name); });

class BMSourceFailingCallTest : public BMSourceTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(BMSourceFailingCallTest, AFailingCallGivesNoInput)
{
    int handle = -1;
    const int id = addInput({bmdModeHD1080p30}, &handle);
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    // The failure is set after the device was announced and activated, so that it hits the start
    // and not the steps before it.
    driver->failCall(GetParam());
    EXPECT_EQ(source->startStreaming(id), FrameSourceDevice::NoInput);
    // Whichever call fails, the input must not be left running, even when the calls before it
    // succeeded.
    EXPECT_FALSE(driver->inputState(handle).streaming);
}

// The names are those of the driver calls made on the way to a running stream; each is made to
// fail in a run of its own.
INSTANTIATE_TEST_SUITE_P(Calls, BMSourceFailingCallTest,
                         ::testing::Values("QueryInterface", "GetDisplayModeIterator", "SetCallback",
                                           "EnableVideoInput", "EnableAudioInput", "StartStreams"));

TEST_F(BMSourceTest, OnlyTheActiveDeviceStartsAndAFlushFailureIsNotFatal)
{
    int handle = -1;
    const int first = addInput({bmdModeHD1080p30}, &handle);
    const int second = addInput({bmdModeHD1080p30});
    EXPECT_EQ(source->startStreaming(first), FrameSourceDevice::NoInput); // nothing active yet
    ASSERT_EQ(source->activate(second), FrameSourceDevice::None);
    EXPECT_EQ(source->activeDeviceId(), second);
    EXPECT_EQ(source->startStreaming(first), FrameSourceDevice::NoInput);
    // The handle belongs to the first input, so this shows that the refused request did not reach
    // the driver.
    EXPECT_FALSE(driver->inputState(handle).streaming);
    EXPECT_EQ(source->activate(42), FrameSourceDevice::None); // unknown: changes nothing
    EXPECT_EQ(source->activeDeviceId(), second);
    // A failing flush is tolerated, unlike the calls in the parameterised test above, which end
    // the start with NoInput.
    driver->failCall("FlushStreams");
    EXPECT_EQ(source->startStreaming(second), FrameSourceDevice::None);
}

TEST_F(BMSourceTest, FirstFrameOfEveryStartCarriesTheDiscontinuity)
{
    int handle = -1;
    const int id = addInput({bmdModeHD1080p30}, &handle);
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    ASSERT_EQ(source->startStreaming(id), FrameSourceDevice::None);
    ASSERT_TRUE(waitForSeen(3));
    source->stopStreaming(id);
    EXPECT_FALSE(driver->inputState(handle).streaming);
    // Read after the stop, so the number of frames so far is also the index of the first frame of
    // the second run.
    const std::size_t firstRun = seenFrames().size();
    ASSERT_EQ(source->startStreaming(id), FrameSourceDevice::None);
    ASSERT_TRUE(waitForSeen(firstRun + 2));
    source->stopStreaming(-1);

    const auto frames = seenFrames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].discontinuity, i == 0 || i == firstRun);
        // A 1920 pixel line of 10 bit YUV packs 6 pixels into 16 bytes, which gives 5120 bytes,
        // and 1080 such lines make 5529600.
        EXPECT_EQ(frames[i].videoBytes, 5529600);
        EXPECT_EQ(frames[i].audioBytes, 51200);
        // The time goes on across the restart and does not return to 0. In units of 1/3000 s a
        // frame lasts 100, or 1/30 s, so frame 3 starts at 300, a tenth of a second.
        EXPECT_EQ(frames[i].pts, qint64(i) * 100);
        EXPECT_EQ(frames[i].duration, 100);
        EXPECT_EQ(frames[i].timeScale, 3000);
        // The last timecode byte counts frames within a second: frame 29 carries 29 and frame 30
        // carries 0 again.
        EXPECT_EQ(frames[i].timecode[3], std::uint8_t(i % 30));
    }
}

TEST_F(BMSourceTest, AudioOfAnotherLengthOrMissingLeavesTheFrameSilent)
{
    CapturedLog log;
    const int id = addInput({bmdModeHD1080p30});
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    driver->setAudioMode(FakeDeckLinkDriver::AudioMode::Count1601);
    ASSERT_EQ(source->startStreaming(id), FrameSourceDevice::None);
    ASSERT_TRUE(waitForSeen(2));
    driver->setAudioMode(FakeDeckLinkDriver::AudioMode::Missing);
    // Taken after the switch. Waiting for two more frames leaves room for one that was already
    // under way with the former audio.
    const std::size_t before = seenFrames().size();
    ASSERT_TRUE(waitForSeen(before + 2));
    source->stopStreaming(id);
    const auto frames = seenFrames();
    for (const Seen& frame : frames) {
        // Audio of the wrong length is left out as a whole, not cut or padded, and the picture is
        // still delivered.
        EXPECT_EQ(frame.audioBytes, 0);
        EXPECT_EQ(frame.videoBytes, 5529600);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("No audio frames in sdi frame @")));
}

TEST_F(BMSourceTest, AFrameWithoutStreamTimeFollowsThePreviousByTheNominalDuration)
{
    const int id = addInput({bmdModeHD1080p30});
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    ASSERT_EQ(source->startStreaming(id), FrameSourceDevice::None);
    // One frame with a stream time has to come first, so that the later ones have a predecessor to
    // follow.
    ASSERT_TRUE(waitForSeen(1));
    driver->setStreamTimeAvailable(false);
    const std::size_t before = seenFrames().size();
    ASSERT_TRUE(waitForSeen(before + 3));
    source->stopStreaming(id);
    const auto frames = seenFrames();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // The check also spans the switch: the first frame without a stream time must come exactly
        // 100 after the last one that had it, with neither a gap nor a repeat.
        EXPECT_EQ(frames[i].pts, frames[i - 1].pts + 100);
        EXPECT_EQ(frames[i].duration, 100);
        EXPECT_EQ(frames[i].timeScale, 3000);
    }
}

// An IDeckLink the driver never announced.
class StrayDeckLink : public IDeckLink
{
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, because the test keeps this object on the stack. The count is there
    // to be compared.
    ULONG Release() override { return --refs; }
    HRESULT GetDisplayName(DeckLinkString* name) override
    {
        *name = "stray";
        return S_OK;
    }
    HRESULT GetModelName(DeckLinkString* name) override
    {
        *name = "stray";
        return S_OK;
    }
    // Starts at the creator's own reference, so a value other than 1 after the call means that a
    // reference was kept or released once too often.
    ULONG refs = 1;
};

TEST_F(BMSourceTest, RemovalOfAnUnknownDeviceChangesNothing)
{
    const int id = addInput({bmdModeHD1080p30});
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    StrayDeckLink stray;
    QSignalSpy removed(source, &FrameSourceController::deviceRemoved);
    // Calls the driver's callback directly, as the fake driver has no handle for this object.
    EXPECT_EQ(source->DeckLinkDeviceRemoved(&stray), S_OK);
    // Removals are announced through the event loop; without this the spy would read 0 even if one
    // had been queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(stray.refs, 1u);
    EXPECT_EQ(source->knownDeviceCount(), 1);
    EXPECT_EQ(source->activeDeviceId(), id);
}

TEST_F(BMSourceTest, UnrefToZeroDeletesAtOnceAndEveryDriverReferenceIsReleased)
{
    int handle = -1;
    const int id = addInput({bmdModeHD1080p30}, &handle);
    ASSERT_EQ(source->activate(id), FrameSourceDevice::None);
    ASSERT_EQ(source->startStreaming(id), FrameSourceDevice::None);
    ASSERT_TRUE(waitForSeen(1));
    source->stop();
    EXPECT_FALSE(driver->inputState(handle).streaming);
    // After the stop every request is refused.
    EXPECT_EQ(source->startStreaming(id), FrameSourceDevice::NoInput);
    EXPECT_EQ(source->activeDeviceId(), -1);
    EXPECT_EQ(source->unref(), 0);
    // No event loop has run since unref(), so the object was deleted within the call and not by a
    // deferred delete.
    EXPECT_TRUE(guard.isNull());
    // Keeps teardown from stopping and releasing the deleted object a second time.
    source = nullptr;
    EXPECT_EQ(driver->outstandingReferences(), 0);
    EXPECT_EQ(driver->heldCallbackReferences(), 0);
}

TEST_F(BMSourceTest, RemovalOnTheDriverThreadDuringActivationsIsSafe)
{
    std::vector<int> ids;
    for (int i = 0; i < 2; ++i) {
        ids.push_back(addInput({bmdModeHD1080p30}));
    }
    std::atomic<bool> done{false};
    std::thread device([&] {
        int k = 0;
        while (!done) {
            // Alternates between the newest id and the one before it: with nextId at 5 the thread
            // asks for 4, 3, 4 and so on. The device may vanish between any two of the calls, so
            // their results are not checked.
            const int id = int(nextId.load()) - 1 - (k++ % 2);
            source->activate(id);
            source->startStreaming(id);
            source->stopStreaming(id);
        }
    });
    for (int round = 0; round < 20; ++round) {
        const int handle = driver->addInput(FakeDeckLinkDriver::InputSpec());
        ASSERT_TRUE(driver->waitForNotifications());
        driver->removeInput(handle);
        // Removes handles 0 and 1 in turn, so from the third round on the same handles are removed
        // again.
        driver->removeInput(round % 2);
    }
    ASSERT_TRUE(driver->waitForNotifications());
    // The second thread has to end before the counts are compared, and before teardown releases
    // the back end it calls.
    done = true;
    device.join();
    // Arrivals and removals reach the device list through this thread's events, so the two counts
    // can be compared just after the queued ones have been delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(size_t(source->knownDeviceCount()), source->devices().size());
}

} // namespace
