#pragma once

#include "FrameSourceDevice.h"

#include <QMap>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

class FrameDeviceWorker;
class FrameSourceController;
class WifiSource;

// Owner of the live back ends (the capture card's and the Wi-Fi preview's) and of the devices they
// announce: hands out device ids, unique across both back ends and never reused, and wires the
// decoder's and the live provider's signals to the one active device.
//
// Threads: made with its back ends on the GUI thread, which keeps them; addDevice, removeDevice,
// reportInitProblems and the Wi-Fi calls run there. setActiveDevice, startStreaming, stopStreaming,
// stopAllSources and activeDeviceId come from the frame-source device thread, nextDeviceId also from
// the capture driver's notification thread. mutex guards the id counter, the device map and the
// active device; setActiveDevice holds it for its whole run.
class FrameDeviceSelector : public QObject
{
    Q_OBJECT

public:
    // Devices live on their back end's thread, while holders on other threads (the device thread,
    // queued signal arguments) may drop the last reference; the deleter defers the deletion to
    // the device's own thread.
    using FrameSourceDevicePtr = std::shared_ptr<FrameSourceDevice>;

    static FrameSourceDevicePtr makeDevicePtr(FrameSourceDevice* device);

    explicit FrameDeviceSelector(FrameDeviceWorker* worker, QObject* parent = nullptr);
    ~FrameDeviceSelector() override;

    FrameSourceDevice::Error setActiveDevice(int id);
    int activeDeviceId();
    int nextDeviceId();

    const std::vector<FrameSourceController*>& backEnds() const { return controllers; }
    WifiSource* wifiSource() const { return wifi; }
    int deviceCount();

signals:
    void deviceArrived(FrameDeviceSelector::FrameSourceDevicePtr device);
    void deviceRemoved(int id);
    void deviceInitializingError(FrameSourceDevice::DeviceType deviceType);

public slots:
    void stopAllSources();
    void stopStreaming(int id);
    void startStreaming(int id);
    void addWifiSource();
    void removeWifiSource();
    void reportInitProblems();

private slots:
    void removeDevice(int id);
    void addDevice(FrameDeviceSelector::FrameSourceDevicePtr device);

private:
    // Under mutex.
    void connectActive();
    void disconnectActive();
    FrameSourceDevicePtr deviceOf(int id);

    FrameDeviceWorker* worker;
    WifiSource* wifi = nullptr;
    std::vector<FrameSourceController*> controllers;
    int nextId = 0;
    // A standard mutex, whose ordering the thread sanitizer follows (Qt's are out of its sight).
    std::mutex mutex;
    QMap<int, FrameSourceDevicePtr> deviceMap;
    FrameSourceDevicePtr activeDevice;
    std::vector<FrameSourceDevice::DeviceType> initProblems;
    std::vector<QMetaObject::Connection> activeConnections;
};

Q_DECLARE_METATYPE(FrameDeviceSelector::FrameSourceDevicePtr)
