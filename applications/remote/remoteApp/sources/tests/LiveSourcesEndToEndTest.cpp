#include "CameraManagerFixture.h"

#include "FakeDeckLinkDriver.h"
#include "FrameDecoder.h"
#include "FrameDeviceFacade.h"
#include "FrameDeviceWorker.h"
#include "FrameSourceControl.h"
#include "LiveFrameTestSupport.h"
#include "LiveRenderTestSupport.h"
#include "LiveSourceTypes.h"
#include "LoopbackPreviewStream.h"
#include "OpenClTestSupport.h"
#include "SdiProvider.h"
#include "WifiSource.h"

#include <QDateTime>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <atomic>
#include <cmath>
#include <vector>

using namespace LiveTest;

namespace {

// The live sources as the application wires them: the camera manager on the fake wireless LAN with
// its loopback camera, the frame-source control following its connection and broadcasting, the
// camera's Wi-Fi preview stream from a loopback stream on 127.0.0.1, and the live provider's pipe
// made and shown on a render thread of the test's own.
class LiveSourcesEndToEnd : public CameraManagerFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The display's GL integration is a plugin, loaded with the first context: here, before the
        // camera manager's fixture narrows the plugin paths to its bearer engine.
        QOffscreenSurface probe;
        probe.create();
        QOpenGLContext context;
        context.create();
        CameraManagerFixture::SetUpTestSuite();
        registerLiveSourceTypes();
    }

    void SetUp() override
    {
        CameraManagerFixture::SetUp();
        if (!sharedRecord()) {
            GTEST_SKIP() << "no OpenCL device";
        }
        surface.create();
    }

    void TearDown() override
    {
        // The render thread stops the decoder and takes the provider's pipe down before the control
        // goes with its threads.
        render.reset();
        control.reset();
        installDeckLinkDriver(nullptr);
        CameraManagerFixture::TearDown();
    }

    // The control with the live provider's pipe made on the render thread; the test fails when there
    // is none, or no GL context for it.
    void makeControlAndPipe()
    {
        control = std::make_unique<FrameSourceControl>();
        FrameDecoder* decoder = control->worker()->decoder();
        decoder->setHandledObserver([this] { ++handled; });
        SdiProvider* provider = decoder->provider();
        useSmallLivePipe(*provider);
        recorder.observe(*provider);
        selectEightCameras(*provider);
        render = std::make_unique<RenderThread>(surface, *decoder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return render->contextMade || render->contextFailed; }, RenderWaitMs));
        ASSERT_FALSE(render->contextFailed) << "no OpenGL context on this display";
        ASSERT_TRUE(QTest::qWaitFor([&] { return provider->pipe() != nullptr; }, RenderWaitMs)) << "the pipe is made";
    }

    SdiProvider* provider() const { return control->worker()->decoder()->provider(); }

    FrameDeviceFacade* awaitActive(FrameSourceDevice::DeviceType type)
    {
        const bool active = QTest::qWaitFor(
            [&] { return control->activeFrameDevice() && control->activeFrameDevice()->type() == type; }, RenderWaitMs);
        return active ? control->activeFrameDevice() : nullptr;
    }

    bool awaitSignal(FrameSourceDevice::SignalStatus status)
    {
        return QTest::qWaitFor([&] { return control->signalStatus() == status; }, RenderWaitMs);
    }

    QOffscreenSurface surface;
    std::unique_ptr<FrameSourceControl> control;
    std::unique_ptr<RenderThread> render;
    DeliveryRecorder recorder;
    std::atomic<int> handled{0};
};

TEST_F(LiveSourcesEndToEnd, AConnectedCameraStreamsItsWifiPreviewToTheProviderUntilItStopsBroadcasting)
{
    installDeckLinkDriver(nullptr);
    makeControlAndPipe();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    LoopbackPreviewStream::Script script;
    LiveTest::FrameSpec spec;
    // The camera's clock is the computer's: a live stream, not a recording played back.
    spec.timeUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    for (int i = 0; i < 30; ++i) {
        script.frames.append(LiveTest::frameBytes(spec));
        spec = spec.next(33333, 1);
    }
    script.gapMs = 33;
    LoopbackPreviewStream stream(script);
    ASSERT_TRUE(stream.start(true));
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), int(stream.port()));

    startCamera(20);
    makeManager();
    QObject::connect(
        manager.get(), &CameraManager::connectionStatusChanged, control.get(),
        [c = control.get()](CameraManager::ConnectionState state) { c->deviceConnectionChanged(int(state)); });
    QObject::connect(manager.get(), &CameraManager::broadcastingChanged, control.get(),
                     &FrameSourceControl::broadcastingChanged);
    ASSERT_TRUE(joinSavedCamera());
    answerUntilConnected(20);

    ASSERT_TRUE(QTest::qWaitFor([&] { return control->wifiSourceAvailable(); }, kCameraWaitMs));
    ASSERT_EQ(control->devices().size(), 1);
    EXPECT_EQ(control->devices().at(0)->name(), QStringLiteral("Preview Over WiFi"));
    control->activateFirstWifiSource();
    ASSERT_TRUE(awaitActive(FrameSourceDevice::Wifi));
    control->startStreamingActiveDevice();

    EXPECT_TRUE(awaitSignal(FrameSourceDevice::Streaming)) << int(control->signalStatus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->streamType() == FrameSourceDevice::LiveStream; }, RenderWaitMs));
    // Model 2 and serial 4711 of the frames' device block, as the camera names itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->deviceSerial() == QStringLiteral("PC01004711"); }, RenderWaitMs))
        << control->deviceSerial().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.count() >= 5; }, RenderWaitMs)) << recorder.count();
    EXPECT_TRUE(QTest::qWaitFor([&] { return render->shownGeneration.load() >= 0; }, RenderWaitMs))
        << "the provider shows a set";
    for (const DeliveredSet& set : recorder.sets()) {
        EXPECT_EQ(set.cameras, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(set.kinds, std::vector<InputKind>(8, InputKind::MovPreview)) << "Wi-Fi frames";
        EXPECT_EQ(set.errors, 0);
    }
    EXPECT_EQ(stream.connections(), 1);

    emit manager->broadcastingChanged(false);
    EXPECT_TRUE(awaitSignal(FrameSourceDevice::NoSignal));
    // Kept active in the control, although the selector has let it go.
    EXPECT_TRUE(control->activeDeviceIsWifi());
}

// Sample frames of the read audio that carry a packet of the fake card at full gain: each of the
// eight channels holds its own sample of the packet, in order.
int cardSampleFramesAtFullGain(const std::vector<float>& samples)
{
    constexpr int Channels = FakeDeckLinkDriver::AudioChannels;
    int matching = 0;
    for (size_t frame = 0; frame + Channels <= samples.size(); frame += Channels) {
        const auto first = std::int64_t(std::llround(double(samples[frame]) * 2147483648.0));
        const std::int64_t packet = first >> 20;
        const std::int64_t offset = first - (packet << 20);
        if (packet < 0 || offset % Channels != 0 || offset >= FakeDeckLinkDriver::SampleFrames * Channels) {
            continue;
        }
        bool all = true;
        for (int c = 0; c < Channels && all; ++c) {
            const float expected = float((packet << 20) + offset + c) / 2147483648.0f;
            all = std::fabs(samples[frame + size_t(c)] - expected) <= std::fabs(expected) * 1e-6f;
        }
        matching += all ? 1 : 0;
    }
    return matching;
}

TEST_F(LiveSourcesEndToEnd, AFirstCaptureInputIsActivatedByItselfAndItsAudioReachesTheProvidersBuffer)
{
    auto driver = std::make_shared<FakeDeckLinkDriver>();
    const QByteArray camera = LiveTest::frameBytes(LiveTest::FrameSpec());
    driver->setFrame(std::vector<std::uint8_t>(camera.begin(), camera.end()));
    installDeckLinkDriver(driver);
    makeControlAndPipe();
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    QObject::connect(control.get(), &FrameSourceControl::activeFrameDeviceChanged, control.get(),
                     [c = control.get()](FrameDeviceFacade* facade) {
                         if (facade) {
                             c->startStreamingActiveDevice();
                         }
                     });
    driver->addInput(FakeDeckLinkDriver::InputSpec());
    ASSERT_TRUE(driver->waitForNotifications());
    ASSERT_TRUE(awaitActive(FrameSourceDevice::BlackMagic));
    EXPECT_TRUE(awaitSignal(FrameSourceDevice::Streaming)) << int(control->signalStatus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->deviceSerial() == QStringLiteral("PC01004711"); }, RenderWaitMs))
        << control->deviceSerial().toStdString();

    // The card repeats one picture: the decoder shows it twice, a new frame and then a repetition,
    // and writes the audio of both into the provider's buffer; later repetitions it leaves out.
    AudioSourceBuffer& audio = provider()->audioBuffer;
    constexpr int PacketSamples = FakeDeckLinkDriver::SampleFrames * FakeDeckLinkDriver::AudioChannels;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return handled.load() >= 3 && audio.usedSamples() >= PacketSamples; }, RenderWaitMs))
        << handled.load() << " frames handled, " << audio.usedSamples() << " samples buffered";
    std::vector<float> samples(size_t(2 * PacketSamples));
    size_t taken = 0;
    for (quint64 n = 1; n > 0 && taken < samples.size();) {
        audio.read(samples.data() + taken, samples.size() - taken, &n, 0);
        taken += size_t(n);
    }
    samples.resize(taken);
    // What the fades at the start and at the second frame's discontinuity leave at full gain.
    EXPECT_GE(cardSampleFramesAtFullGain(samples), 1000) << taken << " samples read";
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.count() >= 1; }, RenderWaitMs)) << "the card's frames are shown";

    render.reset();
    control.reset();
    EXPECT_EQ(driver->heldCallbackReferences(), 0);
    EXPECT_EQ(driver->outstandingReferences(), 0);
}

} // namespace
