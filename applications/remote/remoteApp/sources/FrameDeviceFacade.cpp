/*
 * Mirrors one live device for QML: the constructor copies the device's current state, then
 * connects its change signals to the setters. Those for type, status, stream type and timestamp
 * store a value and announce it only when it differs. Per-stream signals such as counts and motion
 * pass straight through without being stored.
 */
#include "FrameDeviceFacade.h"

FrameDeviceFacade::FrameDeviceFacade(FrameDeviceSelector::FrameSourceDevicePtr frameDevice, QObject* parent)
    : QObject(parent)
    , device(std::move(frameDevice))
{
    // The parameter is empty after the move into the member, so the device is reached through the
    // member. It must not be null, since it is dereferenced at once.
    FrameSourceDevice* d = device.get();
    m_id = d->id();
    m_name = d->name();
    setType(d->type());
    setSignalStatus(d->signalStatus());
    setStreamType(d->streamType());
    setTimestamp(d->timestamp());

    // With this object as receiver, a signal raised on another thread is delivered in this
    // object's thread, so the setters need no lock.
    connect(d, &FrameSourceDevice::idChanged, this, &FrameDeviceFacade::setId);
    connect(d, &FrameSourceDevice::nameChanged, this, &FrameDeviceFacade::setName);
    connect(d, &FrameSourceDevice::typeChanged, this, &FrameDeviceFacade::setType);
    connect(d, &FrameSourceDevice::signalStatusChanged, this, &FrameDeviceFacade::setSignalStatus);
    connect(d, &FrameSourceDevice::streamTypeChanged, this, &FrameDeviceFacade::setStreamType);
    connect(d, &FrameSourceDevice::timestampChanged, this, &FrameDeviceFacade::setTimestamp);
    connect(d, &FrameSourceDevice::badFrameCountChanged, this, &FrameDeviceFacade::badFrameCountChanged);
    connect(d, &FrameSourceDevice::badFrameMetadata, this, &FrameDeviceFacade::badFrameMetadata);
    connect(d, &FrameSourceDevice::errorCountChanged, this, &FrameDeviceFacade::errorCountChanged);
    connect(d, &FrameSourceDevice::motionDataChanged, this, &FrameDeviceFacade::motionDataChanged);
    connect(d, &FrameSourceDevice::frameCountChanged, this, &FrameDeviceFacade::frameCountChanged);
    connect(d, &FrameSourceDevice::SDIMetadataChanged, this, &FrameDeviceFacade::SDIMetadataChanged);
}

void FrameDeviceFacade::setId(int id)
{
    // Ids and names do not change once announced.
    m_id = id;
}

void FrameDeviceFacade::setName(QString name)
{
    m_name = name;
}

// Also the property's WRITE accessor: a write from QML changes this copy alone, not the device.
void FrameDeviceFacade::setType(FrameSourceDevice::DeviceType type)
{
    if (type != m_type) {
        m_type = type;
        emit typeChanged(type);
    }
}

void FrameDeviceFacade::setSignalStatus(FrameSourceDevice::SignalStatus status)
{
    if (status != m_signalStatus) {
        m_signalStatus = status;
        emit signalStatusChanged(status);
    }
}

void FrameDeviceFacade::setStreamType(FrameSourceDevice::StreamType streamType)
{
    if (streamType != m_streamType) {
        m_streamType = streamType;
        emit streamTypeChanged(streamType);
    }
}

void FrameDeviceFacade::setTimestamp(qlonglong timestamp)
{
    if (timestamp != m_timestamp) {
        m_timestamp = timestamp;
        emit timestampChanged(timestamp);
    }
}
