/*
 * Exchanges length-prefixed texts over a local socket, blocking the caller for a bounded time. A
 * client built from a name either holds a connected socket or none; receive then collects one
 * message from however many pieces it arrives in.
 */
#include "IPCClient.h"

#include <QElapsedTimer>
#include <QtEndian>

IPCClient::IPCClient(const QString& serverName)
    : socket(new QLocalSocket())
{
    socket->connectToServer(serverName, QIODevice::ReadWrite);
    socket->waitForConnected(kConnectMs);
    if (socket->state() != QLocalSocket::ConnectedState) {
        // Read before the socket is deleted; connectOrListen uses it to tell a stale name from
        // other failures.
        failedWith = socket->error();
        delete socket;
        socket = nullptr;
    }
}

IPCClient::IPCClient(QLocalSocket* socket)
    : socket(socket)
{
}

IPCClient::~IPCClient()
{
    delete socket;
}

void IPCClient::send(const QString& text)
{
    if (!socket || error)
        return;
    const QByteArray body = text.toUtf8();
    QByteArray block(4, '\0');
    qToLittleEndian<qint32>(qint32(body.size()), block.data());
    block.append(body);
    socket->write(block);
    socket->flush();
    socket->waitForBytesWritten(kWriteMs);
}

QString IPCClient::receive()
{
    if (!socket || error)
        return QString();
    QByteArray buffer;
    qint64 expected = -1;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (expected < 0 && socket->bytesAvailable() >= 4) {
            char length[4];
            socket->read(length, 4);
            const quint32 announced = qFromLittleEndian<quint32>(length);
            // Read as unsigned, a negative length also lands above the limit and ends the receive
            // before anything is buffered.
            if (announced > kMaxLength)
                break;
            expected = qint64(announced);
        }
        if (expected >= 0) {
            // Asks only for what is missing: with 10 expected and 4 buffered, at most 6, so the
            // next message's bytes stay in the socket.
            buffer.append(socket->read(expected - buffer.size()));
            if (buffer.size() >= expected)
                return QString::fromUtf8(buffer);
        }
        // One budget covers the whole message: 300 ms in, the next wait lasts at most 700.
        const qint64 remaining = kReceiveMs - timer.elapsed();
        if (remaining <= 0)
            break;
        // A peer that went away sends nothing more: no reason to wait out the time.
        if (!socket->waitForReadyRead(int(remaining)) && socket->state() != QLocalSocket::ConnectedState &&
            socket->bytesAvailable() == 0)
            break;
    }
    error = true;
    return QString();
}
