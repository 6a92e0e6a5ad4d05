/*
 * Declares the QML-facing copy of a live device: getters return cached members, private slots
 * refresh them from the device's signals, and the remaining signals are relayed. QML therefore
 * reads without touching the device, whose state may be changing on another thread.
 */
#pragma once

#include "FrameDeviceSelector.h"
#include "FrameSourceDevice.h"
#include "SdiProvider.h"

#include <QObject>
#include <QString>
#include <QVariant>

// What QML sees of one live device: its identity and state copied into properties that follow the
// device's change signals, and the device's per-stream signals passed on. Keeps the device alive.
// Lives on the GUI thread; the device's signals from other threads arrive queued.
class FrameDeviceFacade : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(FrameSourceDevice::DeviceType type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(FrameSourceDevice::SignalStatus signalStatus READ signalStatus NOTIFY signalStatusChanged)
    Q_PROPERTY(FrameSourceDevice::StreamType streamType READ streamType NOTIFY streamTypeChanged)
    Q_PROPERTY(qlonglong timestamp READ timestamp NOTIFY timestampChanged)

public:
    // The device must not be null. Its state is read here, so the properties hold real values
    // before the first change signal.
    FrameDeviceFacade(FrameDeviceSelector::FrameSourceDevicePtr device, QObject* parent = nullptr);

    QString name() const { return m_name; }
    int id() const { return m_id; }
    FrameSourceDevice::DeviceType type() const { return m_type; }
    FrameSourceDevice::SignalStatus signalStatus() const { return m_signalStatus; }
    FrameSourceDevice::StreamType streamType() const { return m_streamType; }
    qlonglong timestamp() const { return m_timestamp; }

signals:
    // Serves as the NOTIFY of id so that QML can bind to it; setId does not emit it, as the id
    // stays fixed.
    void idChanged(int id);
    void nameChanged(QString name);
    void typeChanged(FrameSourceDevice::DeviceType type);
    void signalStatusChanged(FrameSourceDevice::SignalStatus signalStatus);
    void streamTypeChanged(FrameSourceDevice::StreamType streamType);
    void timestampChanged(qlonglong timestamp);
    // From here on the signals carry the device's values through without a property behind them,
    // so a handler connected late learns nothing until the next one.
    void badFrameCountChanged(int count);
    void frameCountChanged(int count);
    void errorCountChanged(int count);
    void badFrameMetadata();
    void SDIMetadataChanged(SdiProvider::SDIMetadata dataType, QVariant payload);
    void motionDataChanged(short roll, short pitch);

private slots:
    void setId(int id);
    void setName(QString name);
    void setType(FrameSourceDevice::DeviceType type);
    void setSignalStatus(FrameSourceDevice::SignalStatus status);
    void setStreamType(FrameSourceDevice::StreamType streamType);
    void setTimestamp(qlonglong timestamp);

private:
    int m_id = -1;
    QString m_name;
    FrameSourceDevice::DeviceType m_type = FrameSourceDevice::UnknownDevice;
    FrameSourceDevice::SignalStatus m_signalStatus = FrameSourceDevice::NoSignal;
    FrameSourceDevice::StreamType m_streamType = FrameSourceDevice::UnknownStream;
    // Shared ownership: a device removed from the selector's map lives on until this facade lets
    // go too.
    FrameDeviceSelector::FrameSourceDevicePtr device;
    qlonglong m_timestamp = 0;
};
