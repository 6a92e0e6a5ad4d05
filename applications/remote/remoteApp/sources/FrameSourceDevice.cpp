/*
 * Tracks the signal and stream state of one input and passes device operations on to its back end
 * by id. Starting and stopping reset the state, decoder reports then set the signal status, and
 * camera timestamps decide between live and playback. The setters for type, signal status and
 * stream type emit only on a real change, so repeated reports for each frame cause no traffic.
 */
#include "FrameSourceDevice.h"

#include "FrameSourceController.h"

#include <QDateTime>

FrameSourceDevice::FrameSourceDevice(int id, const QString& name, DeviceType type, FrameSourceController* controller)
    : QObject(nullptr)
    , m_id(id)
    , m_name(name)
    , m_type(type)
    , m_controller(controller)
{
    qRegisterMetaType<StreamingStatus>("StreamingStatus");
    // The change signals cross threads to the facade and the control.
    qRegisterMetaType<FrameSourceDevice::DeviceType>("FrameSourceDevice::DeviceType");
    qRegisterMetaType<FrameSourceDevice::SignalStatus>("FrameSourceDevice::SignalStatus");
    qRegisterMetaType<FrameSourceDevice::StreamType>("FrameSourceDevice::StreamType");
    qRegisterMetaType<FrameSourceDevice::Error>("FrameSourceDevice::Error");
}

FrameSourceDevice::Error FrameSourceDevice::setActive()
{
    return m_controller->activate(m_id);
}

FrameSourceDevice::Error FrameSourceDevice::startStreaming()
{
    // State is reset before the back end starts, so a status reported during the start is not
    // overwritten.
    setStreamType(UnknownStream);
    // Wi-Fi frames take a while to gather; a capture input reports its signal itself.
    setSignalStatus(m_type == Wifi ? Buffering : NoSignal);
    return m_controller->startStreaming(m_id);
}

void FrameSourceDevice::stopStreaming()
{
    m_controller->stopStreaming(m_id);
    setStreamType(UnknownStream);
    setSignalStatus(NoSignal);
}

void FrameSourceDevice::setTimestamp(qlonglong timestamp)
{
    // Microseconds become milliseconds, and a repeated value is dropped: 5000100 and 5000900 both
    // give 5000.
    const qint64 ms = timestamp / 1000;
    if (ms == m_timestamp) {
        return;
    }
    m_timestamp = ms;
    emit timestampChanged(ms);
    // A lag of exactly 120000 ms still counts as live, as does a camera clock running ahead, where
    // the difference is negative.
    const bool behind = QDateTime::currentMSecsSinceEpoch() - ms > LiveStreamLagMs;
    setStreamType(behind ? PlaybackStream : LiveStream);
}

void FrameSourceDevice::setStreamingStatus(StreamingStatus status)
{
    switch (status) {
    case MetadataUndecodable:
        setSignalStatus(NoSignal);
        break;
    case MetadataValid:
        setSignalStatus(Streaming);
        break;
    case CameraBlockInvalid:
        setSignalStatus(UnsupportedSignal);
        break;
    // An unknown status keeps the last signal status.
    default:
        break;
    }
}

void FrameSourceDevice::setId(int id)
{
    m_id = id;
}

void FrameSourceDevice::setName(QString name)
{
    m_name = name;
}

void FrameSourceDevice::setType(FrameSourceDevice::DeviceType type)
{
    if (type != m_type) {
        m_type = type;
        emit typeChanged(type);
    }
}

void FrameSourceDevice::setSignalStatus(FrameSourceDevice::SignalStatus status)
{
    if (status != m_signalStatus) {
        m_signalStatus = status;
        emit signalStatusChanged(status);
    }
}

void FrameSourceDevice::setStreamType(FrameSourceDevice::StreamType type)
{
    if (type != m_streamType) {
        m_streamType = type;
        emit streamTypeChanged(type);
    }
}
