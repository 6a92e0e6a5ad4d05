#pragma once

#include "FrameDeviceSelector.h"
#include "FrameSourceDevice.h"

#include <QObject>
#include <QString>
#include <QThread>

class FrameDecoder;

// Runs the QML layer's device requests off the GUI thread: owns the frame decoder, with the thread
// its loop runs on, and the device selector, and answers every activation request that is not a
// repeat with one activeDeviceChanged.
//
// Threads: made on the GUI thread (with the decoder, its thread and the selector), then moved to
// the frame-source device thread, where its slots run one after the other as queued calls; the
// accessors are read from the GUI, device and driver threads and never change after construction.
class FrameDeviceWorker : public QObject
{
    Q_OBJECT

public:
    explicit FrameDeviceWorker(QObject* parent = nullptr);
    ~FrameDeviceWorker() override;

    FrameDeviceSelector* selector() const { return m_selector; }
    FrameDecoder* decoder() const { return m_decoder; }

signals:
    void activeDeviceChanged(int id, FrameSourceDevice::Error err);
    void deviceArrived(FrameDeviceSelector::FrameSourceDevicePtr device);
    void deviceRemoved(int id);
    void deviceInitializingError(FrameSourceDevice::DeviceType deviceType);

public slots:
    void invalidateCacheForDevice(QString deviceId);
    void setActiveDevice(int id);
    void stopStreaming(int id);
    void startStreaming(int id);

private:
    FrameDeviceSelector* m_selector = nullptr;
    QThread decoderThread;
    FrameDecoder* m_decoder = nullptr;
};
