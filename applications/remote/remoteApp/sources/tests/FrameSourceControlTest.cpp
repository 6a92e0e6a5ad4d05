/*
 * Checks the control object that publishes the frame devices to QML: listing and activating
 * devices, retiring their facades, and reporting errors, frame rate, latency and metadata.
 * Requests go from the control to a worker on the device thread, and the answers come back through
 * the test thread's event loop, so the tests wait for signals or poll the properties of a small
 * QML document. Where no signal is expected they wait a fixed time instead. The timing tests
 * replace the clock and call the control's methods by name, which keeps them independent of real
 * frames.
 */
#include "FrameSourceControl.h"

#include "CapturedLog.h"
#include "FakeDeckLinkDriver.h"
#include "FrameDeviceFacade.h"
#include "FrameDeviceWorker.h"
#include "LiveFrameTestSupport.h"
#include "LiveSourceTypes.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Limit for things that must happen; RoundTripMs is for things that must not, and that time is
// spent in full on each use.
constexpr int WaitMs = 5000;
// Long enough for a request to travel to the device thread and back.
constexpr int RoundTripMs = 200;

// The bindings follow the control's change signals, so reading a property here also tests that the
// signal was emitted. An activeType of -2 means that no device is active.
const char kDocument[] = R"(
import QtQuick 2.5
import XVT 1.0
import FrameDevice 1.0
Item {
    property int streamingValue: FrameSource.Streaming
    property int wifiValue: FrameSource.Wifi
    property int defaultValue: FrameSource.DEFAULT
    property int deviceCount: gFrameSourceControl.frameDevices.length
    property var active: gFrameSourceControl.activeFrameDevice
    property string activeName: active ? active.name : ""
    property int activeType: active ? active.type : -2
    property bool sdiAvailable: gFrameSourceControl.sdiSourceAvailable
    property bool wifiAvailable: gFrameSourceControl.wifiSourceAvailable
}
)";

// The control as the application publishes it, read by a small QML document, over a fake capture
// driver; the device thread and the decoder thread are real.
class FrameSourceControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LiveTest::usePrivateSettings();
        driver = std::make_shared<FakeDeckLinkDriver>();
        installDeckLinkDriver(driver);
        // The types must be registered before the document is created, since its imports and the
        // FrameSource enumerations depend on them.
        registerLiveSourceTypes();
        control = std::make_unique<FrameSourceControl>();
        engine = std::make_unique<QQmlEngine>();
        // Set before the document is created, because its bindings look the control up by this
        // name on their first evaluation.
        engine->rootContext()->setContextProperty(QStringLiteral("gFrameSourceControl"), control.get());
        QQmlComponent component(engine.get());
        component.setData(kDocument, QUrl(QStringLiteral("file:///framesource.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
    }

    void TearDown() override
    {
        // The document's bindings read the control, so the document and its engine are destroyed
        // before it. The driver's count is read last, when the control can no longer hold a
        // callback.
        root.reset();
        engine.reset();
        control.reset();
        installDeckLinkDriver(nullptr);
        EXPECT_EQ(driver->heldCallbackReferences(), 0);
    }

    // A misspelt name gives an invalid QVariant, which toInt() turns into 0 and toString() into an
    // empty string, so a check for such a value would pass wrongly.
    QVariant qml(const char* name) const { return root->property(name); }

    // Returns once the control has listed the input, which may be before the input is active;
    // awaitActive() covers that. A failed ASSERT leaves this helper only, and the calling test
    // goes on.
    void addSdiInput()
    {
        QSignalSpy listed(control.get(), &FrameSourceControl::frameDevicesChanged);
        driver->addInput(FakeDeckLinkDriver::InputSpec());
        ASSERT_TRUE(driver->waitForNotifications());
        ASSERT_TRUE(listed.wait(WaitMs));
    }

    void listWifi()
    {
        QSignalSpy listed(control.get(), &FrameSourceControl::frameDevicesChanged);
        control->deviceConnectionChanged(5);
        // The list may change during the call above or later from the event loop; both are
        // accepted.
        ASSERT_TRUE(listed.count() > 0 || listed.wait(WaitMs));
    }

    // Returns once the device thread has run every request the control queued for it before.
    void awaitDeviceThread()
    {
        // Written on the device thread and read on the test's thread, hence atomic.
        std::atomic<bool> reached{false};
        // The worker as context object makes the lambda run on the worker's thread. Queued events
        // run in the order they were posted, so earlier requests are done by then.
        QMetaObject::invokeMethod(
            control->worker(), [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, WaitMs));
    }

    // Polls the name as QML sees it, which covers the whole way from the device thread to the
    // binding. The name found is printed on failure.
    void awaitActive(const QString& name)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return qml("activeName").toString() == name; }, WaitMs))
            << qml("activeName").toString().toStdString();
    }

    std::shared_ptr<FakeDeckLinkDriver> driver;
    std::unique_ptr<FrameSourceControl> control;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
};

TEST_F(FrameSourceControlTest, QmlReadsTheDeviceEnumerationsThroughTheControlsType)
{
    EXPECT_EQ(qml("streamingValue").toInt(), int(FrameSourceDevice::Streaming));
    EXPECT_EQ(qml("wifiValue").toInt(), int(FrameSourceDevice::Wifi));
    EXPECT_EQ(qml("defaultValue").toInt(), int(FrameSourceControl::DEFAULT));
    EXPECT_EQ(qml("deviceCount").toInt(), 0);
    EXPECT_TRUE(control->sdiDriverInstalled());
}

TEST_F(FrameSourceControlTest, AFirstCaptureInputIsActivatedByItself)
{
    QSignalSpy activated(control.get(), &FrameSourceControl::activeFrameDeviceChanged);
    addSdiInput();
    awaitActive(QStringLiteral("DeckLink Test Input"));
    EXPECT_EQ(qml("activeType").toInt(), int(FrameSourceDevice::BlackMagic));
    EXPECT_EQ(qml("deviceCount").toInt(), 1);
    EXPECT_TRUE(qml("sdiAvailable").toBool());
    EXPECT_TRUE(control->activeDeviceIsSdi());
    // One activation in all: listing the input and making it active must not be announced
    // separately.
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(FrameSourceControlTest, ACaptureInputListedAfterWifiIsNotActivated)
{
    listWifi();
    EXPECT_TRUE(qml("wifiAvailable").toBool());
    QSignalSpy activated(control.get(), &FrameSourceControl::activeFrameDeviceChanged);
    addSdiInput();
    // Gives an unwanted activation time to travel to the device thread and back before its absence
    // is checked.
    QTest::qWait(RoundTripMs);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(qml("deviceCount").toInt(), 2);
    // Depending on how the null pointer reaches the variant, it is either a null variant or one
    // holding a null object pointer.
    EXPECT_TRUE(qml("active").isNull() || !qml("active").value<QObject*>());
}

TEST_F(FrameSourceControlTest, BroadcastingWhileCaptureIsActiveDoesNothing)
{
    addSdiInput();
    awaitActive(QStringLiteral("DeckLink Test Input"));
    listWifi();
    QSignalSpy activated(control.get(), &FrameSourceControl::activeFrameDeviceChanged);
    // Both directions are tried, since neither the start nor the end of broadcasting may take the
    // place of the active capture input.
    control->broadcastingChanged(true);
    control->broadcastingChanged(false);
    QTest::qWait(RoundTripMs);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_TRUE(control->activeDeviceIsSdi());
}

TEST_F(FrameSourceControlTest, AStillRequestEndsWhenTheActiveDeviceChanges)
{
    addSdiInput();
    awaitActive(QStringLiteral("DeckLink Test Input"));
    listWifi();
    control->setStillImageRequested(true);
    // Attached after the request was set, so the single signal counted below is the one that ends
    // it.
    QSignalSpy still(control.get(), &FrameSourceControl::stillImageRequestedChanged);
    control->activateFirstWifiSource();
    awaitActive(QStringLiteral("Preview Over WiFi"));
    EXPECT_FALSE(control->stillImageRequested());
    ASSERT_EQ(still.count(), 1);
    EXPECT_FALSE(still.at(0).at(0).toBool());
    EXPECT_TRUE(control->activeDeviceIsWifi());
}

TEST_F(FrameSourceControlTest, RemovingTheOnlyDeviceClearsBothAvailabilitiesAndRetiresItsFacade)
{
    addSdiInput();
    awaitActive(QStringLiteral("DeckLink Test Input"));
    // The guarded pointer turns null when the facade is destroyed, which is how its retirement is
    // observed further down.
    QPointer<FrameDeviceFacade> facade = control->activeFrameDevice();
    QSignalSpy activated(control.get(), &FrameSourceControl::activeFrameDeviceChanged);
    QSignalSpy sdi(control.get(), &FrameSourceControl::sdiSourceAvailableChanged);
    driver->removeInput(0);
    ASSERT_TRUE(driver->waitForNotifications());
    ASSERT_TRUE(activated.wait(WaitMs));
    // The control announces a null device here, whereas the selector keeps the id of a removed
    // active device.
    EXPECT_EQ(activated.at(0).at(0).value<FrameDeviceFacade*>(), nullptr);
    EXPECT_FALSE(control->sdiSourceAvailable());
    EXPECT_FALSE(control->wifiSourceAvailable());
    EXPECT_EQ(sdi.count(), 1);
    EXPECT_EQ(qml("deviceCount").toInt(), 0);
    // The facade may outlive the signal for a while, so its destruction is waited for, not
    // expected at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return facade.isNull(); }, WaitMs));
    EXPECT_EQ(qml("activeName").toString(), QString());
}

TEST_F(FrameSourceControlTest, ARemovedFacadeStaysActiveAfterAStopUntilTheNextActivation)
{
    addSdiInput();
    awaitActive(QStringLiteral("DeckLink Test Input"));
    listWifi();
    // Guarded, so that a facade retired too early fails the test instead of crashing it.
    QPointer<FrameDeviceFacade> sdiFacade = control->activeFrameDevice();
    ASSERT_FALSE(sdiFacade.isNull());
    control->stopStreamingActiveDevice();
    // The stop before the removal: the other way round the removal ends the streaming device's
    // activation itself.
    awaitDeviceThread();
    QSignalSpy listed(control.get(), &FrameSourceControl::frameDevicesChanged);
    driver->removeInput(0);
    ASSERT_TRUE(driver->waitForNotifications());
    ASSERT_TRUE(listed.wait(WaitMs));
    // Leaves time for a facade wrongly scheduled for deletion to disappear before the pointer is
    // checked.
    QTest::qWait(RoundTripMs);
    ASSERT_FALSE(sdiFacade.isNull());
    EXPECT_EQ(control->activeFrameDevice(), sdiFacade.data());
    control->activateFirstWifiSource();
    awaitActive(QStringLiteral("Preview Over WiFi"));
    // The activation of another device is what releases the old facade, although its input left
    // the list earlier.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sdiFacade.isNull(); }, WaitMs));
}

TEST_F(FrameSourceControlTest, AnActivationErrorNamesTheDeviceAndLeavesNoneActive)
{
    listWifi();
    const int id = control->devices().at(0)->id();
    QSignalSpy errors(control.get(), &FrameSourceControl::frameDeviceError);
    QSignalSpy activated(control.get(), &FrameSourceControl::activeFrameDeviceChanged);
    // Plays the part of the device thread's answer. The call comes from the control's own thread
    // and so runs directly, which allows the signals to be counted without waiting.
    QMetaObject::invokeMethod(control.get(), "activeFrameDeviceSet", Q_ARG(int, id),
                              Q_ARG(FrameSourceDevice::Error, FrameSourceDevice::NoInput));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Failed to activate frame device (Preview Over WiFi)"));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).value<FrameDeviceFacade*>(), nullptr);
}

TEST_F(FrameSourceControlTest, FramesPerSecondComeOncePerSecond)
{
    qint64 now = 0;
    // The control reads the time through this lambda, so assigning to now moves its clock and no
    // real time has to pass.
    control->setClock([&now] { return now; });
    QSignalSpy fps(control.get(), &FrameSourceControl::fpsChanged);
    now = 500;
    QMetaObject::invokeMethod(control.get(), "setFrameCount", Q_ARG(int, 30));
    now = 1000;
    QMetaObject::invokeMethod(control.get(), "setFrameCount", Q_ARG(int, 60));
    ASSERT_EQ(fps.count(), 1);
    // The counts rise from 0 to 30 to 60 within 1000 ms, which gives 60 frames per second. The
    // count at 500 ms must not emit a value, as the second is not over.
    EXPECT_DOUBLE_EQ(fps.at(0).at(0).toDouble(), 60.0);
    // A count that goes down adds nothing.
    now = 1500;
    QMetaObject::invokeMethod(control.get(), "setFrameCount", Q_ARG(int, 10));
    now = 2000;
    QMetaObject::invokeMethod(control.get(), "setFrameCount", Q_ARG(int, 25));
    ASSERT_EQ(fps.count(), 2);
    // The drop from 60 to 10 adds 0 and makes 10 the new base; the step from 10 to 25 adds 15 over
    // the second 1000 ms.
    EXPECT_DOUBLE_EQ(fps.at(1).at(0).toDouble(), 15.0);
}

// The fake clock advances by intervalMs before each further frame count; properties holds the
// latency() expected after each of them.
struct LatencyCase
{
    const char* name;
    int intervalMs;
    std::vector<int> properties;
};

class LatencyTest : public FrameSourceControlTest, public ::testing::WithParamInterface<LatencyCase>
{
};

TEST_P(LatencyTest, SmoothsTheIntervalsBetweenFrameCounts)
{
    qint64 now = 0;
    control->setClock([&now] { return now; });
    QMetaObject::invokeMethod(control.get(), "setFrameCount", Q_ARG(int, 1)); // starts the timer only
    // A single count has no interval to measure yet, so the starting value of 11 is still in
    // place.
    EXPECT_EQ(control->latency(), 11);
    std::vector<int> seen;
    for (std::size_t i = 0; i < GetParam().properties.size(); ++i) {
        now += GetParam().intervalMs;
        // The counts go on from 1 as 2, 3, 4 and so on, so each call reports exactly one new
        // frame.
        QMetaObject::invokeMethod(control.get(), "setFrameCount", Q_ARG(int, int(i) + 2));
        seen.push_back(control->latency());
    }
    EXPECT_EQ(seen, GetParam().properties);
}

// Steady intervals of 33 ms bring the value down from 11 to 2, where it stays. One gap of 2500 ms
// gives 7, close to the 6 after a 33 ms interval, so a long pause must not make the latency jump.
INSTANTIATE_TEST_SUITE_P(Intervals, LatencyTest,
                         ::testing::Values(LatencyCase{"FramesApart", 33, {6, 4, 3, 2, 2}},
                                           LatencyCase{"LongGap", 2500, {7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameSourceControlTest, MetadataKindsNotifyAsTheyShould)
{
    CapturedLog log;
    QSignalSpy kelvin(control.get(), &FrameSourceControl::sceneKelvinChanged);
    QSignalSpy exposure(control.get(), &FrameSourceControl::exposureDenomChanged);
    QSignalSpy serial(control.get(), &FrameSourceControl::deviceSerialChanged);
    // The second round sends the same values again, which separates the kinds that notify on each
    // message from those that notify on a change.
    for (int i = 0; i < 2; ++i) {
        control->SDIMetadataChanged(SdiProvider::SceneColorTemperature, 5600u);
        control->SDIMetadataChanged(SdiProvider::Exposure, 100);
        control->SDIMetadataChanged(SdiProvider::DeviceSerial, QStringLiteral("PC01000042"));
    }
    control->SDIMetadataChanged(SdiProvider::SDIMetadata(1), 7);
    // The colour temperature is signalled both times although it stays at 5600, while exposure and
    // serial number are signalled once.
    EXPECT_EQ(kelvin.count(), 2);
    EXPECT_EQ(control->sceneKelvin(), 5600u);
    EXPECT_EQ(exposure.count(), 1);
    EXPECT_EQ(serial.count(), 1);
    EXPECT_EQ(control->deviceSerial(), QStringLiteral("PC01000042"));
    EXPECT_TRUE(log.contains(QStringLiteral("Unhandled SDI Metadata change: ")));
}

TEST(FrameSourceControlDriver, WithoutADriverTheSdiDriverIsReportedMissing)
{
    LiveTest::usePrivateSettings();
    installDeckLinkDriver(nullptr);
    registerLiveSourceTypes();
    FrameSourceControl control;
    QSignalSpy missing(&control, &FrameSourceControl::sdiDriverInstalledChanged);
    // The driver counts as installed until the device thread reports otherwise, and that report
    // needs the event loop. Code that reads the property right after construction therefore gets
    // true even without a driver.
    EXPECT_TRUE(control.sdiDriverInstalled());
    ASSERT_TRUE(missing.wait(WaitMs));
    EXPECT_FALSE(control.sdiDriverInstalled());
}

} // namespace
