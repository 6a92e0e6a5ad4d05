#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <functional>

class QTcpSocket;

// The camera's preview channel as a broadcasting camera serves it, for runs of the whole program:
// on 127.0.0.1, to one client at a time, a frame every frame interval, made by the frame maker when
// it is due (with the camera's clock and a running counter), and skipped rather than queued while the
// client has not taken the frame before it. stop() takes the channel away (the client's connection
// closes and the port refuses connections), start() gives it back on the same port. Lives on the
// thread that made it; the frame maker runs there.
class LoopbackLiveStream : public QObject
{
    Q_OBJECT

public:
    // The camera's frame at its clock (microseconds since 1970-01-01 UTC) and frame counter; empty
    // while none can be made (nothing is sent then).
    using FrameMaker = std::function<QByteArray(qint64 timeUs, quint32 counter)>;

    explicit LoopbackLiveStream(double framesPerSecond, QObject* parent = nullptr);
    ~LoopbackLiveStream() override;

    void setFrameMaker(FrameMaker maker) { frameMaker = std::move(maker); }

    // Listens on 127.0.0.1: the first time on a free port, afterwards on the port it had.
    bool start();
    void stop();
    bool serving() const { return server.isListening(); }
    quint16 port() const { return listenPort; }
    bool hasClient() const;
    int framesSent() const { return sent; }

signals:
    void clientConnected();
    void clientDisconnected();

private:
    void acceptClient();
    void sendDueFrame();

    QTcpServer server;
    QPointer<QTcpSocket> client;
    QTimer pace;
    FrameMaker frameMaker;
    quint16 listenPort = 0;
    quint32 counter = 0;
    int sent = 0;
};
