#pragma once

#include "SdiProvider.h"

#include <QObject>
#include <QString>
#include <QVariant>

class FrameSourceController;

// What the frame decoder makes of a frame's embedded metadata, carried by its streamingStatusChanged.
enum StreamingStatus : qint32
{
    MetadataUndecodable = 0,
    MetadataValid = 1,
    CameraBlockInvalid = 2,
};
Q_DECLARE_METATYPE(StreamingStatus)

// One live input (a capture-card input or the camera's Wi-Fi preview) and the state of its signal.
// Made by its back end on the back end's thread; setActive, startStreaming and stopStreaming run on
// the frame-source device thread, setTimestamp and setStreamingStatus on the back end's thread (the
// decoder's signals are queued to it; the Wi-Fi back end also says there is no signal when its
// stream falls silent). The fields are plain values: each is written from one thread at a time, as
// the back ends call them in order.
class FrameSourceDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(DeviceType type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(SignalStatus signalStatus READ signalStatus NOTIFY signalStatusChanged)
    Q_PROPERTY(StreamType streamType READ streamType NOTIFY streamTypeChanged)
    Q_PROPERTY(bool receivingFrames READ receivingFrames NOTIFY signalStatusChanged)
    Q_PROPERTY(qlonglong timestamp READ timestamp NOTIFY timestampChanged)

public:
    enum DeviceType
    {
        UnknownDevice = -1,
        BlackMagic = 0,
        Wifi = 1,
    };
    Q_ENUM(DeviceType)
    enum SignalStatus
    {
        NoSignal = 0,
        BadSignal = 1,
        UnsupportedSignal = 2,
        Buffering = 3,
        Streaming = 4,
    };
    Q_ENUM(SignalStatus)
    enum StreamType
    {
        UnknownStream = 0,
        LiveStream = 1,
        PlaybackStream = 2,
    };
    Q_ENUM(StreamType)
    enum Error
    {
        None = 0,
        AlreadyActive = 1,
        FailedToOpen = 2,
        NoDisplayMode = 3,
        NoFrame = 4,
        NoFrameSchedule = 5,
        NoInput = 6,
    };
    Q_ENUM(Error)

    // A camera clock this far behind the computer's means recorded material is played back.
    static constexpr qint64 LiveStreamLagMs = 120000;

    FrameSourceDevice(int id, const QString& name, DeviceType type, FrameSourceController* controller);

    QString name() const { return m_name; }
    int id() const { return m_id; }
    DeviceType type() const { return m_type; }
    SignalStatus signalStatus() const { return m_signalStatus; }
    StreamType streamType() const { return m_streamType; }
    bool receivingFrames() const { return m_signalStatus != NoSignal && m_signalStatus != Buffering; }
    qlonglong timestamp() const { return m_timestamp; }
    FrameSourceController* controller() const { return m_controller; }

    // The decoder's status as the signal's: 0 none, 1 streaming, 2 unsupported; others ignored.
    void setStreamingStatus(StreamingStatus status);

signals:
    void idChanged(int id);
    void nameChanged(QString name);
    void typeChanged(FrameSourceDevice::DeviceType type);
    void signalStatusChanged(FrameSourceDevice::SignalStatus status);
    void streamTypeChanged(FrameSourceDevice::StreamType type);
    void timestampChanged(qlonglong timestamp);
    void badFrameCountChanged(int count);
    void frameCountChanged(int count);
    void errorCountChanged(int count);
    void badFrameMetadata();
    void SDIMetadataChanged(SdiProvider::SDIMetadata dataType, QVariant payload);
    void motionDataChanged(short roll, short pitch);

public slots:
    FrameSourceDevice::Error setActive();
    void stopStreaming();
    FrameSourceDevice::Error startStreaming();
    // Camera time in microseconds since 1970-01-01 UTC.
    void setTimestamp(qlonglong timestamp);

private slots:
    void setId(int id);
    void setName(QString name);
    void setType(FrameSourceDevice::DeviceType type);
    void setSignalStatus(FrameSourceDevice::SignalStatus status);
    void setStreamType(FrameSourceDevice::StreamType type);

private:
    int m_id;
    QString m_name;
    DeviceType m_type;
    SignalStatus m_signalStatus = NoSignal;
    StreamType m_streamType = UnknownStream;
    FrameSourceController* m_controller;
    qint64 m_timestamp = 0;
};
