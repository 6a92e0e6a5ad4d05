#include "CameraManagerFixture.h"

#include "FakeDeckLinkDriver.h"
#include "FrameDecoder.h"
#include "FrameDeviceFacade.h"
#include "FrameDeviceWorker.h"
#include "FrameSourceControl.h"
#include "LiveFrameTestSupport.h"
#include "LiveSourceTypes.h"
#include "LoopbackPreviewStream.h"
#include "WifiSource.h"

#include <QDateTime>
#include <atomic>
#include <cmath>

namespace {

constexpr int WaitMs = 10000;

// The live sources as the application wires them: the camera manager on the fake wireless LAN with
// its loopback camera, the frame-source control following its connection and broadcasting, and the
// camera's Wi-Fi preview stream from a loopback stream on 127.0.0.1.
class LiveSourcesEndToEnd : public CameraManagerFixture
{
protected:
    static void SetUpTestSuite()
    {
        CameraManagerFixture::SetUpTestSuite();
        registerLiveSourceTypes();
    }

    void TearDown() override
    {
        control.reset();
        installDeckLinkDriver(nullptr);
        CameraManagerFixture::TearDown();
    }

    void makeControl()
    {
        control = std::make_unique<FrameSourceControl>();
        FrameDecoder* decoder = control->worker()->decoder();
        decoder->setHandledObserver([this] { ++handled; });
        decoder->setEnqueueObserver([this](const CapturedFrame& frame) {
            ++queued;
            if (frame.audio.size() == 51200 && frame.video.size() == 5529600) {
                ++withAudio;
            }
        });
    }

    FrameDeviceFacade* awaitActive(FrameSourceDevice::DeviceType type)
    {
        const bool active = QTest::qWaitFor(
            [&] { return control->activeFrameDevice() && control->activeFrameDevice()->type() == type; }, WaitMs);
        return active ? control->activeFrameDevice() : nullptr;
    }

    std::unique_ptr<FrameSourceControl> control;
    std::atomic<int> handled{0};
    std::atomic<int> queued{0};
    std::atomic<int> withAudio{0};
};

TEST_F(LiveSourcesEndToEnd, AConnectedCameraStreamsItsWifiPreviewUntilItStopsBroadcasting)
{
    installDeckLinkDriver(nullptr);
    LoopbackPreviewStream::Script script;
    LiveTest::FrameSpec spec;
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

    makeControl();
    startCamera(20);
    makeManager();
    QObject::connect(
        manager.get(), &CameraManager::connectionStatusChanged, control.get(),
        [c = control.get()](CameraManager::ConnectionState state) { c->deviceConnectionChanged(int(state)); });
    QObject::connect(manager.get(), &CameraManager::broadcastingChanged, control.get(),
                     &FrameSourceControl::broadcastingChanged);
    ASSERT_TRUE(joinSavedCamera());
    answerUntilConnected(20);

    ASSERT_TRUE(QTest::qWaitFor([&] { return control->wifiSourceAvailable(); }, WaitMs));
    ASSERT_EQ(control->devices().size(), 1);
    EXPECT_EQ(control->devices().at(0)->name(), QStringLiteral("Preview Over WiFi"));
    control->activateFirstWifiSource();
    ASSERT_TRUE(awaitActive(FrameSourceDevice::Wifi));
    control->startStreamingActiveDevice();

    // Until the provider's pipe is built by a render thread the decoder takes the frames and
    // drops them; the device waits for its first decoded picture.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handled.load() >= 5; }, WaitMs));
    EXPECT_EQ(control->signalStatus(), FrameSourceDevice::Buffering);
    EXPECT_EQ(stream.connections(), 1);

    emit manager->broadcastingChanged(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->signalStatus() == FrameSourceDevice::NoSignal; }, WaitMs));
    // Kept active in the control, although the selector has let it go.
    EXPECT_TRUE(control->activeDeviceIsWifi());
}

TEST_F(LiveSourcesEndToEnd, AFirstCaptureInputIsActivatedByItselfAndItsFramesReachTheDecoderWithAudio)
{
    auto driver = std::make_shared<FakeDeckLinkDriver>();
    const QByteArray camera = LiveTest::frameBytes(LiveTest::FrameSpec());
    driver->setFrame(std::vector<std::uint8_t>(camera.begin(), camera.end()));
    installDeckLinkDriver(driver);
    makeControl();
    QObject::connect(control.get(), &FrameSourceControl::activeFrameDeviceChanged, control.get(),
                     [c = control.get()](FrameDeviceFacade* facade) {
                         if (facade) {
                             c->startStreamingActiveDevice();
                         }
                     });
    driver->addInput(FakeDeckLinkDriver::InputSpec());
    ASSERT_TRUE(driver->waitForNotifications());
    ASSERT_TRUE(awaitActive(FrameSourceDevice::BlackMagic));
    ASSERT_TRUE(driver->waitForFrames(0, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.load() >= 2; }, WaitMs));
    // Every frame the card delivered came with its 1600 sample frames of eight channels.
    EXPECT_GE(withAudio.load(), 2);
    EXPECT_EQ(withAudio.load(), queued.load());
    control.reset();
    EXPECT_EQ(driver->heldCallbackReferences(), 0);
    EXPECT_EQ(driver->outstandingReferences(), 0);
}

} // namespace
