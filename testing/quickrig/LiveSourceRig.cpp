#include "LiveSourceRig.h"

#include "CameraManager.h"
#include "FakeDeckLinkDriver.h"
#include "FrameDecoder.h"
#include "FrameDeviceSelector.h"
#include "FrameDeviceWorker.h"
#include "FrameSourceControl.h"
#include "SilentPeer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QTest>
#include <atomic>

namespace {
constexpr int kWaitMs = 5000;
}

LiveSourceRig::LiveSourceRig(QObject* parent)
    : QObject(parent)
    , previewPort(std::make_unique<SilentPeer>(SilentPeer::AcceptsAndNeverAnswers))
    , deckLink(std::make_shared<FakeDeckLinkDriver>())
{
    // Connections are kept open, silent, until the rig ends.
    previewPort->listenLocal();
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), int(previewPort->port()));
    // The capture driver before the control: its device thread looks for inputs at its start.
    installDeckLinkDriver(deckLink);
    control = std::make_unique<FrameSourceControl>();
}

LiveSourceRig::~LiveSourceRig()
{
    control.reset();
    installDeckLinkDriver(nullptr);
}

QObject* LiveSourceRig::frameSourceControlObject() const
{
    return control.get();
}

int LiveSourceRig::addSdiInput(const QString& name)
{
    FakeDeckLinkDriver::InputSpec spec;
    spec.displayName = name.toStdString();
    const int handle = deckLink->addInput(spec);
    deckLink->waitForNotifications();
    return handle;
}

void LiveSourceRig::removeSdiInput(int handle)
{
    deckLink->removeInput(handle);
    deckLink->waitForNotifications();
}

void LiveSourceRig::listWifiSource(bool listed)
{
    control->deviceConnectionChanged(listed ? CameraManager::Connected : CameraManager::Disconnected);
}

void LiveSourceRig::reportMetadata(bool valid)
{
    control->worker()->decoder()->setStreamingStatus(valid ? MetadataValid : MetadataUndecodable);
}

void LiveSourceRig::reportNewerFormat()
{
    control->worker()->decoder()->setStreamingStatus(CameraBlockInvalid);
}

void LiveSourceRig::reportFrameTime(qint64 msBehind)
{
    const qint64 stampMs = QDateTime::currentMSecsSinceEpoch() - msBehind;
    emit control->worker()->decoder()->timestampChanged(uint64_t(stampMs) * 1000u);
}

void LiveSourceRig::reportSerial(const QString& serial)
{
    control->SDIMetadataChanged(SdiProvider::DeviceSerial, serial);
}

bool LiveSourceRig::awaitDeviceThread()
{
    // Two round trips: the first lets the thread run what was queued, the second lets its answers,
    // queued back to this thread before the second marker, arrive here first.
    for (int trip = 0; trip < 2; ++trip) {
        std::atomic<bool> reached{false};
        QMetaObject::invokeMethod(
            control->worker(), [&reached] { reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&reached] { return reached.load(); }, kWaitMs))
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}
