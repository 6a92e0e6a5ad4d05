#pragma once

#include "FrameSourceController.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QTcpSocket>
#include <atomic>

class FrameDecoder;
class FrameDeviceWorker;

// The back end of the camera's Wi-Fi preview: a plain TCP stream of whole 5,529,600-byte frames
// without framing, gathered here into frames, checked by their signature and queued on the frame
// decoder. It offers one device, "Preview Over WiFi".
//
// Threads: the back end and its socket belong to the thread that made them (the GUI thread);
// the socket's notifications and the queued connect and disconnect run there. activate,
// startStreaming, stopStreaming and stop come from the frame-source device thread and reach the
// socket only through queued calls. mutex guards the reference count and the gathering state
// (streaming, the buffer, gathered, the frame number) on both threads; the socket state that
// startStreaming reads is mirrored in an atomic.
class WifiSource : public FrameSourceController
{
    Q_OBJECT

public:
    static constexpr int FrameBytes = 5529600;
    static constexpr int FrameDuration = 100;
    static constexpr int TimeScale = 3000;
    // Reconnections in a row after socket errors, before the back end waits for the next start.
    static constexpr int MaxReconnectAttempts = 3;
    // Unread bytes the socket takes in while not streaming; beyond that TCP holds the camera back.
    static constexpr qint64 ReadBufferBytes = 2 * qint64(FrameBytes);

    // Frames go to the worker's decoder.
    WifiSource(FrameDeviceWorker* worker, QObject* parent);
    explicit WifiSource(FrameDecoder* decoder, QObject* parent = nullptr);
    ~WifiSource() override;

    FrameSourceDevice::Error activate(int id) override;
    FrameSourceDevice::Error startStreaming(int id) override;
    void stopStreaming(int id) override;
    int ref() override;
    int unref() override;

    int deviceId() const { return m_deviceId; }
    void setDeviceId(int id) { m_deviceId = id; }
    void announceDevice();

    // Connection attempts made so far (tests).
    int connectionAttempts() const { return attempts.load(); }

public slots:
    void stop() override;

private slots:
    void connect();
    void disconnect();
    void connected();
    void disconnected();
    void dataAvailable();
    void previewSocketError(QAbstractSocket::SocketError error);

private:
    // Under mutex.
    void resetGathering();
    void discardPending();

    QMutex mutex;
    int refCount = 0;
    FrameDecoder* decoder;
    int m_deviceId = -1;
    QTcpSocket socket;
    std::atomic<int> socketState{QAbstractSocket::UnconnectedState};
    bool streaming = false;
    QByteArray gathering;
    qint64 gathered = 0;
    int frameNumber = 0;
    int reconnectAttempts = 0;
    std::atomic<int> attempts{0};
};
