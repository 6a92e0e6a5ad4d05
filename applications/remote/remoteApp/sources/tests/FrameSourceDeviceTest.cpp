/*
 * Drives frame-source devices against a controller that records their requests, so no camera or
 * capture card is needed. A table of cases acts on a fresh device and compares the status and
 * stream type signals, in order, with the expected changes. Further tests cover the live/playback
 * boundary, timestamp rounding, forwarding with the device's id, and the controller's device list.
 * The last one checks that a dropped device survives until its deferred deletion is delivered.
 */
#include "FrameSourceDevice.h"
#include "FrameSourceController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A back end that records what its devices ask of it; addDevice and removeDevice opened.
class RecordingController : public FrameSourceController
{
public:
    using FrameSourceController::addDevice;
    using FrameSourceController::removeDevice;

    FrameSourceDevice::Error activate(int id) override
    {
        calls.push_back("activate " + std::to_string(id));
        return FrameSourceDevice::None;
    }
    FrameSourceDevice::Error startStreaming(int id) override
    {
        // A different result from activate's, so the forwarding test can tell which answer came
        // back. The Wi-Fi row of the table expects Buffering in spite of this refusal.
        calls.push_back("start " + std::to_string(id));
        return FrameSourceDevice::NoInput;
    }
    void stopStreaming(int id) override { calls.push_back("stop " + std::to_string(id)); }
    void stop() override {}
    // A bare count: reaching zero deletes nothing, so the controller can live on a test's stack.
    int ref() override { return ++count; }
    int unref() override { return --count; }

    std::vector<std::string> calls;
    int count = 0;
};

// One row of the table. An empty list means that no such signal may be emitted.
struct DeviceCase
{
    // Becomes part of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char* name;
    FrameSourceDevice::DeviceType type;
    std::function<void(FrameSourceDevice&)> act;
    // The signal statuses and stream types emitted, in order.
    std::vector<FrameSourceDevice::SignalStatus> statuses;
    std::vector<FrameSourceDevice::StreamType> streamTypes;
};

// A timestamp in microseconds that lies ms behind the clock. The added 456 is a part below one
// millisecond: with the clock at 1700000000000 and ms 10 it gives 1699999999990456, which is
// 1699999999990 in whole milliseconds.
qlonglong microsecondsBehind(qint64 ms)
{
    return (QDateTime::currentMSecsSinceEpoch() - ms) * 1000 + 456;
}

std::vector<DeviceCase> deviceCases()
{
    using D = FrameSourceDevice;
    // The rows read the clock inside their lambdas, when the row runs. The table is built before
    // the tests start, so a time taken here would already have aged.
    return {
        {"WifiStartBuffers", D::Wifi, [](D& d) { d.startStreaming(); }, {D::Buffering}, {}},
        {"CaptureStartStaysWithoutSignal", D::BlackMagic, [](D& d) { d.startStreaming(); }, {}, {}},
        {"StatusOneTwiceEmitsOnce",
         D::Wifi,
         [](D& d) {
             d.setStreamingStatus(MetadataValid);
             d.setStreamingStatus(MetadataValid);
         },
         {D::Streaming},
         {}},
        {"UnknownStatusIgnored", D::Wifi, [](D& d) { d.setStreamingStatus(StreamingStatus(7)); }, {}, {}},
        {"FailedCameraBlockUnsupported",
         D::BlackMagic,
         [](D& d) {
             // A bad camera block still reports a signal, though an unsupported one; undecodable
             // metadata falls back to NoSignal.
             d.setStreamingStatus(CameraBlockInvalid);
             d.setStreamingStatus(MetadataUndecodable);
         },
         {D::UnsupportedSignal, D::NoSignal},
         {}},
        {"StopAfterStreamingResets",
         D::Wifi,
         [](D& d) {
             d.startStreaming();
             d.setStreamingStatus(MetadataValid);
             d.setTimestamp(microsecondsBehind(0));
             // Stopping resets both properties, and each reset is signalled: NoSignal and
             // UnknownStream end the two lists.
             d.stopStreaming();
         },
         {D::Buffering, D::Streaming, D::NoSignal},
         {D::LiveStream, D::UnknownStream}},
        {"JustOverTwoMinutesBehindIsPlayback",
         D::Wifi,
         [](D& d) { d.setTimestamp(microsecondsBehind(120001)); },
         {},
         {D::PlaybackStream}},
        {"PlaybackBackToLive",
         D::Wifi,
         [](D& d) {
             // 500 seconds behind is past the limit of 120, so the second, nearly current time has
             // to switch the type back.
             d.setTimestamp(microsecondsBehind(500000));
             d.setTimestamp(microsecondsBehind(10));
         },
         {},
         {D::PlaybackStream, D::LiveStream}},
    };
}

class FrameSourceDeviceTable : public ::testing::TestWithParam<DeviceCase>
{
};

TEST_P(FrameSourceDeviceTable, EmitsOnlyChanges)
{
    const DeviceCase& c = GetParam();
    RecordingController controller;
    FrameSourceDevice device(3, QStringLiteral("dev"), c.type, &controller);
    QSignalSpy statuses(&device, &FrameSourceDevice::signalStatusChanged);
    QSignalSpy types(&device, &FrameSourceDevice::streamTypeChanged);
    c.act(device);
    // Asserted, not just expected, since the loop indexes the expected list by the spy's size.
    ASSERT_EQ(statuses.size(), int(c.statuses.size()));
    for (int i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses.at(i).at(0).value<FrameSourceDevice::SignalStatus>(), c.statuses[std::size_t(i)]) << i;
    }
    ASSERT_EQ(types.size(), int(c.streamTypes.size()));
    for (int i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types.at(i).at(0).value<FrameSourceDevice::StreamType>(), c.streamTypes[std::size_t(i)]) << i;
    }
    // Without any emission the device must still have its initial NoSignal.
    EXPECT_EQ(device.signalStatus(), c.statuses.empty() ? FrameSourceDevice::NoSignal : c.statuses.back());
    EXPECT_EQ(device.receivingFrames(), device.signalStatus() != FrameSourceDevice::NoSignal &&
                                            device.signalStatus() != FrameSourceDevice::Buffering);
}

INSTANTIATE_TEST_SUITE_P(Devices, FrameSourceDeviceTable, ::testing::ValuesIn(deviceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The row with 120001 ms needs no such retries, because a clock tick only moves it further past
// the limit.
TEST(FrameSourceDevice, ExactlyTwoMinutesBehindStaysLive)
{
    RecordingController controller;
    // The clock may tick between taking the time and the device's own look; only a look within
    // the same millisecond shows the boundary, so try until one does.
    bool sameMillisecond = false;
    for (int attempt = 0; attempt < 1000 && !sameMillisecond; ++attempt) {
        // A new device for each attempt, so a playback type from a missed attempt cannot carry
        // over.
        FrameSourceDevice device(1, QStringLiteral("dev"), FrameSourceDevice::Wifi, &controller);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        device.setTimestamp((before - 120000) * 1000);
        if (QDateTime::currentMSecsSinceEpoch() == before) {
            sameMillisecond = true;
            EXPECT_EQ(device.streamType(), FrameSourceDevice::LiveStream);
        }
    }
    // Without this the test would pass when no attempt had checked the boundary.
    EXPECT_TRUE(sameMillisecond);
}

TEST(FrameSourceDevice, TimestampKeepsMillisecondsAndIgnoresRepeats)
{
    RecordingController controller;
    FrameSourceDevice device(1, QStringLiteral("dev"), FrameSourceDevice::Wifi, &controller);
    QSignalSpy stamps(&device, &FrameSourceDevice::timestampChanged);
    QSignalSpy types(&device, &FrameSourceDevice::streamTypeChanged);
    device.setTimestamp(1700000000123456LL);
    device.setTimestamp(1700000000123456LL);
    // Differs from the earlier stamps only below the millisecond: both give 1700000000123, so no
    // second signal is due.
    device.setTimestamp(1700000000123999LL);
    ASSERT_EQ(stamps.size(), 1);
    EXPECT_EQ(stamps.at(0).at(0).toLongLong(), 1700000000123LL);
    EXPECT_EQ(device.timestamp(), 1700000000123LL);
    EXPECT_EQ(types.size(), 1);
}

TEST(FrameSourceDevice, ForwardsToItsControllerWithItsId)
{
    RecordingController controller;
    FrameSourceDevice device(7, QStringLiteral("dev"), FrameSourceDevice::BlackMagic, &controller);
    EXPECT_EQ(device.setActive(), FrameSourceDevice::None);
    EXPECT_EQ(device.startStreaming(), FrameSourceDevice::NoInput);
    device.stopStreaming();
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"activate 7", "start 7", "stop 7"}));
}

TEST(FrameSourceController, KeepsDuplicateIdsAndRemovesTheFirstOnly)
{
    RecordingController controller;
    QSignalSpy arrived(&controller, &FrameSourceController::deviceArrived);
    QSignalSpy removed(&controller, &FrameSourceController::deviceRemoved);
    controller.addDevice(4, QStringLiteral("first"), FrameSourceDevice::BlackMagic);
    controller.addDevice(4, QStringLiteral("second"), FrameSourceDevice::Wifi);
    ASSERT_EQ(arrived.size(), 2);
    ASSERT_EQ(controller.devices().size(), 2u);
    const auto announced = arrived.at(1).at(0).value<FrameDeviceSelector::FrameSourceDevicePtr>();
    EXPECT_EQ(announced, controller.devices()[1]);
    EXPECT_EQ(announced->controller(), &controller);

    // An unknown id is ignored without a signal.
    controller.removeDevice(9);
    EXPECT_EQ(removed.size(), 0);
    controller.removeDevice(4);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 4);
    ASSERT_EQ(controller.devices().size(), 1u);
    EXPECT_EQ(controller.devices()[0]->name(), QStringLiteral("second"));
}

TEST(FrameSourceController, LastReferenceDeletesTheDeviceInTheEventLoop)
{
    RecordingController controller;
    QSignalSpy arrived(&controller, &FrameSourceController::deviceArrived);
    controller.addDevice(1, QStringLiteral("dev"), FrameSourceDevice::Wifi);
    // Watches the device without owning it, and turns null once the object is destroyed.
    QPointer<FrameSourceDevice> device = controller.devices()[0].get();
    // The spy's recorded arguments hold a shared pointer to the device, which would keep it alive
    // past the removal.
    arrived.clear();
    controller.removeDevice(1);
    ASSERT_TRUE(device);
    // No event loop runs here, so the pending deletion must be delivered by hand; the null
    // receiver means every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(device);
}

} // namespace
