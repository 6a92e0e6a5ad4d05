/*
 * Tracks capture devices through driver callbacks and runs one of them at a time. An arrival takes
 * a reference on the device, gives it an id and stores it in deviceMap; activate picks an entry by
 * that id, and startStreaming opens its input with the one BMCapture as callback. Frames then go
 * from the driver through that capture to the decoder without passing through here. activate has
 * to come before startStreaming. stop ends the notifications and gives the references back, and
 * the object deletes itself once its own count reaches 0.
 */
#include "BMSource.h"

#include "BMCapture.h"
#include "DriverMissingException.h"
#include "FrameDecoder.h"
#include "FrameDeviceSelector.h"
#include "FrameDeviceWorker.h"
#include "SdiProvider.h"
#include "SourcesLogging.h"

#include <QDebug>
#include <QMetaObject>
#include <mutex>

namespace {

// A failed query yields a null QString, so a device whose name cannot be read is still announced
// and logged.
QString deckLinkName(IDeckLink* device, bool model)
{
    DeckLinkString name;
    const HRESULT result = model ? device->GetModelName(&name) : device->GetDisplayName(&name);
    return result == S_OK ? QString::fromStdString(name) : QString();
}

} // namespace

// The lambda keeps the raw worker pointer and asks for its selector whenever an id is needed, so
// the worker has to outlive the device notifications.
BMSource::BMSource(FrameDeviceWorker* worker, QObject* parent)
    : BMSource(
          worker->decoder(), [worker] { return worker->selector()->nextDeviceId(); }, parent)
{
}

BMSource::BMSource(FrameDecoder* frameDecoder, IdSource nextDeviceId, QObject* parent)
    : FrameSourceController(parent)
    , decoder(frameDecoder)
    , nextId(std::move(nextDeviceId))
{
    void* object = nullptr;
    // Any failure here ends as the exception, before the capture is made. The destructor does not
    // run for a constructor that throws, so nothing may be acquired ahead of this check.
    if (CoCreateInstance(CLSID_CDeckLinkDiscovery, nullptr, CLSCTX_ALL, IID_IDeckLinkDiscovery, &object) != S_OK ||
        !object) {
        throw DriverMissingException("No driver found");
    }
    discovery = static_cast<IDeckLinkDiscovery*>(object);
    capture = new BMCapture(decoder);
    // A BMCapture starts with a count of 0; this makes it 1, the reference that the destructor or
    // shutDownOnce gives back.
    const ULONG captureRefs = capture->AddRef();
    // Installed last: arrivals may come in on the driver's thread from here on, and they use the
    // id source and the map.
    discovery->InstallDeviceNotifications(this);
    qCDebug(lcSources) << "BMSource created with capture refcount: " << captureRefs;
}

BMSource::~BMSource()
{
    if (discovery) {
        discovery->UninstallDeviceNotifications();
        discovery->Release();
        discovery = nullptr;
    }
    std::lock_guard<std::mutex> locker(deviceMutex);
    closeInputLocked();
    setActiveDeviceLocked(nullptr);
    // shutDownOnce releases the map's references but leaves the entries in the map, so after a
    // stop a second release here would take the devices' counts one too low.
    if (!shutDown) {
        for (const DeviceEntry& entry : deviceMap) {
            entry.device->Release();
        }
    }
    deviceMap.clear();
    if (capture) {
        capture->Release();
        capture = nullptr;
    }
}

// Compares pointers, not ids: a device that was removed is gone from the map while activeDevice
// still holds it, and this then gives -1.
int BMSource::activeDeviceIdLocked() const
{
    if (!activeDevice) {
        return -1;
    }
    for (const DeviceEntry& entry : deviceMap) {
        if (entry.device == activeDevice) {
            return entry.id;
        }
    }
    return -1;
}

std::vector<BMSource::DeviceEntry> BMSource::snapshot()
{
    // A deep copy: an implicitly shared map would be detached outside the lock.
    std::lock_guard<std::mutex> locker(deviceMutex);
    std::vector<DeviceEntry> entries;
    if (!shutDown) {
        for (const DeviceEntry& entry : qAsConst(deviceMap)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

int BMSource::activeDeviceId()
{
    std::lock_guard<std::mutex> locker(deviceMutex);
    return activeDeviceIdLocked();
}

int BMSource::knownDeviceCount()
{
    std::lock_guard<std::mutex> locker(deviceMutex);
    return deviceMap.size();
}

// Leaves the input open with its callback set; closeInputLocked is the one that gives both up.
void BMSource::stopInputLocked()
{
    if (input) {
        input->StopStreams();
    }
}

void BMSource::closeInputLocked()
{
    if (input) {
        input->StopStreams();
        // The driver lets go of the capture with the callback.
        input->SetCallback(nullptr);
        input->Release();
        input = nullptr;
    }
}

void BMSource::setActiveDeviceLocked(IDeckLink* device)
{
    // Taking the new reference before dropping the old one keeps the device alive when both are
    // the same object.
    if (device) {
        device->AddRef();
    }
    if (activeDevice) {
        activeDevice->Release();
    }
    activeDevice = device;
}

FrameSourceDevice::Error BMSource::activate(int id)
{
    std::lock_guard<std::mutex> locker(deviceMutex);
    // An unknown id is no error at this point and leaves the active device as it was;
    // startStreaming with that id then answers NoInput.
    if (shutDown || !deviceMap.contains(id)) {
        return FrameSourceDevice::None;
    }
    decoder->setWifiSourceActive(false);
    if (activeDevice) {
        qCDebug(lcSources) << "Disabling the currently active iDeckLink";
        // The input is stopped here directly: stopStreaming would take the mutex held now.
        closeInputLocked();
        setActiveDeviceLocked(nullptr);
    }
    qCDebug(lcSources) << "Changing active deck link device";
    setActiveDeviceLocked(deviceMap.value(id).device);
    return FrameSourceDevice::None;
}

FrameSourceDevice::Error BMSource::startStreaming(int id)
{
    std::lock_guard<std::mutex> locker(deviceMutex);
    // activeDeviceIdLocked gives -1 when nothing is active, so without the test for negative ids a
    // call with -1 would match and go on to use a null activeDevice.
    if (shutDown || id < 0 || id != activeDeviceIdLocked()) {
        return FrameSourceDevice::NoInput;
    }
    // A restart after a stop opens the input afresh.
    closeInputLocked();
    void* object = nullptr;
    if (activeDevice->QueryInterface(IID_IDeckLinkInput, &object) != S_OK || !object) {
        // Later starts answer NoInput until activate chooses a device again. The failures further
        // down keep the active device and the opened input, which the next start closes before it
        // tries again.
        setActiveDeviceLocked(nullptr);
        return FrameSourceDevice::NoInput;
    }
    input = static_cast<IDeckLinkInput*>(object);

    IDeckLinkDisplayModeIterator* modes = nullptr;
    if (input->GetDisplayModeIterator(&modes) != S_OK || !modes) {
        return FrameSourceDevice::NoInput;
    }
    bool found = false;
    IDeckLinkDisplayMode* mode = nullptr;
    while (!found && modes->Next(&mode) == S_OK && mode) {
        found = mode->GetDisplayMode() == bmdModeHD1080p30;
        // Each mode handed out by the iterator carries a reference, which is given back whether or
        // not it is the one sought.
        mode->Release();
        mode = nullptr;
    }
    modes->Release();
    if (!found) {
        return FrameSourceDevice::NoDisplayMode;
    }

    // Has to precede StartStreams, so that the first frame delivered is already treated as the
    // start of a new stream.
    capture->restart();
    // The provider's audio buffer decides the channel count, so that the samples match its layout;
    // with no provider or a count of 0 the card is opened with the eight default channels.
    const int channels = decoder->provider() ? decoder->provider()->audioBuffer.channelCount() : 0;
    if (input->SetCallback(capture) != S_OK ||
        input->EnableVideoInput(bmdModeHD1080p30, bmdFormat10BitYUV, bmdVideoInputFlagDefault) != S_OK ||
        input->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType32bitInteger,
                                std::uint32_t(channels > 0 ? channels : BMCapture::AudioChannels)) != S_OK) {
        return FrameSourceDevice::NoInput;
    }
    input->FlushStreams();
    if (input->StartStreams() != S_OK) {
        return FrameSourceDevice::NoInput;
    }
    return FrameSourceDevice::None;
}

// An id of -1 matches the first entry, whichever it is. With no entries, or after the shut-down,
// nothing is done.
void BMSource::stopStreaming(int id)
{
    for (const DeviceEntry& entry : snapshot()) {
        if (id == -1 || entry.id == id) {
            std::lock_guard<std::mutex> locker(deviceMutex);
            stopInputLocked();
            return;
        }
    }
}

void BMSource::stop()
{
    // Uninstalling drops the driver's reference, which must not delete the back end midway.
    ref();
    shutDownOnce();
    // If the driver holds the only reference, the count runs 1, 2 with ref, 1 after uninstalling
    // and 0 here, where the object is deleted. No member may be touched after this call.
    unref();
}

void BMSource::shutDownOnce()
{
    stopStreaming(-1);
    // Outside the device mutex: the notification thread may be waiting for it inside a callback,
    // and uninstalling waits for that callback.
    IDeckLinkDiscovery* ending = nullptr;
    {
        std::lock_guard<std::mutex> locker(deviceMutex);
        // The flag is tested and set under one lock, so of two callers only the first goes on to
        // release anything.
        if (shutDown) {
            return;
        }
        shutDown = true;
        ending = discovery;
        discovery = nullptr;
    }
    if (ending) {
        ending->UninstallDeviceNotifications();
        ending->Release();
    }
    std::lock_guard<std::mutex> locker(deviceMutex);
    closeInputLocked();
    setActiveDeviceLocked(nullptr);
    for (const DeviceEntry& entry : deviceMap) {
        entry.device->Release();
    }
    if (capture) {
        // Release returns the count that remains; above 0 the capture lives on until its other
        // holders let go.
        if (capture->Release() > 0) {
            qCDebug(lcSources) << "Releasing capture but have still ref";
        }
        capture = nullptr;
    }
}

int BMSource::ref()
{
    std::lock_guard<std::mutex> locker(refMutex);
    return ++refCount;
}

int BMSource::unref()
{
    // The count is kept in a local and the lock ends before the delete, because refMutex is itself
    // destroyed with the object and the return value is still needed afterwards.
    int count;
    {
        std::lock_guard<std::mutex> locker(refMutex);
        count = --refCount;
    }
    if (count == 0) {
        delete this;
    }
    return count;
}

HRESULT BMSource::QueryInterface(REFIID /*iid*/, void** object)
{
    if (object) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG BMSource::AddRef()
{
    return ULONG(ref());
}

ULONG BMSource::Release()
{
    return ULONG(unref());
}

HRESULT BMSource::DeckLinkDeviceArrived(IDeckLink* device)
{
    if (!device) {
        return S_OK;
    }
    {
        std::lock_guard<std::mutex> locker(deviceMutex);
        if (shutDown) {
            return S_OK;
        }
    }
    const QString name = deckLinkName(device, false);
    qCDebug(lcSources) << "Device link arrived: " << name;
    // The reference the map entry owns; DeckLinkDeviceRemoved, a replaced entry or the shut-down
    // gives it back.
    device->AddRef();
    // Called without deviceMutex held, so the id source is free to take locks of its own.
    const int id = nextId();
    {
        std::lock_guard<std::mutex> locker(deviceMutex);
        auto existing = deviceMap.find(id);
        if (existing != deviceMap.end()) {
            existing->device->Release();
        }
        deviceMap.insert(id, DeviceEntry{device, id});
    }
    // The device object is made on the back end's own thread.
    QMetaObject::invokeMethod(this, "addDevice", Qt::QueuedConnection, Q_ARG(int, id), Q_ARG(QString, name),
                              Q_ARG(FrameSourceDevice::DeviceType, FrameSourceDevice::BlackMagic));
    return S_OK;
}

HRESULT BMSource::DeckLinkDeviceRemoved(IDeckLink* device)
{
    for (const DeviceEntry& entry : snapshot()) {
        if (entry.device != device) {
            continue;
        }
        qCDebug(lcSources) << "Device link removed: " << deckLinkName(device, true);
        {
            // stop may have released the map's references meanwhile.
            std::lock_guard<std::mutex> locker(deviceMutex);
            if (shutDown || deviceMap.remove(entry.id) == 0) {
                return S_OK;
            }
        }
        // Gives back the arrival's reference. If the device is the active one, activeDevice still
        // holds its own until the next activate or the shut-down.
        device->Release();
        // Like arrivals: the back end's device list belongs to its own thread.
        QMetaObject::invokeMethod(this, "removeDevice", Qt::QueuedConnection, Q_ARG(int, entry.id));
        return S_OK;
    }
    return S_OK;
}
