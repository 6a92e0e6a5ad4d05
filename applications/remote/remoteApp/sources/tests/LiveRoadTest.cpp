#include "FrameDecoder.h"

#include "LiveFrameTestSupport.h"
#include "LiveRenderTestSupport.h"
#include "LoopbackPreviewStream.h"
#include "OpenClTestSupport.h"
#include "PreviewPipe.h"
#include "SdiProvider.h"
#include "WifiSource.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace LiveTest;

namespace {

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
    // One frame a piece, a little slower than the camera and never more than two frames ahead of
    // the sets that have arrived, so that neither the decoder's short queue nor the pipe's head has
    // to drop one: with a cold kernel cache the first sets wait for the device's compiler for
    // seconds. The new stream starts once the old one is through, so that the head does not
    // discard the old stream's last frames.
    script.pieceLengths = QList<int>();
    for (int i = 0; i < script.frames.size(); ++i) {
        script.pieceLengths.append(WifiSource::FrameBytes);
    }
    script.gapMs = 60;
    DeliveryRecorder recorder;
    script.mayWritePiece = [&recorder](int piece) {
        const size_t arrived = recorder.count();
        return piece <= int(arrived) + 2 && (piece != Frames || arrived >= size_t(Frames));
    };
    LoopbackPreviewStream stream(script);
    ASSERT_TRUE(stream.start(true));
    previewFromLoopback(stream.port());

    FrameDecoder decoder(PreviewPipe::FullResolutionClips, 10);
    SdiProvider* provider = decoder.provider();
    // The Wi-Fi branch's output holds two sets of eight, far fewer than 0.8 s of sets: the
    // provider stops buffering once it holds both. Without a player its clock then runs on wall
    // time, and late sets go back to the pool.
    useSmallLivePipe(*provider);
    recorder.observe(*provider);
    selectEightCameras(*provider);

    QThread decoderThread;
    decoder.moveToThread(&decoderThread);
    decoderThread.start();
    QMetaObject::invokeMethod(&decoder, "startDecoding", Qt::QueuedConnection);
    RenderThread render(surface, decoder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.contextMade || render.contextFailed; }, RenderWaitMs));
    if (render.contextFailed) {
        render.finish();
        decoderThread.quit();
        decoderThread.wait();
        FAIL() << "no OpenGL context on this display";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->pipe() != nullptr; }, RenderWaitMs)) << "the pipe is made";

    // The stream waits for the sets, so its pauses are the device's compiler, not a lost camera.
    WifiSource::Timing patient;
    patient.silenceFloorMs = RenderWaitMs;
    WifiPreview preview = streamWifiPreview(decoder, patient);
    ASSERT_EQ(preview.error, FrameSourceDevice::None);
    WifiSource* source = preview.source;
    std::shared_ptr<FrameSourceDevice>& device = preview.device;

    const bool allArrived =
        QTest::qWaitFor([&] { return recorder.count() >= size_t(Frames + AfterJump); }, RenderWaitMs);
    EXPECT_TRUE(allArrived) << recorder.count() << " sets arrived";
    EXPECT_FALSE(provider->buffering()) << "the two sets the output holds end the buffering";
    const qint64 jumpGeneration = recorder.count() > 0 ? recorder.sets().back().generation : -1;
    // The provider follows the new stream: it shows a set of the new generation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return render.shownGeneration.load() == jumpGeneration; }, RenderWaitMs));
    EXPECT_EQ(device->signalStatus(), FrameSourceDevice::Streaming);

    device->stopStreaming();
    render.finish();
    decoderThread.quit();
    decoderThread.wait();
    device.reset();
    source->unref();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const std::vector<DeliveredSet> delivered = recorder.sets();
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
