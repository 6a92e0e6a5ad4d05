/*
 * Keeps the GUI's view of the live frame sources in step with a worker that runs on its own
 * thread. Requests are sent to the worker and its signals bring the answers back, so the active
 * facade changes when an answer arrives, not where the change is requested. Arrivals and removals
 * edit the list of facades, while the active facade's signals feed the counters, the frame rate,
 * the latency estimate and the camera metadata. A facade is kept while it is listed or active;
 * whichever of the two ends last retires it.
 */
#include "FrameSourceControl.h"

#include "CameraManager.h"
#include "FrameDecoder.h"
#include "FrameDeviceFacade.h"
#include "FrameDeviceWorker.h"
#include "SourcesLogging.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// The timer is shared because copying a std::function copies its captures: each copy of the clock
// still reads the same start. Readings count up from about 0.
FrameSourceControl::Clock monotonicClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

FrameSourceControl::FrameSourceControl(QObject* parent)
    : QObject(parent)
    , clock(monotonicClock())
{
    // Queued delivery copies arguments through the meta-type system, which looks types up by their
    // spelled name, so the enum is registered both with and without its scope.
    qRegisterMetaType<SdiProvider::SDIMetadata>("SDIMetadata");
    qRegisterMetaType<SdiProvider::SDIMetadata>("SdiProvider::SDIMetadata");
    qRegisterMetaType<uint64_t>("uint64_t");

    connect(&badFrameTimeout, &QTimer::timeout, this, &FrameSourceControl::badFrameTimer);
    badFrameTimeout.setInterval(BadFrameTimeoutMs);
    badFrameTimeout.setSingleShot(true);

    // Qt refuses to move an object that has a parent to another thread, so the worker gets none
    // and is deleted through the finished connection below.
    m_worker = new FrameDeviceWorker(nullptr);
    m_worker->moveToThread(&deviceThread);
    fpsStart = clock();

    // The worker's signals are connected before its thread starts, so nothing it emits from there
    // is missed. They cross threads and therefore run these slots from this object's event loop.
    connect(m_worker, &FrameDeviceWorker::activeDeviceChanged, this, &FrameSourceControl::activeFrameDeviceSet);
    connect(m_worker, &FrameDeviceWorker::deviceArrived, this, &FrameSourceControl::deviceArrived);
    connect(m_worker, &FrameDeviceWorker::deviceRemoved, this, &FrameSourceControl::deviceRemoved);
    connect(m_worker, &FrameDeviceWorker::deviceInitializingError, this, &FrameSourceControl::deviceInitError);
    // Deferred deletes are still carried out while a thread finishes, so the worker is destroyed
    // on the thread it lives on.
    connect(&deviceThread, &QThread::finished, m_worker, &QObject::deleteLater);

    connect(m_worker->decoder()->provider(), &SdiProvider::hiResImageShownChanged, this,
            &FrameSourceControl::handleHiResImageShown);
    deviceThread.start(QThread::InheritPriority);
}

// Blocks until the worker's thread has ended. A long-running worker call therefore delays
// destruction by as long as it takes to return.
FrameSourceControl::~FrameSourceControl()
{
    deviceThread.quit();
    deviceThread.wait();
    // The worker went with its thread's end; the facades have no other owner.
    releaseActiveFacade();
    // Has to follow releaseActiveFacade, which compares the active facade with this list; with the
    // list already emptied it would call deleteLater on a deleted facade.
    qDeleteAll(deviceList);
    deviceList.clear();
}

void FrameSourceControl::setClock(Clock newClock)
{
    clock = std::move(newClock);
    // Two clocks need not share an origin, so both start points are rebased. With latencyStart at
    // -1 the next frame-count change sets a new start instead of measuring a gap across the two
    // clocks.
    fpsStart = clock();
    latencyStart = -1;
}

QQmlListProperty<FrameDeviceFacade> FrameSourceControl::frameDevices()
{
    // QML gets callbacks rather than a copy of the list. The second argument comes back as
    // list->data, from which the static functions recover this object.
    return QQmlListProperty<FrameDeviceFacade>(this, this, &FrameSourceControl::appendDevice,
                                               &FrameSourceControl::deviceCount, &FrameSourceControl::deviceAt,
                                               &FrameSourceControl::clearDevices);
}

int FrameSourceControl::deviceCount(QQmlListProperty<FrameDeviceFacade>* list)
{
    return static_cast<FrameSourceControl*>(list->data)->deviceList.size();
}

FrameDeviceFacade* FrameSourceControl::deviceAt(QQmlListProperty<FrameDeviceFacade>* list, int index)
{
    const auto& devices = static_cast<FrameSourceControl*>(list->data)->deviceList;
    // An index outside the list gives null, so a stale index held by QML does not reach QList::at,
    // which asserts on it.
    return index >= 0 && index < devices.size() ? devices.at(index) : nullptr;
}

void FrameSourceControl::appendDevice(QQmlListProperty<FrameDeviceFacade>* list, FrameDeviceFacade* facade)
{
    static_cast<FrameSourceControl*>(list->data)->deviceList.append(facade);
}

void FrameSourceControl::clearDevices(QQmlListProperty<FrameDeviceFacade>* list)
{
    static_cast<FrameSourceControl*>(list->data)->deviceList.clear();
}

SorvantaProvider* FrameSourceControl::sorvantaProvider() const
{
    return m_worker->decoder()->provider();
}

FrameSourceDevice::SignalStatus FrameSourceControl::signalStatus() const
{
    return activeFacade ? activeFacade->signalStatus() : FrameSourceDevice::NoSignal;
}

FrameSourceDevice::StreamType FrameSourceControl::streamType() const
{
    return activeFacade ? activeFacade->streamType() : FrameSourceDevice::UnknownStream;
}

// True for BadSignal and UnsupportedSignal as well: frames are arriving then, even if they cannot
// be used.
bool FrameSourceControl::receivingFrames()
{
    const FrameSourceDevice::SignalStatus status = signalStatus();
    return activeFacade && status != FrameSourceDevice::NoSignal && status != FrameSourceDevice::Buffering;
}

bool FrameSourceControl::activeDeviceIsWifi()
{
    return activeFacade && activeFacade->type() == FrameSourceDevice::Wifi;
}

bool FrameSourceControl::activeDeviceIsSdi()
{
    return activeFacade && activeFacade->type() == FrameSourceDevice::BlackMagic;
}

// Tests for the key, not its value: true from the start, and false once deviceInitError has
// recorded a failure for this type.
bool FrameSourceControl::sdiDriverInstalled()
{
    return !initErrors.contains(FrameSourceDevice::BlackMagic);
}

// Searches listed facades only. An active facade whose device has been removed is not found here,
// and an unknown id gives null.
FrameDeviceFacade* FrameSourceControl::facadeOf(int id) const
{
    for (FrameDeviceFacade* facade : deviceList) {
        if (facade->id() == id) {
            return facade;
        }
    }
    return nullptr;
}

void FrameSourceControl::setWifiSourceAvailable(bool available)
{
    if (available != m_wifiSourceAvailable) {
        m_wifiSourceAvailable = available;
        emit wifiSourceAvailableChanged(available);
    }
}

void FrameSourceControl::setSdiSourceAvailable(bool available)
{
    if (available != m_sdiSourceAvailable) {
        m_sdiSourceAvailable = available;
        emit sdiSourceAvailableChanged(available);
    }
}

// Called both when a facade leaves the list and when it stops being active. The first call finds
// it still in use and does nothing; the second deletes it.
void FrameSourceControl::retireIfUnused(FrameDeviceFacade* facade)
{
    if (facade && facade != activeFacade && !deviceList.contains(facade)) {
        // Deletion waits for the event loop, so callers further up the stack can still finish with
        // the facade.
        facade->deleteLater();
    }
}

// Runs for each device the worker announces; a null device is ignored. The availability flag is
// raised before the list changes, so a handler of frameDevicesChanged already sees it.
void FrameSourceControl::deviceArrived(FrameDeviceSelector::FrameSourceDevicePtr device)
{
    if (!device) {
        return;
    }
    qCDebug(lcSources) << "Device arrived (" << device->name() << ")";
    if (device->type() == FrameSourceDevice::Wifi) {
        setWifiSourceAvailable(true);
    } else if (device->type() == FrameSourceDevice::BlackMagic) {
        setSdiSourceAvailable(true);
    }
    // Made without a parent: the list owns it, and retireIfUnused or the destructor deletes it.
    auto* facade = new FrameDeviceFacade(device, nullptr);
    deviceList.append(facade);
    emit frameDevicesChanged();
    // A capture input starts by itself only as the first device; Wi-Fi waits for the user.
    if (device->type() == FrameSourceDevice::BlackMagic && !activeFacade && deviceList.first()->id() == facade->id()) {
        // This is a request, so activeFacade is still null on return. With a Wi-Fi device listed
        // first, a capture input arriving second does not get here.
        setActiveFrameDevice(facade);
    }
}

void FrameSourceControl::deviceRemoved(int id)
{
    bool wifiRemoved = false;
    bool sdiRemoved = false;
    // The loop walks a copy because it removes entries from deviceList. It goes on after a match,
    // so facades that share the id all go.
    const QList<FrameDeviceFacade*> listed = deviceList;
    for (FrameDeviceFacade* facade : listed) {
        if (facade->id() != id) {
            continue;
        }
        deviceList.removeAll(facade);
        emit frameDevicesChanged();
        if (facade == activeFacade) {
            // Released when the worker answers.
            setActiveFrameDevice(nullptr);
        }
        wifiRemoved = wifiRemoved || facade->type() == FrameSourceDevice::Wifi;
        sdiRemoved = sdiRemoved || facade->type() == FrameSourceDevice::BlackMagic;
        qCDebug(lcSources) << "Devices remaining: " << deviceList.size();
        // Reads of the facade are finished by now. If it was the active one it survives this call,
        // and releaseActiveFacade retires it once the worker has answered.
        retireIfUnused(facade);
    }
    // Looks at the list after the removals: with two capture inputs, taking one away keeps SDI
    // available.
    auto remains = [this](FrameSourceDevice::DeviceType type) {
        for (FrameDeviceFacade* facade : deviceList) {
            if (facade->type() == type) {
                return true;
            }
        }
        return false;
    };
    // An empty list clears both flags without looking at what was removed, so neither can stay set
    // with no device behind it.
    if (deviceList.isEmpty()) {
        setWifiSourceAvailable(false);
        setSdiSourceAvailable(false);
        return;
    }
    if (wifiRemoved && !remains(FrameSourceDevice::Wifi)) {
        setWifiSourceAvailable(false);
    }
    if (sdiRemoved && !remains(FrameSourceDevice::BlackMagic)) {
        setSdiSourceAvailable(false);
    }
}

// Posts the request to the worker's thread and returns; activeFrameDeviceSet receives the outcome.
// Null is sent as id -1. The slot is looked up by its name at run time, so renaming it in the
// worker still compiles but breaks this call.
void FrameSourceControl::setActiveFrameDevice(FrameDeviceFacade* frameDev)
{
    QMetaObject::invokeMethod(m_worker, "setActiveDevice", Q_ARG(int, frameDev ? frameDev->id() : -1));
}

// First means first in list order, which for arriving devices is arrival order. Without a device
// of that type the current one stays as it is.
void FrameSourceControl::activateFirstOfType(FrameSourceDevice::DeviceType type)
{
    for (FrameDeviceFacade* facade : deviceList) {
        if (facade->type() == type) {
            setActiveFrameDevice(facade);
            return;
        }
    }
}

void FrameSourceControl::activateFirstWifiSource()
{
    activateFirstOfType(FrameSourceDevice::Wifi);
}

void FrameSourceControl::activateFirstSdiSource()
{
    activateFirstOfType(FrameSourceDevice::BlackMagic);
}

// Detaches the active facade and leaves none active. It emits no activeFrameDeviceChanged;
// activeFrameDeviceSet does that after the new state is in place.
void FrameSourceControl::releaseActiveFacade()
{
    if (!activeFacade) {
        return;
    }
    // A still-image request belongs to the source it was made on, so it is withdrawn from the
    // decoder before another source takes over.
    if (m_stillImageRequested) {
        m_stillImageRequested = false;
        m_worker->decoder()->setStillImageRequested(false);
        emit stillImageRequestedChanged(false);
    }
    // A released facade may stay listed and go on emitting. Left connected, its counts would mix
    // with those of the next active device.
    for (const QMetaObject::Connection& connection : activeConnections) {
        disconnect(connection);
    }
    activeConnections.clear();
    // The member is cleared before the call because retireIfUnused keeps whatever facade is still
    // active.
    FrameDeviceFacade* released = activeFacade;
    activeFacade = nullptr;
    retireIfUnused(released);
}

// Handles the worker's answer to an activation request. Success swaps the facades, an already
// active device keeps the current one, and the other results leave no device active.
void FrameSourceControl::activeFrameDeviceSet(int id, FrameSourceDevice::Error err)
{
    switch (err) {
    case FrameSourceDevice::AlreadyActive:
        qCDebug(lcSources) << "Active frameDeviceSet already set.. " << id;
        break;
    case FrameSourceDevice::None: {
        releaseActiveFacade();
        // Null when the id is not listed, for example when the device was removed while the
        // request was under way; nothing is connected then.
        activeFacade = facadeOf(id);
        if (FrameDeviceFacade* f = activeFacade) {
            activeConnections = {
                connect(f, &FrameDeviceFacade::signalStatusChanged, this, &FrameSourceControl::signalStatusChanged),
                connect(f, &FrameDeviceFacade::streamTypeChanged, this, &FrameSourceControl::streamTypeChanged),
                connect(f, &FrameDeviceFacade::badFrameCountChanged, this, &FrameSourceControl::badFrameCountChanged),
                connect(f, &FrameDeviceFacade::badFrameMetadata, this, &FrameSourceControl::badFrameMetadata),
                connect(f, &FrameDeviceFacade::errorCountChanged, this, &FrameSourceControl::setErrorCount),
                connect(f, &FrameDeviceFacade::motionDataChanged, this, &FrameSourceControl::motionDataChanged),
                connect(f, &FrameDeviceFacade::frameCountChanged, this, &FrameSourceControl::setFrameCount),
                connect(f, &FrameDeviceFacade::SDIMetadataChanged, this, &FrameSourceControl::SDIMetadataChanged),
            };
        }
        break;
    }
    // Ends without frameDeviceError, unlike the failures under default.
    case FrameSourceDevice::FailedToOpen:
        releaseActiveFacade();
        break;
    default: {
        FrameDeviceFacade* failing = facadeOf(id);
        emit frameDeviceError(
            QStringLiteral("Failed to activate frame device (%1)").arg(failing ? failing->name() : QString()));
        releaseActiveFacade();
        break;
    }
    }
    // Reached by each of the cases, AlreadyActive included: the average restarts from its initial
    // value and QML is told even if the facade is the same.
    latencyValue = InitialLatency;
    emit activeFrameDeviceChanged(activeFacade);
}

void FrameSourceControl::deviceConnectionChanged(int connectionType)
{
    FrameDeviceSelector* selector = m_worker->selector();
    // Any value other than Connected counts as disconnected and removes the Wi-Fi source.
    if (connectionType == CameraManager::Connected) {
        selector->addWifiSource();
    } else {
        selector->removeWifiSource();
    }
}

// Acts only while a Wi-Fi device is active, so the camera's broadcast state does not disturb a
// capture input.
void FrameSourceControl::broadcastingChanged(bool broadcasting)
{
    if (!activeDeviceIsWifi()) {
        return;
    }
    if (broadcasting) {
        // Activation is requested before streaming; calls posted to one thread run in the order
        // they were posted.
        activateFirstWifiSource();
        startStreamingActiveDevice();
    } else {
        stopStreamingActiveDevice();
    }
}

void FrameSourceControl::startStreamingActiveDevice()
{
    if (activeFacade) {
        QMetaObject::invokeMethod(m_worker, "startStreaming", Q_ARG(int, activeFacade->id()));
    }
}

void FrameSourceControl::stopStreamingActiveDevice()
{
    if (activeFacade) {
        QMetaObject::invokeMethod(m_worker, "stopStreaming", Q_ARG(int, activeFacade->id()));
    }
}

// Drives the frame rate and latency as well as the count. Both are worked out when the count
// changes, so they keep their last values when frames stop.
void FrameSourceControl::setFrameCount(int frameCount)
{
    if (frameCount == m_frameCount) {
        return;
    }
    const int previous = m_frameCount;
    m_frameCount = frameCount;
    emit frameCountChanged(frameCount);
    // A count that falls, as when a stream starts over, adds nothing: going from 500 to 3 counts
    // as 0 frames, not -497.
    framesSinceFps += std::max(frameCount - previous, 0);

    const qint64 now = clock();
    const qint64 elapsed = now - fpsStart;
    if (elapsed >= 1000) {
        // Frames per second cut down to one decimal: 30 frames in 1001 ms give 299.7, floored to
        // 299, so 29.9. The window is at least 1000 ms, so the divisor cannot be 0.
        const double fps = std::floor(double(framesSinceFps) * 10000.0 / double(elapsed)) / 10.0;
        fpsStart = now;
        framesSinceFps = 0;
        if (fps != m_fps) {
            m_fps = fps;
            emit fpsChanged(fps);
        }
    }
    // What is measured is the gap between two changes of the count; the first change has no
    // predecessor and only sets the start.
    if (latencyStart >= 0) {
        setLatency(now - latencyStart);
    }
    latencyStart = now;
}

// Folds a gap in milliseconds into a running average in whole seconds, where the newest gap weighs
// as much as all earlier ones together.
void FrameSourceControl::setLatency(qlonglong latency)
{
    // Two changes within one millisecond say nothing about the delay and would pull the average
    // towards 0.
    if (latency == 0) {
        return;
    }
    const int seconds = int(std::ceil(double(latency) / 1000.0));
    // Starting from 10, a gap of 1500 ms rounds up to 2 s and gives (2 + 10) / 2 = 6. With steady
    // gaps of up to 1 s the value goes 5, 3, 2, 1 and stays at 1.
    const int value = (seconds + latencyValue) / 2;
    if (value != latencyValue) {
        latencyValue = value;
        emit latencyChanged(latencyValue);
    }
}

void FrameSourceControl::setErrorCount(int errorCount)
{
    if (errorCount != m_errorCount) {
        m_errorCount = errorCount;
        emit errorCountChanged(errorCount);
    }
}

void FrameSourceControl::setDeviceSerial(QString deviceSerial)
{
    if (deviceSerial != m_deviceSerial) {
        m_deviceSerial = deviceSerial;
        emit deviceSerialChanged(deviceSerial);
    }
}

// Stores camera metadata relayed by the active facade. The payload's type depends on dataType; a
// payload that cannot be converted to a number is stored as 0.
void FrameSourceControl::SDIMetadataChanged(SdiProvider::SDIMetadata dataType, QVariant payload)
{
    switch (int(dataType)) {
    case SdiProvider::DeviceSerial:
        setDeviceSerial(payload.toString());
        break;
    // Emitted for every report, even of an equal value, whereas the exposure and the serial number
    // are announced only when they change.
    case SdiProvider::SceneColorTemperature:
        m_sceneKelvin = payload.toUInt();
        emit sceneKelvinChanged(m_sceneKelvin);
        break;
    case SdiProvider::Exposure: {
        const int denom = payload.toInt();
        if (denom != m_exposureDenom) {
            m_exposureDenom = denom;
            emit exposureDenomChanged(denom);
        }
        break;
    }
    case SdiProvider::ColorTemperatureOverride:
        m_colorTemperatureOverride = payload.toInt();
        emit colorTemperatureOverrideChanged(m_colorTemperatureOverride);
        break;
    default:
        qCDebug(lcSources) << "Unhandled SDI Metadata change: " << int(dataType) << " (" << payload << ")";
        break;
    }
}

// Restarts the timer shared with badFrameMetadata, so it fires once bad frames have ceased for
// BadFrameTimeoutMs: with bad frames at 0 s and 4 s it fires at 14 s.
void FrameSourceControl::badFrameCountChanged(int count)
{
    qCDebug(lcSources) << "Bad frame count changed: " << count;
    badFrameTimeout.start();
}

void FrameSourceControl::badFrameMetadata()
{
    qCDebug(lcSources) << "Bad frame metadata received";
    badFrameTimeout.start();
}

void FrameSourceControl::badFrameTimer()
{
    qCDebug(lcSources) << "Bad frame timer";
}

void FrameSourceControl::setStillImageRequested(bool enabled)
{
    if (enabled != m_stillImageRequested) {
        m_stillImageRequested = enabled;
        m_worker->decoder()->setStillImageRequested(enabled);
        emit stillImageRequestedChanged(enabled);
    }
}

void FrameSourceControl::saveImages()
{
    m_worker->decoder()->requestSaveImages();
}

void FrameSourceControl::handleHiResImageShown(bool hiResImageShown)
{
    if (hiResImageShown != m_hiResImageShown) {
        m_hiResImageShown = hiResImageShown;
        emit hiResImageShownChanged(hiResImageShown);
    }
}

// Passes the value to the decoder and leaves the property alone, which follows when
// SDIMetadataChanged reports the override.
void FrameSourceControl::setColorTemperatureOverride(int temperature)
{
    m_worker->decoder()->setColorTemperatureOverride(temperature);
}

void FrameSourceControl::enableMotionData(bool)
{
    // The motion data is relayed whatever the display shows; the switch only concerns the QML side.
}

void FrameSourceControl::deviceInitError(FrameSourceDevice::DeviceType devicetype)
{
    // Entries are added and not taken out, so a recorded failure lasts as long as this object.
    initErrors[int(devicetype)] = true;
    if (devicetype == FrameSourceDevice::BlackMagic) {
        emit sdiDriverInstalledChanged();
    }
}

// Queued explicitly, so the call is posted even when it is made on the worker's own thread.
void FrameSourceControl::invalidateCacheForDevice(QString deviceId)
{
    QMetaObject::invokeMethod(m_worker, "invalidateCacheForDevice", Qt::QueuedConnection, Q_ARG(QString, deviceId));
}
