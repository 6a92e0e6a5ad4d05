#pragma once

#include "DeckLinkAPI.h"
#include "FrameSourceController.h"

#include <QMap>
#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

Q_DECLARE_INTERFACE(IDeckLinkDeviceNotificationCallback, "IDeckLinkDeviceNotificationCallback")

class BMCapture;
class FrameDecoder;
class FrameDeviceWorker;

// The back end of the camera's SDI output on a capture card: it announces the card's inputs as
// BlackMagic devices and opens the active one in the camera's mode (1080p30, 10-bit 4:2:2, eight
// channels of 48 kHz 32-bit audio); its BMCapture queues the frames on the frame decoder.
//
// Threads: made on the GUI thread, where its devices are added and removed through queued calls;
// arrivals and removals come from the driver's notification thread, activate, startStreaming,
// stopStreaming and stop from the frame-source device thread. deviceMutex guards the device map, the
// active device, the open input and the shut-down flag; refMutex guards the reference count, which
// the driver takes and drops from its threads. The driver is never called with deviceMutex held
// where it could wait for a notification that needs it.
class BMSource : public FrameSourceController, public IDeckLinkDeviceNotificationCallback
{
    Q_OBJECT
    Q_INTERFACES(IDeckLinkDeviceNotificationCallback)

public:
    using IdSource = std::function<int()>;

    // Throws DriverMissingException ("No driver found") when the capture driver is not installed.
    BMSource(FrameDeviceWorker* worker, QObject* parent = nullptr);
    // The same with the decoder and the id counter given directly.
    BMSource(FrameDecoder* decoder, IdSource nextDeviceId, QObject* parent = nullptr);

    FrameSourceDevice::Error activate(int id) override;
    FrameSourceDevice::Error startStreaming(int id) override;
    void stopStreaming(int id) override;
    void stop() override;
    int ref() override;
    // At 0 the back end is deleted at once, on the calling thread.
    int unref() override;

    // The id of the active device, -1 when none is active or it has left.
    int activeDeviceId();
    int knownDeviceCount();

    // IDeckLinkDeviceNotificationCallback, on the driver's notification thread.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DeckLinkDeviceArrived(IDeckLink* device) override;
    HRESULT DeckLinkDeviceRemoved(IDeckLink* device) override;

private:
    struct DeviceEntry
    {
        IDeckLink* device = nullptr; // one reference held
        int id = -1;
    };

    ~BMSource() override;

    void shutDownOnce();
    // The map's entries in id order, taken under the device mutex; none after the shut-down.
    std::vector<DeviceEntry> snapshot();
    // Under deviceMutex.
    int activeDeviceIdLocked() const;
    void stopInputLocked();
    void closeInputLocked();
    void setActiveDeviceLocked(IDeckLink* device);

    // Standard mutexes, whose ordering the thread sanitizer follows (Qt's are out of its sight).
    std::mutex refMutex;
    int refCount = 0;
    IDeckLinkDiscovery* discovery = nullptr;
    QMap<int, DeviceEntry> deviceMap;
    std::mutex deviceMutex;
    FrameDecoder* decoder;
    IdSource nextId;
    IDeckLink* activeDevice = nullptr; // one reference held, so that a removed device cannot be mistaken for a new one
    BMCapture* capture = nullptr;
    IDeckLinkInput* input = nullptr;
    bool shutDown = false;
};
