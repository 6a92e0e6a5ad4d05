/*
 * Feeds synthetic camera frames to the decoder and checks the batches of tickets, status changes
 * and timestamps that come out. The decoder runs on its own thread; a test starts its loop, queues
 * a frame and waits until the handled count has risen. Observers record the results under one
 * mutex before that count rises, so they can be read as soon as the wait ends. Some tests queue
 * frames before they start the loop, to see what the queue keeps or drops.
 */
#include "FrameDecoder.h"

#include "AudioChannelMetadata.h"
#include "ColorMatrixTicketSection.h"
#include "LiveFrameTestSupport.h"
#include "PreviewPipe.h"
#include "SDITicketSection.h"
#include "SdiProvider.h"

#include <QThread>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace LiveTest;

namespace {

// Upper limit for a wait, so that a decoder that hangs fails the test; a normal run goes on as
// soon as the condition holds.
constexpr auto Bounded = std::chrono::seconds(20);

// One push into the pipe: the tickets made from one frame, with the arguments they were pushed
// with.
struct Batch
{
    std::vector<Ticket> tickets;
    int policy = 0;
    bool direct = false;

    // The kinds stand in the order of the tickets, so a test can compare them with the selected
    // cameras one by one.
    std::vector<InputKind> kinds() const
    {
        std::vector<InputKind> k;
        for (const Ticket& t : tickets) {
            k.push_back(t.inputKind);
        }
        return k;
    }
    // Taken from the first ticket, so the batch must not be empty.
    qint64 generation() const { return tickets.front().ptsGeneration; }
};

// The decoder on a thread of its own, its provider's pipe left unbuilt: every pushed batch is read
// through the pipe's push observer, every handled frame counted.
class FrameDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        decoder = std::make_unique<FrameDecoder>();
        SdiProvider* provider = decoder->provider();
        provider->setPipeSetup([](PreviewPipe&) { return false; });
        // Creates the pipe object so that an observer can be set on it; the refused setup above
        // keeps it from being built.
        provider->prepareFrame();
        ASSERT_NE(provider->pipe(), nullptr);
        provider->pipe()->setPushObserver([this](const std::vector<Ticket>& tickets, int policy, bool direct) {
            std::lock_guard<std::mutex> lock(mutex);
            batches.push_back({tickets, policy, direct});
        });
        decoder->setHandledObserver([this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++handled;
            changed.notify_all();
        });
        // The direct connection runs the handler in the thread that emits. A queued one would wait
        // for the decoder's event loop, which does not run while the decoding loop does, and the
        // status would be missing when feed() returns.
        QObject::connect(
            decoder.get(), &FrameDecoder::streamingStatusChanged, decoder.get(),
            [this](StreamingStatus s) {
                std::lock_guard<std::mutex> lock(mutex);
                statuses.push_back(int(s));
            },
            Qt::DirectConnection);
        QObject::connect(
            decoder.get(), &FrameDecoder::timestampChanged, decoder.get(),
            [this](uint64_t t) {
                std::lock_guard<std::mutex> lock(mutex);
                timestamps.push_back(t);
            },
            Qt::DirectConnection);
        // Selected before the thread starts, so the first frame already finds its cameras.
        select({0, 1, 2, 3, 4, 5, 6, 7});
        decoder->moveToThread(&thread);
        thread.start();
    }
    void TearDown() override
    {
        // Runs on a helper thread so that a stop that hangs is reported after the time limit. It
        // may be the second stop, as one test has already stopped the decoder itself.
        auto stopped = std::async(std::launch::async, [this] { decoder->stop(); });
        EXPECT_EQ(stopped.wait_for(Bounded), std::future_status::ready);
        // The thread has to be finished before the decoder that lives on it is destroyed.
        thread.quit();
        thread.wait();
        decoder.reset();
    }

    // Queued, so the loop runs on the decoder's thread and this call returns at once.
    void startDecoding() { QMetaObject::invokeMethod(decoder.get(), "startDecoding", Qt::QueuedConnection); }

    void select(const QList<quint8>& ids)
    {
        SelectedSources sources;
        sources.further = ids;
        decoder->provider()->setSelectedSources(sources);
    }

    static std::unique_ptr<CapturedFrame> captured(QByteArray bytes, QByteArray audio = QByteArray(),
                                                   bool discontinuity = false)
    {
        auto frame = std::make_unique<CapturedFrame>();
        frame->video = std::move(bytes);
        frame->audio = std::move(audio);
        // 100 units of 1/3000 s are one frame at 30 per second.
        frame->ticket.duration = 100;
        frame->ticket.timeScale = 3000;
        frame->discontinuity = discontinuity;
        return frame;
    }

    // Queues the frame and waits until the decoder has handled it.
    void feed(std::unique_ptr<CapturedFrame> frame)
    {
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Read before the frame is queued; read afterwards, it could already include this
            // frame, and the wait would run into its limit.
            before = handled;
        }
        decoder->enqueueFrame(std::move(frame));
        std::unique_lock<std::mutex> lock(mutex);
        // Frames that are refused or dropped during decoding count as handled too, so a test can
        // feed one and then check that no batch came of it.
        ASSERT_TRUE(changed.wait_for(lock, Bounded, [&] { return handled > before; })) << "frame not handled";
    }
    void feed(const FrameSpec& spec, bool discontinuity = false)
    {
        feed(captured(frameBytes(spec), QByteArray(), discontinuity));
    }

    std::vector<Batch> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return batches;
    }

    std::unique_ptr<FrameDecoder> decoder;
    QThread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Batch> batches;
    std::vector<int> statuses;
    std::vector<uint64_t> timestamps;
    int handled = 0;
};

// Camera clock and counter steps between two frames, and whether the second starts a generation.
struct ContinuityCase
{
    const char* name;
    int64_t timeStepUs;
    // Unsigned, so a step back by one is written as uint32_t(-1) and wraps around when it is
    // added.
    uint32_t counterStep;
    bool newGeneration;
};

class FrameDecoderContinuity : public FrameDecoderTest, public ::testing::WithParamInterface<ContinuityCase>
{
};

TEST_P(FrameDecoderContinuity, StartsAGenerationOnlyWhenTheCameraClockOrCounterJumps)
{
    const ContinuityCase& c = GetParam();
    startDecoding();
    const FrameSpec first;
    feed(first);
    // The second frame differs from the first by just the two steps of the case, so a new
    // generation can come from nothing else.
    feed(first.next(c.timeStepUs, c.counterStep));
    const auto b = taken();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].generation() - b[0].generation(), c.newGeneration ? 1 : 0);
    // Every frame takes the running pts, whatever the camera's clock says.
    EXPECT_EQ(b[0].tickets.front().pts, 0);
    // The first frame lasts 100, so the second starts at 100 even where the camera's clock jumps
    // or runs backwards.
    EXPECT_EQ(b[1].tickets.front().pts, 100);
    EXPECT_EQ(b[1].policy, 2);
    EXPECT_FALSE(b[1].direct);
}

// The limits are tried from both sides. Five steps of the counter pass and six do not; 166665 us
// is 5 times 33333 us, five frames at 30 per second, and one microsecond more starts a generation.
// A step backwards starts one however small it is.
INSTANTIATE_TEST_SUITE_P(Steps, FrameDecoderContinuity,
                         ::testing::Values(ContinuityCase{"OneFrame", FrameTimeUs, 1, false},
                                           ContinuityCase{"FiveFramesOfCounter", FrameTimeUs, 5, false},
                                           ContinuityCase{"SixFramesOfCounter", FrameTimeUs, 6, true},
                                           ContinuityCase{"FiveFramesOfClock", 166665, 1, false},
                                           ContinuityCase{"ClockJump", 166666, 1, true},
                                           ContinuityCase{"ClockBackwards", -1, 1, true},
                                           ContinuityCase{"CounterBackwards", FrameTimeUs, uint32_t(-1), true}),
                         [](const ::testing::TestParamInfo<ContinuityCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FrameDecoderTest, ShowsARepeatedFrameOnceMoreThenRefusesIt)
{
    startDecoding();
    const FrameSpec frame;
    for (int i = 0; i < 3; ++i) {
        feed(frame);
    }
    feed(frame.next());
    const auto b = taken();
    // The batches come from the first, second and fourth frame fed, so b[2] is the frame after the
    // repeats.
    ASSERT_EQ(b.size(), 3u) << "the third identical frame is refused";
    EXPECT_EQ(b[0].tickets.front().inputKind, InputKind::MovQuarterPreview);
    EXPECT_EQ(b[1].tickets.front().inputKind, InputKind::MovPreview);
    EXPECT_EQ(b[1].generation(), b[0].generation() + 1);
    EXPECT_EQ(b[2].tickets.front().inputKind, InputKind::MovQuarterPreview) << "a new block clears the repetition";
    // The refused repeat leaves no trace: the next frame is one step after the repeated one and
    // stays in its generation.
    EXPECT_EQ(b[2].generation(), b[1].generation());
}

TEST_F(FrameDecoderTest, ADiscontinuityAlwaysStartsAGenerationAndIsNeverRefused)
{
    startDecoding();
    const FrameSpec frame;
    for (int i = 0; i < 3; ++i) {
        // The same three frames without the flag would give two batches; with it the repetition is
        // not counted and each one passes.
        feed(frame, true);
    }
    const auto b = taken();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].generation(), b[0].generation() + 1);
    EXPECT_EQ(b[2].generation(), b[1].generation() + 1);
}

TEST_F(FrameDecoderTest, ASelectedCameraWithoutABlockGetsASolidColourTicket)
{
    select({0, 1, 5});
    startDecoding();
    FrameSpec frame;
    frame.cameras = {0, 1};
    feed(frame);
    const auto b = taken();
    ASSERT_EQ(b.size(), 1u);
    // Camera 5 is selected but has no block in the frame. It still gets a ticket, so the batch has
    // one for each selected camera.
    EXPECT_EQ(b[0].kinds(), (std::vector<InputKind>{InputKind::MovQuarterPreview, InputKind::MovQuarterPreview,
                                                    InputKind::SolidColor}));
    EXPECT_EQ(b[0].tickets[2].sourceId, 5);
    for (const Ticket& t : b[0].tickets) {
        EXPECT_EQ(t.errorHandler, decoder->provider());
        const auto dispatch = t.get<TextureFrameDispatcherTicketSection>();
        ASSERT_TRUE(dispatch);
        // Each ticket names the whole set and not just its own camera, which tells the receiver
        // which sources belong together.
        EXPECT_EQ(dispatch->sources, (QList<int>{0, 1, 5}));
    }
}

TEST_F(FrameDecoderTest, WifiFramesAndSaveRequestsChooseTheirProcessing)
{
    startDecoding();
    FrameSpec frame;
    decoder->setWifiSourceActive(true);
    feed(frame);
    // The frame before has been handled by now, so the request falls on exactly the next one.
    decoder->requestSaveImages();
    feed(frame = frame.next());
    feed(frame = frame.next());
    const auto b = taken();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].tickets.front().inputKind, InputKind::MovPreview);
    EXPECT_EQ(b[1].tickets.front().inputKind, InputKind::Mov);
    // The saved frame carries the number -2, and the frame after it goes back to the preview kind.
    EXPECT_EQ(b[1].tickets.front().frameNumber, -2);
    EXPECT_EQ(b[2].tickets.front().inputKind, InputKind::MovPreview) << "a save request is one frame";
}

TEST_F(FrameDecoderTest, TheColourTemperatureOverrideFollowsTheCamera)
{
    select({0, 1, 5});
    startDecoding();
    FrameSpec frame;
    frame.cameras = {0, 1};
    feed(frame);
    decoder->setColorTemperatureOverride(5600);
    feed(frame = frame.next());
    auto temperatures = [](const Batch& batch) {
        std::vector<int> t;
        for (const Ticket& ticket : batch.tickets) {
            const auto colour = ticket.get<ColorMatrixTicketSection>();
            // -1 marks a ticket without a colour section, which is different from a section that
            // holds 0.
            t.push_back(colour ? colour->colorTemperature : -1);
        }
        return t;
    };
    // Changed before next(), so the new serial is carried into the frame that is fed.
    frame.serial = 4712;
    feed(frame = frame.next());
    decoder->setColorTemperatureOverride(0);
    frame.serial = 4713;
    feed(frame = frame.next());
    const auto b = taken();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[1].generation(), b[0].generation() + 1) << "a new override starts a generation";
    // The override goes to the two cameras that are in the frame; the solid colour ticket of
    // camera 5 gets none.
    EXPECT_EQ(temperatures(b[1]), (std::vector<int>{5600, 5600, -1}));
    EXPECT_EQ(temperatures(b[2]), (std::vector<int>{-1, -1, -1})) << "a new serial resets the override";
    // The serial changes here as well, from 4712 to 4713, but unlike 5600 an override of 0 is not
    // reset by it.
    EXPECT_EQ(temperatures(b[3]), (std::vector<int>{0, 0, -1})) << "an override of 0 survives";
    EXPECT_EQ(decoder->colorTemperatureOverride(), 0);
}

TEST_F(FrameDecoderTest, OneBadFrameAfterGoodOnesPassesAsPlaceholdersWithSilence)
{
    startDecoding();
    AudioSourceBuffer& audio = decoder->provider()->audioBuffer;
    // One frame of audio: 8 channels of 1600 samples with 4 bytes each, filled with a byte other
    // than 0 so that it can be told from silence.
    const QByteArray tone(8 * 1600 * 4, char(0x40));
    FrameSpec frame;
    feed(captured(frameBytes(frame), tone));
    const int afterGood = audio.usedSamples();
    // The buffer counts the samples of all channels together, so one frame is 12800.
    EXPECT_EQ(afterGood, 8 * 1600);
    QByteArray bad = frameBytes(frame = frame.next());
    // Damages the signature and nothing else; the rest of the frame is still what the camera would
    // send.
    flipSignatureBits(bad, 31);
    feed(captured(bad, tone));
    QByteArray worse = frameBytes(frame = frame.next());
    flipSignatureBits(worse, 31);
    feed(captured(worse, tone));
    const auto b = taken();
    ASSERT_EQ(b.size(), 2u) << "the second bad frame is dropped";
    // All eight cameras get a placeholder, since none of the blocks in a frame with a bad
    // signature is used.
    EXPECT_EQ(b[1].kinds(), std::vector<InputKind>(8, InputKind::SolidColor));
    EXPECT_EQ(b[1].generation(), b[0].generation() + 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(statuses, (std::vector<int>{1, 0}));
    }
    // Three frames were fed but the buffer holds the audio of two, so the dropped frame added
    // neither its tone nor silence.
    ASSERT_EQ(audio.usedSamples(), 2 * 8 * 1600) << "silence in place of the bad frame's audio";
    std::vector<float> samples(2 * 8 * 1600);
    quint64 read = 0;
    ASSERT_EQ(audio.read(samples.data(), samples.size(), &read, 0), 0);
    ASSERT_EQ(read, samples.size());
    // The last sample before the boundary. The first half ends with the tone, and the second half,
    // from sample 12800 on, must be exactly 0.
    EXPECT_NE(samples[8 * 1600 - 1], 0.0f) << "the good frame's audio";
    for (size_t i = 8 * 1600; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], 0.0f) << i;
    }
}

TEST_F(FrameDecoderTest, AFrameWithoutADeviceBlockIsDropped)
{
    startDecoding();
    FrameSpec frame;
    frame.withDevice = false;
    feed(frame);
    EXPECT_TRUE(taken().empty());
    std::lock_guard<std::mutex> lock(mutex);
    // The status is the one a good first frame gives, so the loss shows in the missing batch
    // alone.
    EXPECT_EQ(statuses, (std::vector<int>{1}));
}

TEST_F(FrameDecoderTest, CameraBlocksThatFailTheirCheckAreReportedAndDropped)
{
    startDecoding();
    FrameSpec frame;
    // With this value the camera blocks fail their check, while the frame's signature stays
    // intact.
    frame.codingMode = 0;
    feed(frame);
    EXPECT_TRUE(taken().empty());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(statuses, (std::vector<int>{2}));
}

TEST_F(FrameDecoderTest, NineAudioBlocksFillTheEightChannelRecords)
{
    startDecoding();
    FrameSpec frame;
    // Each value is derived from the channel's index, so a record that is shifted or swapped shows
    // up at once. The ninth block, with byte 0x18, has no record to go to.
    for (int c = 0; c < 9; ++c) {
        AudioChannel channel;
        channel.channelByte = uint8_t(0x10 + c);
        channel.values[0] = uint32_t(100 + c);
        channel.values[1] = uint32_t(200 + c);
        channel.values[2] = uint32_t(300 + c);
        channel.gain = 0.5f + float(c);
        frame.audio.push_back(channel);
    }
    feed(captured(frameBytes(frame), QByteArray(8 * 1600 * 4, char(1))));
    AudioChannelMetadata records[8];
    ASSERT_TRUE(decoder->provider()->audioBuffer.currentMetadata(records));
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(records[c].kind, 2);
        EXPECT_EQ(records[c].channel, c);
        EXPECT_EQ(records[c].format, AudioChannelMetadata::MicrophoneArrayMk1) << "camera type 2";
        EXPECT_EQ(records[c].flag, 0x10 + c);
        EXPECT_EQ(records[c].values[0], uint32_t(100 + c));
        EXPECT_EQ(records[c].values[2], uint32_t(300 + c));
        // The gains are halves and so are held exactly by a float, which allows comparing them for
        // equality.
        EXPECT_EQ(records[c].gain, 0.5f + float(c));
    }
}

TEST_F(FrameDecoderTest, AFullQueueKeepsTheNewestThreeFrames)
{
    FrameSpec frame;
    std::vector<uint64_t> times;
    // Queued while the loop is not running yet, so nothing is taken out and the fourth frame meets
    // a full queue.
    for (int i = 0; i < 4; ++i) {
        decoder->enqueueFrame(captured(frameBytes(frame)));
        times.push_back(uint64_t(frame.timeUs));
        frame = frame.next();
    }
    startDecoding();
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, Bounded, [&] { return handled == 3; }));
    // The first time is missing: the oldest frame gave way to the newest, and the other three kept
    // their order.
    EXPECT_EQ(timestamps, (std::vector<uint64_t>{times[1], times[2], times[3]}));
}

TEST_F(FrameDecoderTest, FramesQueuedWhenTheSignalGoesAreDropped)
{
    FrameSpec frame;
    for (int i = 0; i < 3; ++i) {
        decoder->enqueueFrame(captured(frameBytes(frame)));
        frame = frame.next();
    }
    // Called without the mutex held, because the status handler runs inside this call and takes
    // it.
    decoder->setStreamingStatus(MetadataUndecodable);
    const uint64_t next = uint64_t(frame.timeUs);
    decoder->enqueueFrame(captured(frameBytes(frame)));
    startDecoding();
    std::unique_lock<std::mutex> lock(mutex);
    // Just the frame queued after the loss is counted; the three before it were removed from the
    // queue and never reached the decoder.
    ASSERT_TRUE(changed.wait_for(lock, Bounded, [&] { return handled == 1; }));
    EXPECT_EQ(timestamps, (std::vector<uint64_t>{next})) << "frames of the stream that ended were decoded";
}

// The signal goes while a frame is on its way through the decoder (taken from the queue, not yet
// decoded): that frame is of the stream that ended, and neither shows the signal back nor reaches the
// pipe; the next stream's first frame does both.
TEST_F(FrameDecoderTest, AFrameDecodedAfterTheSignalWentDoesNotShowItBack)
{
    FrameSpec frame;
    int taken = 0;
    decoder->setTakenObserver([&](const CapturedFrame&) {
        // Counts on the decoder's thread. The local name hides taken(), so this test reads the
        // batches directly under the lock.
        if (++taken == 2) {
            decoder->setStreamingStatus(MetadataUndecodable);
        }
    });
    startDecoding();
    feed(frame);
    frame = frame.next();
    // The discarded frame is still counted as handled, or this call would wait until its limit.
    feed(frame);
    {
        // The lock is confined to this block, because the next feed() takes the same mutex.
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(statuses, (std::vector<int>{MetadataValid, MetadataUndecodable}))
            << "the frame decoded after the loss showed the signal back";
        EXPECT_EQ(batches.size(), 1u) << "the frame of the stream that ended reached the pipe";
    }
    frame = frame.next();
    feed(frame);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(statuses, (std::vector<int>{MetadataValid, MetadataUndecodable, MetadataValid}));
    EXPECT_EQ(batches.size(), 2u);
}

TEST_F(FrameDecoderTest, TicketsShareTheFrameBytes)
{
    startDecoding();
    auto frame = captured(frameBytes(FrameSpec()));
    // Noted before the frame is handed over. constData() does not detach, so a different address
    // in a ticket would mean that the bytes were copied.
    const char* bytes = frame->video.constData();
    feed(std::move(frame));
    const auto b = taken();
    ASSERT_EQ(b.size(), 1u);
    for (const Ticket& t : b[0].tickets) {
        const auto sdi = t.get<SDITicketSection>();
        ASSERT_TRUE(sdi);
        EXPECT_EQ(sdi->frame.constData(), bytes) << "never copied";
        EXPECT_TRUE(sdi->codec->isOpenForReading());
    }
}

TEST_F(FrameDecoderTest, MotionAndCameraTimeAreReported)
{
    std::vector<std::pair<short, short>> motion;
    QObject::connect(
        decoder.get(), &FrameDecoder::motionDataChanged, decoder.get(),
        [&](short roll, short pitch) { motion.emplace_back(roll, pitch); }, Qt::DirectConnection);
    startDecoding();
    FrameSpec frame;
    frame.motion = true;
    frame.roll = -300;
    frame.pitch = 25;
    feed(frame);
    // Same roll and pitch as the frame before, so this one must not be reported again.
    feed(frame = frame.next());
    frame.pitch = 26;
    feed(frame = frame.next());
    std::lock_guard<std::mutex> lock(mutex);
    // The list has no lock of its own for the decoder's writes; feed() waits for each frame to be
    // handled, so they have happened by now.
    EXPECT_EQ(motion, (std::vector<std::pair<short, short>>{{-300, 25}, {-300, 26}})) << "changes only";
    ASSERT_EQ(timestamps.size(), 3u);
    EXPECT_EQ(timestamps[2], uint64_t(frame.timeUs));
}

TEST_F(FrameDecoderTest, StopReturnsWhileTheLoopWaitsForFrames)
{
    startDecoding();
    // The one queued frame has been handled, so the loop finds the queue empty and waits when the
    // stop comes from the other thread.
    feed(FrameSpec());
    auto stopped = std::async(std::launch::async, [this] { decoder->stop(); });
    EXPECT_EQ(stopped.wait_for(Bounded), std::future_status::ready);
    EXPECT_EQ(decoder->provider()->pipe(), nullptr) << "the provider's output is shut down";
}

TEST_F(FrameDecoderTest, NoSelectedSourcesDropTheFrameQuietly)
{
    select({});
    startDecoding();
    feed(FrameSpec());
    EXPECT_TRUE(taken().empty());
    std::lock_guard<std::mutex> lock(mutex);
    // Without a selected camera not even a status is reported, although the frame itself is good;
    // it is merely counted as handled.
    EXPECT_TRUE(statuses.empty());
}

} // namespace
