#pragma once

#include "FrameDeviceSelector.h"
#include "FrameSourceDevice.h"

#include <QObject>
#include <QString>
#include <vector>

// A live back end: it announces its devices and streams the active one to the frame decoder. It
// keeps the thread that made it; addDevice and removeDevice run there, the operations below are
// called from the frame-source device thread. The device list has no lock: it is touched only on
// the back end's own thread. Each back end guards its reference count with a mutex of its own.
class FrameSourceController : public QObject
{
    Q_OBJECT

public:
    explicit FrameSourceController(QObject* parent = nullptr);

    const std::vector<FrameDeviceSelector::FrameSourceDevicePtr>& devices() const { return deviceList; }

public slots:
    virtual FrameSourceDevice::Error activate(int id) = 0;
    virtual FrameSourceDevice::Error startStreaming(int id) = 0;
    virtual void stopStreaming(int id) = 0;
    virtual void stop() = 0;
    virtual int ref() = 0;
    // At 0 the back end destroys itself.
    virtual int unref() = 0;

signals:
    void deviceArrived(FrameDeviceSelector::FrameSourceDevicePtr device);
    void deviceRemoved(int id);

protected slots:
    void addDevice(int id, QString name, FrameSourceDevice::DeviceType type);
    void removeDevice(int id);

private:
    std::vector<FrameDeviceSelector::FrameSourceDevicePtr> deviceList;
};
