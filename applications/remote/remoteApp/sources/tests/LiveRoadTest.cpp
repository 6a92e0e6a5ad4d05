#include "FrameDecoder.h"

#include "IspWrapper.h"
#include "LiveFrameTestSupport.h"
#include "LoopbackPreviewStream.h"
#include "OpenClTestSupport.h"
#include "PreviewPipe.h"
#include "SdiProvider.h"
#include "WifiSource.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace LiveTest;

namespace {

// A cold kernel cache makes the device compile the branch's programs first.
constexpr int WaitMs = 240000;

struct DeliveredSet
{
    QList<int> cameras;
    std::vector<InputKind> kinds;
    qint64 pts = 0;
    qint64 timeScale = 0;
    qint64 generation = 0;
    int errors = 0;
};

// Ticks the provider as the Qt Quick render thread does, with an offscreen context current; the
// pipe is made and, at the end, shut down on this thread.
class RenderThread
{
public:
    RenderThread(QOffscreenSurface& surface, FrameDecoder& decoder)
        : worker([this, &surface, &decoder] { run(surface, decoder); })
    {
    }
    ~RenderThread() { finish(); }
    void finish()
    {
        running = false;
        if (worker.joinable()) {
            worker.join();
        }
    }
    std::atomic<bool> contextMade{false};
    std::atomic<bool> contextFailed{false};
    std::atomic<qint64> shownGeneration{-1};

private:
    void run(QOffscreenSurface& surface, FrameDecoder& decoder)
    {
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface)) {
            contextFailed = true;
            return;
        }
        contextMade = true;
        SdiProvider* provider = decoder.provider();
        while (running) {
            provider->prepareFrame();
            const auto shown = provider->activeTickets();
            if (!shown->empty()) {
                shownGeneration = shown->front().ptsGeneration;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        // The decoding loop ends and the provider's pipe goes while the context is current.
        decoder.stop();
        context.doneCurrent();
    }

    std::atomic<bool> running{true};
    std::thread worker;
};

class LiveRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!sharedRecord()) {
            GTEST_SKIP() << "no OpenCL device";
        }
        usePrivateSettings();
        surface.create();
    }
    void TearDown() override
    {
        QSettings().remove(QStringLiteral("camera/previewAddress"));
        QSettings().remove(QStringLiteral("camera/previewPort"));
    }
    QOffscreenSurface surface;
};

TEST_F(LiveRoad, LoopbackFramesReachTheProviderAsWholeSetsInOrder)
{
    constexpr int Frames = 12;
    constexpr int AfterJump = 4;
    LoopbackPreviewStream::Script script;
    FrameSpec spec;
    for (int i = 0; i < Frames + AfterJump; ++i) {
        script.frames.append(frameBytes(spec));
        // The camera's counter jumps after the twelfth frame: a new stream to the decoder.
        spec = spec.next(FrameTimeUs, i == Frames - 1 ? 10 : 1);
    }
    // One frame a piece, a little slower than the camera, so that the decoder's short queue
    // never has to drop one.
    script.pieceLengths = QList<int>();
    for (int i = 0; i < script.frames.size(); ++i) {
        script.pieceLengths.append(WifiSource::FrameBytes);
    }
    script.gapMs = 60;
    LoopbackPreviewStream stream(script);
    ASSERT_TRUE(stream.start(true));
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), stream.port());

    // Without the stitcher; every pool capped to a few small frames, though no fewer than a set
    // of eight cameras and two more, since a set holds its frames until it is whole.
    FrameDecoder decoder(PreviewPipe::FullResolutionClips, 10);
    SdiProvider* provider = decoder.provider();
    // The Wi-Fi branch's output holds two sets of eight, fewer than the provider buffers by
    // default: here one set starts it. Without a player its clock then runs on wall time, and
    // late sets go back to the pool.
    provider->setBufferingReadyThreshold(0.02);
    provider->setPipeSetup([](PreviewPipe& pipe) {
        pipe.setFullSize(64, 64);
        // The provider holds the sets it buffers: the Wi-Fi branch's output keeps its own count.
        pipe.setFrameCap("MovMedPreview", 0);
        static const std::shared_ptr<IspWrapper> wrapper = IspWrapper::create();
        pipe.setIspWrapper(wrapper);
        return true;
    });
    std::mutex mutex;
    std::vector<DeliveredSet> delivered;
    provider->setDeliveryObserver([&](const TextureFrameDispatcherTicketSection::FrameSet& set) {
        DeliveredSet d;
        d.cameras = set.keys();
        for (const auto& frame : set) {
            const Ticket& t = frame->ticket();
            d.kinds.push_back(t.inputKind);
            d.pts = t.pts;
            d.timeScale = t.timeScale;
            d.generation = t.ptsGeneration;
            d.errors += t.errorText.empty() ? 0 : 1;
        }
        std::lock_guard<std::mutex> lock(mutex);
        delivered.push_back(d);
    });
    SelectedSources sources;
    sources.further = {0, 1, 2, 3, 4, 5, 6, 7};
    provider->setSelectedSources(sources);

    QThread decoderThread;
    decoder.moveToThread(&decoderThread);
    decoderThread.start();
    QMetaObject::invokeMethod(&decoder, "startDecoding", Qt::QueuedConnection);
    RenderThread render(surface, decoder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.contextMade || render.contextFailed; }, WaitMs));
    if (render.contextFailed) {
        render.finish();
        decoderThread.quit();
        decoderThread.wait();
        GTEST_SKIP() << "no OpenGL context on this display";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->pipe() != nullptr; }, WaitMs)) << "the pipe is made";

    auto* source = new WifiSource(&decoder);
    source->ref();
    source->setDeviceId(1);
    source->announceDevice();
    auto device = source->devices().front();
    ASSERT_EQ(device->setActive(), FrameSourceDevice::None);
    ASSERT_EQ(device->startStreaming(), FrameSourceDevice::None);
    QObject::connect(&decoder, &FrameDecoder::streamingStatusChanged, device.get(),
                     &FrameSourceDevice::setStreamingStatus);

    auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered.size();
    };
    const bool allArrived = QTest::qWaitFor([&] { return count() >= size_t(Frames + AfterJump); }, WaitMs);
    EXPECT_TRUE(allArrived) << count() << " sets arrived";
    qint64 jumpGeneration = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!delivered.empty()) {
            jumpGeneration = delivered.back().generation;
        }
    }
    // The provider follows the new stream: it shows a set of the new generation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return render.shownGeneration.load() == jumpGeneration; }, WaitMs));
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::Streaming);

    device->stopStreaming();
    render.finish();
    decoderThread.quit();
    decoderThread.wait();
    device.reset();
    source->unref();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(delivered.size(), size_t(Frames + AfterJump));
    for (size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(i);
        const DeliveredSet& d = delivered[i];
        EXPECT_EQ(d.cameras, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(d.kinds, std::vector<InputKind>(8, InputKind::MovPreview)) << "Wi-Fi frames";
        EXPECT_EQ(d.errors, 0);
        EXPECT_EQ(d.timeScale, 3000);
        EXPECT_EQ(d.pts, qint64(i) * 100) << "33.3 ms apart, in order";
        EXPECT_EQ(d.generation, delivered[0].generation + (i < size_t(Frames) ? 0 : 1));
    }
}

} // namespace
