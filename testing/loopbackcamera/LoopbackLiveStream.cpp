/*
 * Each timer tick asks the frame maker for a frame and writes it to the one connected client.
 * Starting opens the listener and the timer together; stopping ends both and cuts the client off.
 * Ticks without a client or a maker send nothing.
 */
#include "LoopbackLiveStream.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

qint64 nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

LoopbackLiveStream::LoopbackLiveStream(double framesPerSecond, QObject* parent)
    : QObject(parent)
{
    pace.setTimerType(Qt::PreciseTimer);
    // 10 frames a second gives 100 ms; the floor of 0.1 caps the interval at 10 s, even for a zero
    // or negative rate.
    pace.setInterval(int(std::lround(1000.0 / std::max(framesPerSecond, 0.1))));
    connect(&pace, &QTimer::timeout, this, &LoopbackLiveStream::sendDueFrame);
    connect(&server, &QTcpServer::newConnection, this, &LoopbackLiveStream::acceptClient);
}

LoopbackLiveStream::~LoopbackLiveStream()
{
    stop();
}

bool LoopbackLiveStream::start()
{
    if (server.isListening()) {
        return true;
    }
    if (!server.listen(QHostAddress::LocalHost, listenPort)) {
        return false;
    }
    // The first listen passes port 0, so the system picks one; keeping it lets a later start reuse
    // it.
    listenPort = server.serverPort();
    pace.start();
    return true;
}

void LoopbackLiveStream::stop()
{
    pace.stop();
    server.close();
    if (client) {
        client->abort();
    }
}

bool LoopbackLiveStream::hasClient() const
{
    return client && client->state() == QAbstractSocket::ConnectedState;
}

void LoopbackLiveStream::acceptClient()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (hasClient()) {
            // One client at a time, as the camera serves its preview.
            socket->abort();
            continue;
        }
        client = socket;
        // Connected only after the check above, so a refused client raises no clientDisconnected.
        connect(socket, &QTcpSocket::disconnected, this, &LoopbackLiveStream::clientDisconnected);
        emit clientConnected();
    }
}

void LoopbackLiveStream::sendDueFrame()
{
    // A client that has not taken the last frame misses this one, as over a slow link.
    if (!hasClient() || client->bytesToWrite() > 0 || !frameMaker) {
        return;
    }
    const QByteArray frame = frameMaker(nowUs(), counter);
    if (frame.isEmpty()) {
        return;
    }
    // Advances only once a frame was made, so skipped ticks leave no gap.
    ++counter;
    ++sent;
    client->write(frame);
}
