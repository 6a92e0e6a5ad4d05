#pragma once

#include "FrameSourceController.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>

class FrameDecoder;
class FrameDeviceWorker;

// The back end of the camera's Wi-Fi preview: a plain TCP stream of whole 5,529,600-byte frames
// without framing, gathered here into frames, checked by their signature and queued on the frame
// decoder. It offers one device, "Preview Over WiFi".
//
// While streaming it watches the stream: when no frame has come for a few of the stream's own frame
// intervals, or the reconnections after an error are spent, the device says there is no signal
// (its last picture is no live picture); from then on, for as long as it streams, the back end
// connects again at a slow pace, also dropping a connection that stays silent (a camera whose
// network went away sends no close), so that a stream that comes back is shown by itself.
//
// Threads: the back end, its socket and its watch timer belong to the thread that made them (the
// GUI thread); the socket's notifications, the watch and the queued connect and disconnect run
// there. activate, startStreaming, stopStreaming and stop come from the frame-source device thread
// and reach the socket and the timer only through queued calls. mutex guards the reference count,
// whether a connection is wanted and the gathering state (streaming, the buffer, gathered, the frame
// number) on both threads; the socket state that startStreaming reads is mirrored in an atomic. The
// watch's own state (the frame clock and interval, silent, the timing) is the GUI
// thread's alone.
class WifiSource : public FrameSourceController
{
    Q_OBJECT

public:
    static constexpr int FrameBytes = 5529600;
    static constexpr int FrameDuration = 100;
    static constexpr int TimeScale = 3000;
    // Reconnections in a row after socket errors, made at once; later ones wait for the slow pace.
    // Only a connection that brought a frame ends the run.
    static constexpr int MaxReconnectAttempts = 3;

    // How long a stream may be silent before it counts as lost, and how slowly it is sought then.
    struct Timing
    {
        // Silent for this many of its recent frame intervals...
        int silentFrameTimes = 5;
        // ...and for no less than this: the thread that reads the socket can be held up that long
        // under load, and the first frame of a connection takes a while over Wi-Fi.
        int silenceFloorMs = 2000;
        // Between reconnections once the immediate ones are spent, and between drops of a
        // connection that stays silent.
        int retryIntervalMs = 3000;
    };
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
    // Set before streaming starts (tests take short times).
    void setTiming(const Timing& timing) { watchTiming = timing; }
    // The silence after which the stream counts as lost, from the intervals of its frames so far.
    int silenceLimitMs() const;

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
    // On the back end's thread.
    void watchNewStream();
    // Frames kept by one read of the socket.
    void noteFramesKept(qint64 frames);
    void checkSilence();
    void reportNoSignal();
    void seekStream();

    QMutex mutex;
    int refCount = 0;
    FrameDecoder* decoder;
    int m_deviceId = -1;
    QTcpSocket socket;
    std::atomic<int> socketState{QAbstractSocket::UnconnectedState};
    bool streaming = false;
    // Activated or streaming, and not stopped since: connections are made only then.
    bool connectionWanted = false;
    QByteArray gathering;
    qint64 gathered = 0;
    int frameNumber = 0;
    int reconnectAttempts = 0;
    std::atomic<int> attempts{0};

    QTimer watch;
    Timing watchTiming;
    QElapsedTimer sinceFrame;
    qint64 frameIntervalMs = 0;
    qint64 framesKept = 0;
    bool silent = false;
};
