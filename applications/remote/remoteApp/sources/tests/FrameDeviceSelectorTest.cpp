/*
 * Checks how capture inputs and the Wi-Fi source are numbered, activated, stopped and removed,
 * through the selector and through the worker that holds it. The fixture installs a fake capture
 * driver, builds the worker on the test's thread and plugs in two inputs, so a direct call has
 * returned its result or emitted its answer before the next line runs. Arrivals, removals and
 * status changes may still need the event loop, hence the waits on signal spies. Two tables drive
 * the parameterised tests: one for the selector's result and active id, one for the worker's
 * answer signal.
 */
#include "FrameDeviceSelector.h"

#include "BMSource.h"
#include "FakeDeckLinkDriver.h"
#include "FrameDecoder.h"
#include "FrameDeviceWorker.h"
#include "LiveFrameTestSupport.h"
#include "WifiSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Upper limit in milliseconds. A wait ends as soon as its signal arrives, so a larger value slows
// down failing tests only.
constexpr int WaitMs = 5000;

// A worker on the test's thread with two capture inputs on a fake driver (ids 0 and 1), so that
// the selector's and the worker's calls can be made directly.
class DeviceSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LiveTest::usePrivateSettings();
        driver = std::make_shared<FakeDeckLinkDriver>();
        // The driver has to be in place before the worker is built: without one, the worker has
        // the Wi-Fi back end alone and reports an initialisation error.
        installDeckLinkDriver(driver);
        worker = std::make_unique<FrameDeviceWorker>();
        selector = worker->selector();
        for (int i = 0; i < 2; ++i) {
            addInput(i);
        }
    }

    void TearDown() override
    {
        // The worker goes first, so that the counts below show what it failed to release. The
        // fixture's own pointer keeps the driver alive for these checks after it is uninstalled.
        worker.reset();
        installDeckLinkDriver(nullptr);
        EXPECT_EQ(driver->outstandingReferences(), 0);
        EXPECT_EQ(driver->heldCallbackReferences(), 0);
    }

    // Plugs in one more input and checks the id the selector gives it. The return value is the
    // driver's handle, not that id.
    int addInput(int expectedId)
    {
        QSignalSpy arrived(selector, &FrameDeviceSelector::deviceArrived);
        const int handle = driver->addInput(FakeDeckLinkDriver::InputSpec());
        EXPECT_TRUE(driver->waitForNotifications());
        // The arrival may already have been signalled while the notifications were awaited; wait()
        // alone would then look for a second one and time out.
        EXPECT_TRUE(arrived.count() > 0 || arrived.wait(WaitMs));
        // With no arrival the comparison uses -1, which fails the test without indexing an empty
        // spy.
        EXPECT_EQ(arrived.count() ? arrived.at(0).at(0).value<FrameDeviceSelector::FrameSourceDevicePtr>()->id() : -1,
                  expectedId);
        return handle;
    }

    // Searches the devices of each back end in turn. Ids are unique across back ends, so the first
    // match is the right one; an unknown id gives a null pointer.
    FrameDeviceSelector::FrameSourceDevicePtr deviceWithId(int id)
    {
        for (FrameSourceController* controller : selector->backEnds()) {
            for (const auto& device : controller->devices()) {
                if (device->id() == id) {
                    return device;
                }
            }
        }
        return nullptr;
    }

    std::shared_ptr<FakeDeckLinkDriver> driver;
    std::unique_ptr<FrameDeviceWorker> worker;
    // Borrowed from the worker, so it must not be used after worker.reset().
    FrameDeviceSelector* selector = nullptr;
};

TEST(DeviceSelectionDriver, WithoutADriverOneInitErrorArrivesOnceTheEventLoopRuns)
{
    LiveTest::usePrivateSettings();
    installDeckLinkDriver(nullptr);
    FrameDeviceWorker worker;
    QSignalSpy errors(&worker, &FrameDeviceWorker::deviceInitializingError);
    ASSERT_EQ(worker.selector()->backEnds().size(), 1u);
    EXPECT_EQ(worker.selector()->backEnds()[0], worker.selector()->wifiSource());
    // Nothing has been emitted during construction, so a receiver connected right afterwards, like
    // this spy, still gets the error.
    EXPECT_EQ(errors.count(), 0);
    ASSERT_TRUE(errors.wait(WaitMs));
    // Keeps the event loop running a little longer, so that a repeated error would be counted.
    QTest::qWait(50);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<FrameSourceDevice::DeviceType>(), FrameSourceDevice::BlackMagic);
}

TEST_F(DeviceSelectionTest, WithTheDriverNoInitErrorAndIdsAreUniqueAcrossBackEnds)
{
    QSignalSpy errors(worker.get(), &FrameDeviceWorker::deviceInitializingError);
    EXPECT_EQ(selector->backEnds().size(), 2u);
    QSignalSpy arrived(selector, &FrameDeviceSelector::deviceArrived);
    selector->addWifiSource();
    selector->addWifiSource();
    // Adding the Wi-Fi source twice announces it twice but creates one device: both arrivals carry
    // id 2, and the count is 3, two capture inputs plus one Wi-Fi source.
    ASSERT_EQ(arrived.count(), 2);
    EXPECT_EQ(arrived.at(0).at(0).value<FrameDeviceSelector::FrameSourceDevicePtr>()->id(), 2);
    EXPECT_EQ(arrived.at(1).at(0).value<FrameDeviceSelector::FrameSourceDevicePtr>()->id(), 2);
    EXPECT_EQ(selector->deviceCount(), 3);

    QSignalSpy removed(selector, &FrameDeviceSelector::deviceRemoved);
    selector->removeWifiSource();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 2);
    selector->addWifiSource();
    // The Wi-Fi source gets its former id back after removal. The capture input added next
    // therefore becomes 3, the first id after 0, 1 and 2.
    EXPECT_EQ(arrived.last().at(0).value<FrameDeviceSelector::FrameSourceDevicePtr>()->id(), 2);
    addInput(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.count(), 0);
}

// One activation: the device active beforehand, the id requested, the result returned and the id
// active afterwards, with -1 standing for none.
struct Transition
{
    const char* name;
    int activeBefore; // -1: none
    int request;
    FrameSourceDevice::Error result;
    int activeAfter;
};

class SelectorTransitionTest : public DeviceSelectionTest, public ::testing::WithParamInterface<Transition>
{
};

TEST_P(SelectorTransitionTest, ActivationFollowsTheTable)
{
    const Transition& row = GetParam();
    if (row.activeBefore >= 0) {
        ASSERT_EQ(selector->setActiveDevice(row.activeBefore), FrameSourceDevice::None);
    }
    EXPECT_EQ(selector->setActiveDevice(row.request), row.result);
    EXPECT_EQ(selector->activeDeviceId(), row.activeAfter);

    // Only the active device follows the decoder's status.
    worker->decoder()->setStreamingStatus(MetadataValid);
    for (int id : {0, 1}) {
        auto device = deviceWithId(id);
        ASSERT_TRUE(device);
        // In the row ToAnother, device 1 must reach Streaming while device 0 stays at NoSignal; in
        // ToUnknown activeAfter is -1, so both must stay at NoSignal.
        const auto expected = id == row.activeAfter ? FrameSourceDevice::Streaming : FrameSourceDevice::NoSignal;
        if (expected == FrameSourceDevice::Streaming) {
            QSignalSpy status(device.get(), &FrameSourceDevice::signalStatusChanged);
            EXPECT_TRUE(device->signalStatus() == expected || status.wait(WaitMs));
        } else {
            // A status that must not change has no signal to wait for, so a wrong update is given
            // a moment to arrive.
            QTest::qWait(20);
        }
        EXPECT_EQ(device->signalStatus(), expected) << "device " << id;
    }
}

// A failed request does not bring back the previous device: from 0, a request for 99 or -1 returns
// FailedToOpen and leaves -1 active. Asking for -1 when nothing is active counts as a repeat and
// returns AlreadyActive.
INSTANTIATE_TEST_SUITE_P(Table, SelectorTransitionTest,
                         ::testing::Values(Transition{"NoneToKnown", -1, 0, FrameSourceDevice::None, 0},
                                           Transition{"NoneToUnknown", -1, 99, FrameSourceDevice::FailedToOpen, -1},
                                           Transition{"NoneToNone", -1, -1, FrameSourceDevice::AlreadyActive, -1},
                                           Transition{"SameAgain", 0, 0, FrameSourceDevice::AlreadyActive, 0},
                                           Transition{"ToAnother", 0, 1, FrameSourceDevice::None, 1},
                                           Transition{"ToUnknown", 0, 99, FrameSourceDevice::FailedToOpen, -1},
                                           Transition{"ToNone", 0, -1, FrameSourceDevice::FailedToOpen, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSelectionTest, StoppingAnyKnownDeviceLeavesNoneActive)
{
    ASSERT_EQ(selector->setActiveDevice(0), FrameSourceDevice::None);
    // Device 1 is not the active one, yet stopping it clears the activation of device 0. The
    // unknown id 77 below changes nothing.
    selector->stopStreaming(1);
    EXPECT_EQ(selector->activeDeviceId(), -1);
    ASSERT_EQ(selector->setActiveDevice(0), FrameSourceDevice::None);
    selector->stopStreaming(77);
    EXPECT_EQ(selector->activeDeviceId(), 0);
}

TEST_F(DeviceSelectionTest, ARemovedActiveDeviceIsStoppedButKeepsItsId)
{
    ASSERT_EQ(selector->setActiveDevice(0), FrameSourceDevice::None);
    selector->startStreaming(0);
    ASSERT_TRUE(driver->inputState(0).streaming);
    QSignalSpy removed(selector, &FrameDeviceSelector::deviceRemoved);
    driver->removeInput(0);
    ASSERT_TRUE(driver->waitForNotifications());
    ASSERT_TRUE(removed.wait(WaitMs));
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);
    // The active id still reads 0 although one device is left in the list, so an active id does
    // not prove that the device exists.
    EXPECT_EQ(selector->activeDeviceId(), 0);
    EXPECT_EQ(selector->deviceCount(), 1);
}

// One request to the worker. The field err is compared only when emitted is true; in the other
// rows its value has no effect.
struct WorkerRequest
{
    const char* name;
    int activeBefore;
    int request;
    bool emitted;
    FrameSourceDevice::Error err;
};

class WorkerOutcomeTest : public DeviceSelectionTest, public ::testing::WithParamInterface<WorkerRequest>
{
};

TEST_P(WorkerOutcomeTest, AnswersEveryRequestThatIsNotARepeat)
{
    const WorkerRequest& row = GetParam();
    if (row.activeBefore >= 0) {
        ASSERT_EQ(selector->setActiveDevice(row.activeBefore), FrameSourceDevice::None);
    }
    QSignalSpy changed(worker.get(), &FrameDeviceWorker::activeDeviceChanged);
    worker->setActiveDevice(row.request);
    // The worker shares the test's thread, so the signal is counted straight after the call,
    // without running the event loop.
    ASSERT_EQ(changed.count(), row.emitted ? 1 : 0);
    if (row.emitted) {
        EXPECT_EQ(changed.at(0).at(0).toInt(), row.request);
        EXPECT_EQ(changed.at(0).at(1).value<FrameSourceDevice::Error>(), row.err);
    }
}

// The two silent rows ask for what is already active, 0 after 0 and -1 after -1. A failed request
// is still answered, with the requested id and FailedToOpen.
INSTANTIATE_TEST_SUITE_P(Table, WorkerOutcomeTest,
                         ::testing::Values(WorkerRequest{"ActiveAgain", 0, 0, false, FrameSourceDevice::None},
                                           WorkerRequest{"NoneWithNoneActive", -1, -1, false, FrameSourceDevice::None},
                                           WorkerRequest{"NoneWithOneActive", 0, -1, true,
                                                         FrameSourceDevice::FailedToOpen},
                                           WorkerRequest{"Unknown", 0, 99, true, FrameSourceDevice::FailedToOpen},
                                           WorkerRequest{"Known", -1, 1, true, FrameSourceDevice::None},
                                           WorkerRequest{"Another", 0, 1, true, FrameSourceDevice::None}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSelectionTest, AStoppedDeviceIsActivatedAgain)
{
    QSignalSpy changed(worker.get(), &FrameDeviceWorker::activeDeviceChanged);
    worker->setActiveDevice(1);
    worker->setActiveDevice(1);
    EXPECT_EQ(changed.count(), 1);
    worker->stopStreaming(1);
    // The stop cleared the active id, so this request for 1 is no longer a repeat and raises the
    // count from 1 to 2.
    worker->setActiveDevice(1);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(DeviceSelectionTest, DestroyingTheWorkerStopsBothStreamingBackEndsFirst)
{
    QTcpServer camera;
    // No port is given, so the system picks a free one, which is then passed on through the
    // settings.
    ASSERT_TRUE(camera.listen(QHostAddress::LocalHost));
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), int(camera.serverPort()));

    selector->addWifiSource();
    const int wifiId = selector->wifiSource()->deviceId();
    ASSERT_EQ(selector->setActiveDevice(wifiId), FrameSourceDevice::None);
    QSignalSpy joined(&camera, &QTcpServer::newConnection);
    selector->startStreaming(wifiId);
    ASSERT_TRUE(joined.wait(WaitMs));
    QTcpSocket* peer = camera.nextPendingConnection();
    ASSERT_TRUE(peer);

    // The capture input streams on its own, under the back end directly.
    auto* bm = qobject_cast<BMSource*>(selector->backEnds()[0]);
    ASSERT_TRUE(bm);
    // The selector holds one active id, and the Wi-Fi source has it. Going to the back end
    // directly lets both sources stream at once.
    ASSERT_EQ(bm->activate(0), FrameSourceDevice::None);
    ASSERT_EQ(bm->startStreaming(0), FrameSourceDevice::None);
    // Waits until frames really flow, so that the worker is destroyed in the middle of streaming.
    ASSERT_TRUE(driver->waitForFrames(0, 2));

    QElapsedTimer clock;
    clock.start();
    worker.reset();
    // A shutdown that hangs for a while on either streaming source shows up here as elapsed time.
    EXPECT_LT(clock.elapsed(), WaitMs);
    EXPECT_FALSE(driver->inputState(0).streaming);
    EXPECT_EQ(driver->heldCallbackReferences(), 0);
    // The Wi-Fi back end closes its socket on its own thread's next turn.
    QSignalSpy closed(peer, &QTcpSocket::disconnected);
    // The state is checked as well as the signal, because the socket may have disconnected before
    // the spy was attached.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return peer->state() == QAbstractSocket::UnconnectedState || closed.count() > 0; }, WaitMs));
}

} // namespace
