/*
 * Builds the capture-card and Wi-Fi back ends, keeps the devices they announce in a map by id, and
 * lets at most one be active. Arrivals and removals update the map under the mutex and are then
 * passed on as signals. Activation cuts the decoder's connections to the old device, stops it and
 * wires up the new one. The mutex is not recursive, so a method that holds it must not call one
 * that locks it, such as nextDeviceId or deviceOf.
 */
#include "FrameDeviceSelector.h"

#include "BMSource.h"
#include "DriverMissingException.h"
#include "FrameDecoder.h"
#include "FrameDeviceWorker.h"
#include "FrameSourceController.h"
#include "SdiProvider.h"
#include "SourcesLogging.h"
#include "WifiSource.h"

#include <QDebug>
#include <cstdint>
#include <mutex>

// Call this once per raw device and copy the result: a second pointer made from the same device
// would count separately and schedule a second deletion.
FrameDeviceSelector::FrameSourceDevicePtr FrameDeviceSelector::makeDevicePtr(FrameSourceDevice* device)
{
    return FrameSourceDevicePtr(device, [](FrameSourceDevice* d) { d->deleteLater(); });
}

FrameDeviceSelector::FrameDeviceSelector(FrameDeviceWorker* owner, QObject* parent)
    : QObject(parent)
    , worker(owner)
{
    // Queued connections copy their arguments by registered type; without a registration, a signal
    // crossing threads with such an argument would not be delivered.
    qRegisterMetaType<FrameSourceDevice::Error>("FrameSourceDevice::Error");
    qRegisterMetaType<FrameSourceDevice::DeviceType>("FrameSourceDevice::DeviceType");
    qRegisterMetaType<FrameSourceDevice::SignalStatus>("FrameSourceDevice::SignalStatus");
    qRegisterMetaType<FrameSourceDevice::StreamType>("FrameSourceDevice::StreamType");
    qRegisterMetaType<FrameSourceDevicePtr>("FrameDeviceSelector::FrameSourceDevicePtr");
    qRegisterMetaType<uint64_t>("uint64_t");

    // A missing capture driver surfaces as an exception. Its type is kept for reportInitProblems,
    // since nobody is connected to this object yet, and the Wi-Fi back end still comes up.
    try {
        auto* bm = new BMSource(worker, nullptr);
        bm->ref();
        controllers.push_back(bm);
    } catch (const DriverMissingException&) {
        initProblems.push_back(FrameSourceDevice::BlackMagic);
    }
    wifi = new WifiSource(worker, nullptr);
    wifi->ref();
    controllers.push_back(wifi);

    for (FrameSourceController* controller : controllers) {
        connect(controller, &FrameSourceController::deviceArrived, this, &FrameDeviceSelector::addDevice);
        connect(controller, &FrameSourceController::deviceRemoved, this, &FrameDeviceSelector::removeDevice);
    }
}

FrameDeviceSelector::~FrameDeviceSelector()
{
    // The copy lets stopStreaming run after the mutex is released, with the decoder's signals
    // already cut off from the device.
    FrameSourceDevicePtr active;
    {
        std::lock_guard<std::mutex> locker(mutex);
        disconnectActive();
        active = activeDevice;
    }
    if (active) {
        active->stopStreaming();
    }
    for (FrameSourceController* controller : controllers) {
        // Disconnected before the reference goes, so that no late arrival or removal calls into a
        // half-destroyed selector.
        disconnect(controller, nullptr, this, nullptr);
        controller->unref();
    }
    controllers.clear();
    std::lock_guard<std::mutex> locker(mutex);
    deviceMap.clear();
    activeDevice.reset();
}

int FrameDeviceSelector::nextDeviceId()
{
    std::lock_guard<std::mutex> locker(mutex);
    return nextId++;
}

int FrameDeviceSelector::activeDeviceId()
{
    std::lock_guard<std::mutex> locker(mutex);
    return activeDevice ? activeDevice->id() : -1;
}

int FrameDeviceSelector::deviceCount()
{
    std::lock_guard<std::mutex> locker(mutex);
    return deviceMap.size();
}

FrameDeviceSelector::FrameSourceDevicePtr FrameDeviceSelector::deviceOf(int id)
{
    std::lock_guard<std::mutex> locker(mutex);
    return deviceMap.value(id);
}

void FrameDeviceSelector::addDevice(FrameSourceDevicePtr device)
{
    if (!device) {
        return;
    }
    {
        std::lock_guard<std::mutex> locker(mutex);
        deviceMap.insert(device->id(), device);
    }
    // Emitted with the mutex free, because a directly connected slot may call back into a method
    // that locks it.
    emit deviceArrived(device);
}

void FrameDeviceSelector::removeDevice(int id)
{
    FrameSourceDevicePtr device;
    {
        std::lock_guard<std::mutex> locker(mutex);
        // An unknown id gives null, so a repeated removal ends below without a second
        // deviceRemoved.
        device = deviceMap.take(id);
    }
    if (!device) {
        return;
    }
    // The active device stays set: the control asks for a new activation itself.
    device->stopStreaming();
    emit deviceRemoved(id);
}

void FrameDeviceSelector::addWifiSource()
{
    if (!wifi) {
        return;
    }
    // The id is assigned once and kept, so a source removed and added again returns under the same
    // number.
    if (wifi->deviceId() == -1) {
        wifi->setDeviceId(nextDeviceId());
    }
    wifi->announceDevice();
}

void FrameDeviceSelector::removeWifiSource()
{
    if (!wifi) {
        return;
    }
    wifi->stop();
    removeDevice(wifi->deviceId());
}

FrameSourceDevice::Error FrameDeviceSelector::setActiveDevice(int id)
{
    std::lock_guard<std::mutex> locker(mutex);
    const int current = activeDevice ? activeDevice->id() : -1;
    // With nothing active the current id is -1, so asking for -1 then also counts as a repeat.
    if (id == current) {
        qCDebug(lcSources) << "Prevented resetting active device";
        return FrameSourceDevice::AlreadyActive;
    }
    if (activeDevice) {
        qCDebug(lcSources) << "Disabling the currently active frame source";
        disconnectActive();
        activeDevice->stopStreaming();
        activeDevice.reset();
    }
    // Plain deactivation is complete at this point; FailedToOpen only says that no device was
    // opened.
    if (id == -1) {
        return FrameSourceDevice::FailedToOpen;
    }
    FrameSourceDevicePtr device = deviceMap.value(id);
    if (!device) {
        qCDebug(lcSources) << "Deck link device already disconnected";
        return FrameSourceDevice::FailedToOpen;
    }
    qCDebug(lcSources) << "Changing active device";
    // With no device connected, the next status the decoder reports reaches the new one as a change.
    worker->decoder()->setStreamingStatus(MetadataUndecodable);
    activeDevice = device;
    connectActive();
    return activeDevice->setActive();
}

void FrameDeviceSelector::connectActive()
{
    FrameDecoder* decoder = worker->decoder();
    SdiProvider* provider = decoder->provider();
    FrameSourceDevice* device = activeDevice.get();
    // Stored so that disconnectActive breaks these links alone and leaves other connections to the
    // decoder in place. The device is the lambda's context, so the lambda runs in the device's
    // thread and its connection ends with the device.
    activeConnections = {
        connect(decoder, &FrameDecoder::streamingStatusChanged, device, &FrameSourceDevice::setStreamingStatus),
        connect(decoder, &FrameDecoder::timestampChanged, device,
                [device](uint64_t timestamp) { device->setTimestamp(qlonglong(timestamp)); }),
        connect(decoder, &FrameDecoder::badFrameCountChanged, device, &FrameSourceDevice::badFrameCountChanged),
        connect(decoder, &FrameDecoder::badFrameMetadataReceived, device, &FrameSourceDevice::badFrameMetadata),
        connect(decoder, &FrameDecoder::errorCountChanged, device, &FrameSourceDevice::errorCountChanged),
        connect(decoder, &FrameDecoder::motionDataChanged, device, &FrameSourceDevice::motionDataChanged),
    };
    if (provider) {
        activeConnections.push_back(
            connect(provider, &SdiProvider::frameCountChanged, device, &FrameSourceDevice::frameCountChanged));
        activeConnections.push_back(
            connect(provider, &SdiProvider::SDIMedataChanged, device, &FrameSourceDevice::SDIMetadataChanged));
    }
}

void FrameDeviceSelector::disconnectActive()
{
    for (const QMetaObject::Connection& connection : activeConnections) {
        disconnect(connection);
    }
    activeConnections.clear();
}

void FrameDeviceSelector::startStreaming(int id)
{
    FrameSourceDevicePtr device = deviceOf(id);
    if (!device) {
        return;
    }
    const FrameSourceDevice::Error result = device->startStreaming();
    if (result != FrameSourceDevice::None) {
        qCDebug(lcSources) << "Streaming did not start properly " << int(result);
    }
}

void FrameDeviceSelector::stopStreaming(int id)
{
    FrameSourceDevicePtr device = deviceOf(id);
    if (!device) {
        return;
    }
    device->stopStreaming();
    // Locks the mutex itself, which deviceOf has already released. If id is the active device, it
    // gets a second stopStreaming in there, so that call has to bear repetition.
    setActiveDevice(-1);
}

void FrameDeviceSelector::stopAllSources()
{
    for (FrameSourceController* controller : controllers) {
        controller->stop();
    }
}

void FrameDeviceSelector::reportInitProblems()
{
    // The list is not emptied, so a further call reports the same types again.
    for (FrameSourceDevice::DeviceType type : initProblems) {
        emit deviceInitializingError(type);
    }
}
