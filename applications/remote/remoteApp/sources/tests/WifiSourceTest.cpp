#include "WifiSource.h"

#include "FrameDecoder.h"
#include "FrameDeviceWorker.h"
#include "LiveFrameTestSupport.h"
#include "LoopbackLiveStream.h"
#include "LoopbackPreviewStream.h"
#include "PreviewPipe.h"
#include "SdiProvider.h"
#include "SilentPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

using namespace LiveTest;

namespace {

constexpr int WaitMs = 20000;
constexpr int FrameBytes = WifiSource::FrameBytes;
constexpr int MarkOffset = 3000000;

// A camera frame with a valid signature, marked with its index in the middle of the picture.
QByteArray markedFrame(int index)
{
    static const QByteArray base = frameBytes(FrameSpec());
    QByteArray frame = base;
    for (int i = 0; i < 4; ++i) {
        frame[MarkOffset + i] = char((index >> (8 * i)) & 0xff);
    }
    return frame;
}

int markOf(const QByteArray& frame)
{
    int index = 0;
    for (int i = 0; i < 4; ++i) {
        index |= int(uint8_t(frame.at(MarkOffset + i))) << (8 * i);
    }
    return index;
}

// The back end's connections go to the loopback camera's preview port.
void pointAt(quint16 port)
{
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), port);
}

struct Kept
{
    int mark;
    qint64 pts;
    qint64 duration;
    qint64 timeScale;
    int size;
};

// The Wi-Fi back end on the test's thread, fed by a loopback preview stream; the frames it queues
// on a decoder that does not decode are read through the decoder's queue observer.
class WifiSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        usePrivateSettings();
        decoder = std::make_unique<FrameDecoder>();
        decoder->setEnqueueObserver([this](const CapturedFrame& frame) {
            kept.push_back({markOf(frame.video), frame.ticket.pts, frame.ticket.duration, frame.ticket.timeScale,
                            frame.video.size()});
            EXPECT_TRUE(frame.audio.isNull());
            EXPECT_FALSE(frame.discontinuity);
        });
        source = new WifiSource(decoder.get());
        source->ref();
        source->setDeviceId(DeviceId);
        source->announceDevice();
        ASSERT_EQ(source->devices().size(), 1u);
        device = source->devices().front();
        EXPECT_EQ(device->name(), QStringLiteral("Preview Over WiFi"));
        EXPECT_EQ(device->type(), FrameSourceDevice::Wifi);
    }
    void TearDown() override
    {
        device.reset();
        if (source) {
            source->stop();
            source->unref();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        stream.reset();
        QSettings().remove(QStringLiteral("camera/previewPort"));
        QSettings().remove(QStringLiteral("camera/previewAddress"));
    }

    void serve(const LoopbackPreviewStream::Script& script, bool ownThread = true)
    {
        stream = std::make_unique<LoopbackPreviewStream>(script);
        ASSERT_TRUE(stream->start(ownThread));
        pointAt(stream->port());
    }
    void start()
    {
        EXPECT_EQ(device->setActive(), FrameSourceDevice::None);
        EXPECT_EQ(device->startStreaming(), FrameSourceDevice::None);
    }
    bool waitForKept(size_t count)
    {
        return QTest::qWaitFor([&] { return kept.size() >= count; }, WaitMs);
    }
    std::vector<int> marks() const
    {
        std::vector<int> m;
        for (const Kept& k : kept) {
            m.push_back(k.mark);
        }
        return m;
    }

    static constexpr int DeviceId = 7;
    std::unique_ptr<FrameDecoder> decoder;
    QPointer<WifiSource> source;
    FrameDeviceSelector::FrameSourceDevicePtr device;
    std::unique_ptr<LoopbackPreviewStream> stream;
    std::vector<Kept> kept;
};

struct ChunkingCase
{
    const char* name;
    QList<int> pieces;
};

class WifiSourceChunking : public WifiSourceTest, public ::testing::WithParamInterface<ChunkingCase>
{
};

TEST_P(WifiSourceChunking, GathersOneFramePerFrameOfBytes)
{
    LoopbackPreviewStream::Script script;
    script.frames = {markedFrame(0), markedFrame(1), markedFrame(2)};
    script.pieceLengths = GetParam().pieces;
    serve(script);
    start();
    ASSERT_TRUE(waitForKept(3)) << kept.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream->allWritten(); }, WaitMs));
    QTest::qWait(50);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(marks(), (std::vector<int>{0, 1, 2}));
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].pts, qint64(i));
        EXPECT_EQ(kept[i].duration, 100);
        EXPECT_EQ(kept[i].timeScale, 3000);
        EXPECT_EQ(kept[i].size, FrameBytes);
    }
    EXPECT_TRUE(decoder->wifiSourceActive());
}

QList<int> repeated(int length, int count)
{
    QList<int> pieces;
    for (int i = 0; i < count; ++i) {
        pieces.append(length);
    }
    return pieces;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, WifiSourceChunking,
    ::testing::Values(ChunkingCase{"SingleBytes", repeated(1, 200) + QList<int>{FrameBytes - 201, 2}},
                      ChunkingCase{"Blocks64KiB", repeated(65536, 3 * FrameBytes / 65536 + 1)},
                      ChunkingCase{"WholeFrames", repeated(FrameBytes, 3)},
                      ChunkingCase{"TwoFramesAtOnce", {2 * FrameBytes}}),
    [](const ::testing::TestParamInfo<ChunkingCase>& info) { return std::string(info.param.name); });

TEST_F(WifiSourceTest, DropsAFrameWhoseSignatureDiffersInMoreThanThirtyBits)
{
    QByteArray dropped = markedFrame(1);
    flipSignatureBits(dropped, 31);
    QByteArray keptFrame = markedFrame(3);
    flipSignatureBits(keptFrame, 30);
    LoopbackPreviewStream::Script script;
    script.frames = {markedFrame(0), dropped, markedFrame(2), keptFrame};
    serve(script);
    start();
    ASSERT_TRUE(waitForKept(3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream->allWritten(); }, WaitMs));
    QTest::qWait(50);
    EXPECT_EQ(marks(), (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].pts, 1) << "the next frame takes the dropped one's number";
    EXPECT_EQ(kept[2].pts, 2);
}

TEST_F(WifiSourceTest, BytesSentBeforeStreamingWaitInTheSocketAndHoldTheCameraBack)
{
    LoopbackPreviewStream::Script script;
    for (int i = 0; i < 8; ++i) {
        script.frames.append(markedFrame(i));
    }
    serve(script);
    EXPECT_EQ(device->setActive(), FrameSourceDevice::None);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->bytesTaken() >= 2 * qint64(FrameBytes); }, WaitMs));
    // The bounded read buffer fills and TCP stops the camera.
    QTest::qWait(300);
    const qint64 taken = stream->bytesTaken();
    QTest::qWait(200);
    EXPECT_EQ(stream->bytesTaken(), taken) << "nothing more is taken while not streaming";
    EXPECT_GT(stream->bytesHeldBack(), 0);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(device->startStreaming(), FrameSourceDevice::None);
    ASSERT_TRUE(waitForKept(8)) << kept.size();
    EXPECT_EQ(marks(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kept.front().pts, 0);
    EXPECT_EQ(source->connectionAttempts(), 1);
}

TEST_F(WifiSourceTest, ARepeatedOrForeignStartChangesNothing)
{
    LoopbackPreviewStream::Script script;
    script.frames = {markedFrame(0), markedFrame(1), markedFrame(2)};
    // Half frames with gaps, so that the starts below land in the middle of a frame.
    script.pieceLengths = repeated(FrameBytes / 2, 6);
    script.gapMs = 30;
    serve(script);
    start();
    ASSERT_TRUE(waitForKept(1));
    EXPECT_EQ(source->startStreaming(DeviceId), FrameSourceDevice::None);
    EXPECT_EQ(source->startStreaming(DeviceId + 1), FrameSourceDevice::None);
    EXPECT_EQ(source->activate(DeviceId + 1), FrameSourceDevice::None);
    ASSERT_TRUE(waitForKept(3)) << kept.size();
    EXPECT_EQ(marks(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(kept[2].pts, 2);
    EXPECT_EQ(source->connectionAttempts(), 1);
    EXPECT_EQ(stream->connections(), 1);
}

TEST_F(WifiSourceTest, GivesUpAfterThreeReconnectionsInARow)
{
    quint16 port = 0;
    {
        // A port on which nobody listens: every connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    pointAt(port);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->connectionAttempts() >= 4; }, WaitMs));
    QTest::qWait(300);
    EXPECT_EQ(source->connectionAttempts(), 4) << "the first attempt and three reconnections";
    // A new start after a stop tries again.
    source->stop();
    EXPECT_EQ(device->startStreaming(), FrameSourceDevice::None);
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->connectionAttempts() >= 5; }, WaitMs));
}

TEST_F(WifiSourceTest, AConnectionCutMidFrameLosesThatFrameOnly)
{
    LoopbackPreviewStream::Script script;
    script.frames = {markedFrame(0), markedFrame(1)};
    script.cutAfter = FrameBytes + FrameBytes / 2;
    serve(script);
    start();
    ASSERT_TRUE(waitForKept(3)) << kept.size();
    QTest::qWait(50);
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 1})) << "the reconnected stream starts on a frame";
    EXPECT_EQ(kept[2].pts, 2);
    // A reconnection that comes before the camera has seen the cut is turned away once more.
    EXPECT_GE(stream->connections(), 2);
}

TEST_F(WifiSourceTest, StoppingEndsTheConnectionAndAStartOpensANewOne)
{
    LoopbackPreviewStream::Script script;
    script.frames = {markedFrame(0)};
    serve(script);
    start();
    ASSERT_TRUE(waitForKept(1));
    device->stopStreaming();
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::NoSignal);
    EXPECT_EQ(device->startStreaming(), FrameSourceDevice::None);
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::Buffering);
    ASSERT_TRUE(waitForKept(2));
    EXPECT_EQ(kept[1].pts, 0) << "a new start numbers from 0";
    // The camera serves one client at a time: a new connection that comes before it has seen the
    // old one close is turned away once and made again.
    EXPECT_GE(stream->connections(), 2);
}

// Switched off before its queued connect ran (an activation's here; a reconnection's is queued
// the same way), the source leaves the camera alone: a connection made then would stay open with
// nothing streaming.
TEST_F(WifiSourceTest, AStopBeforeTheQueuedConnectRunsMakesNoConnection)
{
    LoopbackPreviewStream::Script script;
    script.frames = {markedFrame(0)};
    serve(script);
    EXPECT_EQ(device->setActive(), FrameSourceDevice::None);
    device->stopStreaming();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(source->connectionAttempts(), 0);
    // Activated again, it connects.
    EXPECT_EQ(device->setActive(), FrameSourceDevice::None);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream->connections() >= 1; }, WaitMs));
    EXPECT_EQ(source->connectionAttempts(), 1);
}

TEST_F(WifiSourceTest, TheLastUnrefDeletesInTheEventLoop)
{
    EXPECT_EQ(source->ref(), 2);
    EXPECT_EQ(source->unref(), 1);
    EXPECT_EQ(source->unref(), 0);
    ASSERT_FALSE(source.isNull()) << "not deleted in place";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(source.isNull());
}

// The Wi-Fi device as the program streams it: the worker on the test's thread, its decoder on its
// own thread with the provider's pipe left unbuilt and all eight cameras shown, so that the device's
// signal follows what the decoder makes of the frames that reach it. The watch's times are short.
class WifiSignalTest : public ::testing::Test
{
protected:
    static constexpr int SilenceFloorMs = 300;

    void SetUp() override
    {
        usePrivateSettings();
        worker = std::make_unique<FrameDeviceWorker>();
        SdiProvider* provider = worker->decoder()->provider();
        provider->setPipeSetup([](PreviewPipe&) { return false; });
        provider->prepareFrame();
        SelectedSources sources;
        sources.further = {0, 1, 2, 3, 4, 5, 6, 7};
        provider->setSelectedSources(sources);
        worker->decoder()->setEnqueueObserver([this](const CapturedFrame&) {
            if (sinceFrame.isValid()) {
                gaps.push_back(sinceFrame.elapsed());
            }
            sinceFrame.start();
            ++queued;
        });
        source = worker->selector()->wifiSource();
        worker->selector()->addWifiSource();
        ASSERT_EQ(source->devices().size(), 1u);
        device = source->devices().front();
    }
    void TearDown() override
    {
        device.reset();
        worker.reset();
        stream.reset();
        QSettings().remove(QStringLiteral("camera/previewPort"));
        QSettings().remove(QStringLiteral("camera/previewAddress"));
    }

    void start(int retryIntervalMs, int silenceFloorMs = SilenceFloorMs)
    {
        WifiSource::Timing timing;
        timing.silenceFloorMs = silenceFloorMs;
        timing.retryIntervalMs = retryIntervalMs;
        source->setTiming(timing);
        worker->setActiveDevice(device->id());
        worker->startStreaming(device->id());
    }
    bool waitForSignal(FrameSourceDevice::SignalStatus wanted)
    {
        return QTest::qWaitFor([&] { return device->signalStatus() == wanted; }, WaitMs);
    }
    // Distinct frames of one camera, each a piece of the stream gapMs after the one before, held until
    // the gate opens.
    void serveFrames(int count, std::function<bool(int piece)> gate, int gapMs = 10)
    {
        LoopbackPreviewStream::Script script;
        FrameSpec spec;
        for (int i = 0; i < count; ++i) {
            script.frames.append(frameBytes(spec));
            script.pieceLengths.append(FrameBytes);
            spec = spec.next();
        }
        script.gapMs = gapMs;
        script.mayWritePiece = std::move(gate);
        stream = std::make_unique<LoopbackPreviewStream>(script);
        ASSERT_TRUE(stream->start(true));
        pointAt(stream->port());
    }

    std::unique_ptr<FrameDeviceWorker> worker;
    WifiSource* source = nullptr;
    FrameDeviceSelector::FrameSourceDevicePtr device;
    std::unique_ptr<LoopbackPreviewStream> stream;
    QElapsedTimer sinceFrame;
    std::vector<qint64> gaps;
    int queued = 0;
};

TEST_F(WifiSignalTest, ASilentStreamShowsNoSignalAndItsNextFramesShowItLiveAgain)
{
    std::atomic<int> open{2};
    serveFrames(6, [&open](int piece) { return piece < open.load(); });
    // No reconnection within the test: the frames come back on the same connection.
    start(60000);
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::Streaming));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued == 2; }, WaitMs));

    ASSERT_TRUE(waitForSignal(FrameSourceDevice::NoSignal)) << "the last picture is no live picture";
    // A few frame times of this fast stream are less than the floor (a timer may fire a little early).
    EXPECT_GE(sinceFrame.elapsed(), SilenceFloorMs * 9 / 10);
    EXPECT_EQ(queued, 2);

    open = 6;
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::Streaming));
    EXPECT_EQ(stream->connections(), 1);
    EXPECT_EQ(source->connectionAttempts(), 1);
}

TEST_F(WifiSignalTest, ACameraThatGoesAwayShowsNoSignalAndIsFoundAgainWhenItComesBack)
{
    LoopbackLiveStream camera(10.0);
    camera.setFrameMaker([](qint64 timeUs, quint32 counter) {
        FrameSpec spec;
        spec.timeUs = timeUs;
        spec.counter = counter;
        return frameBytes(spec);
    });
    ASSERT_TRUE(camera.start());
    pointAt(camera.port());
    start(300);
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::Streaming));

    // The connection closes and the port refuses: the picture is lost with the connection, and the
    // immediate reconnections are spent at once.
    std::vector<int> attemptsAtLoss;
    // Goes before the record it writes.
    QObject lossWatch;
    QObject::connect(device.get(), &FrameSourceDevice::signalStatusChanged, &lossWatch,
                     [this, &attemptsAtLoss](FrameSourceDevice::SignalStatus status) {
                         if (status == FrameSourceDevice::NoSignal) {
                             attemptsAtLoss.push_back(source->connectionAttempts());
                         }
                     });
    camera.stop();
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::NoSignal));
    // Before the first reconnection: each of them waits for a turn of the thread, which a window
    // drawing slowly on it makes long.
    ASSERT_FALSE(attemptsAtLoss.empty());
    EXPECT_EQ(attemptsAtLoss.front(), 1) << "lost only after the reconnections";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return source->connectionAttempts() >= 1 + WifiSource::MaxReconnectAttempts; }, WaitMs));
    const int attempts = source->connectionAttempts();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->connectionAttempts() >= attempts + 2; }, WaitMs))
        << "the back end keeps looking at its slow pace";
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::NoSignal);

    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::Streaming)) << "the stream is shown again by itself";
    EXPECT_GE(camera.framesSent(), 1);
}

TEST_F(WifiSignalTest, AStreamSlowerThanTheFloorIsLostOnlyAfterFiveOfItsOwnFrameTimes)
{
    // Frames 400 ms apart against a floor of 200 ms: the first gap is taken for silence, the later
    // ones are the stream's own pace.
    constexpr int GapMs = 400;
    serveFrames(7, {}, GapMs);
    start(60000, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued >= 3; }, WaitMs));
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::Streaming));
    QSignalSpy changes(device.get(), &FrameSourceDevice::signalStatusChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued == 7; }, WaitMs));
    EXPECT_EQ(changes.count(), 0) << "the device flickered between frames";
    // Five of the gaps the frames came with, however late a busy machine let them come (each gap
    // taken a few milliseconds apart from where the back end takes it).
    ASSERT_FALSE(gaps.empty());
    const auto [fastest, slowest] = std::minmax_element(gaps.begin(), gaps.end());
    constexpr qint64 SlackMs = 5 * 10;
    EXPECT_GE(source->silenceLimitMs(), 5 * *fastest - SlackMs);
    EXPECT_LE(source->silenceLimitMs(), 5 * *slowest + SlackMs);
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::NoSignal)) << "the stream ended";
    EXPECT_GE(sinceFrame.elapsed(), 5 * GapMs * 9 / 10);
}

// A fast stream is given the floor, not a few of its own frame times: a pause of half the floor is
// no loss, and the stream counts as lost no sooner than the floor after its last frame.
TEST_F(WifiSignalTest, AFastStreamIsLostOnlyAfterTheTwoSecondFloor)
{
    constexpr int FloorMs = 2000;
    std::atomic<bool> paused{true};
    serveFrames(
        4, [&paused](int piece) { return piece < 2 || !paused.load(); }, 20);
    std::vector<std::pair<int, qint64>> lost; // frames queued and time since the last, at each loss
    QObject::connect(device.get(), &FrameSourceDevice::signalStatusChanged, device.get(),
                     [this, &lost](FrameSourceDevice::SignalStatus status) {
                         if (status == FrameSourceDevice::NoSignal) {
                             lost.emplace_back(queued, sinceFrame.isValid() ? sinceFrame.elapsed() : -1);
                         }
                     });
    // The program's own floor.
    start(60000, WifiSource::Timing().silenceFloorMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued == 2; }, WaitMs));
    QTest::qWait(FloorMs / 2);
    paused = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued == 4; }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.empty(); }, WaitMs));
    EXPECT_EQ(lost.front().first, 4) << "lost before the stream ended, after " << lost.front().first << " frames";
    // A timer may fire a little early; a busy machine only makes it later.
    EXPECT_GE(lost.front().second, FloorMs * 9 / 10);
}

// A port that takes each connection and ends it before a frame (a camera serving another client, a
// forwarder, a camera rebooting), from the start or only once the slow pace finds it open: the
// immediate reconnections are spent once, then it is tried once a retry interval.
struct ClosingPortCase
{
    const char* name;
    bool reset;     // ended with a reset, else closed in order
    bool opensLate; // refuses until the immediate reconnections are spent
};

class WifiSignalClosingPort : public WifiSignalTest, public ::testing::WithParamInterface<ClosingPortCase>
{
};

TEST_P(WifiSignalClosingPort, IsNotFloodedWithConnections)
{
    constexpr int RetryMs = 300;
    constexpr int WatchedMs = 3000;
    const ClosingPortCase c = GetParam();
    SilentPeer port(SilentPeer::AcceptsAndCloses);
    port.setResets(c.reset);
    ASSERT_TRUE(port.listenLocal());
    const quint16 number = port.port();
    if (c.opensLate) {
        port.close();
    }
    pointAt(number);
    start(RetryMs);
    if (c.opensLate) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return source->connectionAttempts() >= 1 + WifiSource::MaxReconnectAttempts; }, WaitMs));
        ASSERT_TRUE(port.listen(QHostAddress::LocalHost, number));
    }
    QTest::qWait(WatchedMs);
    const int immediate = c.opensLate ? 0 : 1 + WifiSource::MaxReconnectAttempts;
    EXPECT_LE(port.connectionCount(), immediate + WatchedMs / RetryMs + 1);
    EXPECT_GE(port.connectionCount(), immediate + 1) << "still sought at the slow pace";
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::NoSignal);
}

INSTANTIATE_TEST_SUITE_P(Ports, WifiSignalClosingPort,
                         ::testing::Values(ClosingPortCase{"ClosesAtOnce", false, false},
                                           ClosingPortCase{"ResetsAtOnce", true, false},
                                           ClosingPortCase{"OpensOnlyAtTheSlowPace", false, true}),
                         [](const ::testing::TestParamInfo<ClosingPortCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WifiSignalTest, AConnectionThatStaysSilentShowsNoSignalAndIsMadeAgain)
{
    // The first connection never brings a byte, as when the camera's network went away unannounced.
    serveFrames(4, [this](int) { return stream->connections() > 1; });
    start(500);
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::Buffering);
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::NoSignal)) << "no frame ever came";
    ASSERT_TRUE(waitForSignal(FrameSourceDevice::Streaming)) << "the silent connection was dropped for a new one";
    EXPECT_GE(stream->connections(), 2);
}

} // namespace
