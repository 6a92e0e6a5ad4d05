/*
 * Serves a scripted byte stream to one client at a time and counts what the socket has passed on.
 * start creates the server and has listen run on the thread that owns it; each connection is then
 * refused, turned away or given the whole script through the writer. When the writer reports its
 * last piece, the connection is dropped if the script asks for it. State shared with other threads
 * is kept in atomics, while servedCount and served are touched on the server's thread only.
 */
#include "LoopbackPreviewStream.h"

#include "LoopbackSocketWriter.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

LoopbackPreviewStream::LoopbackPreviewStream(const Script& s, QObject* parent)
    : QObject(parent)
    , script(s)
{
}

LoopbackPreviewStream::~LoopbackPreviewStream()
{
    if (thread) {
        // The server's objects belong to the thread; delete them there before it ends.
        QMetaObject::invokeMethod(
            server,
            [this] {
                delete writer;
                delete server;
            },
            Qt::BlockingQueuedConnection);
        // Only after the blocking call has returned: a loop that had already quit would never run
        // the deletion, and the call would wait forever.
        thread->quit();
        thread->wait();
    } else {
        delete writer;
        delete server;
    }
}

bool LoopbackPreviewStream::start(bool ownThread)
{
    // Made without a parent, because Qt does not move an object that has one to another thread.
    server = new QTcpServer;
    if (ownThread) {
        thread = std::make_unique<QThread>();
        thread->setObjectName(QStringLiteral("LoopbackPreviewStream"));
        server->moveToThread(thread.get());
        thread->start();
        // Blocks until listen has run, so that listenPort is settled when it is read below; 0 then
        // means that listening failed.
        QMetaObject::invokeMethod(
            server, [this] { listen(); }, Qt::BlockingQueuedConnection);
    } else {
        listen();
    }
    return listenPort.load() != 0;
}

void LoopbackPreviewStream::listen()
{
    // Made here so that the writer's piece timer belongs to the server's thread.
    writer = new LoopbackSocketWriter;
    // With the server as context the lambda runs on the server's thread, not on the one this
    // object lives on.
    connect(server, &QTcpServer::newConnection, server, [this] { acceptConnection(); });
    connect(writer, &LoopbackSocketWriter::piecesDelivered, writer, [this] {
        written = true;
        emit scriptWritten();
        if ((script.cutAfter >= 0 && servedCount == 1) || script.closeAtEnd) {
            writer->dropConnection();
        }
    });
    if (server->listen(QHostAddress::LocalHost, 0)) {
        listenPort = server->serverPort();
    }
}

void LoopbackPreviewStream::acceptConnection()
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        ++connectionCount;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (refusedCount.load() < script.refusals) {
            ++refusedCount;
            socket->abort();
            continue;
        }
        if (served && served->state() != QAbstractSocket::UnconnectedState) {
            // One client at a time is served, as the camera does.
            socket->abort();
            continue;
        }
        served = socket;
        ++servedCount;
        written = false;
        connect(socket, &QTcpSocket::bytesWritten, socket, [this](qint64 bytes) { noteWritten(bytes); });
        emit clientConnected();
        QByteArray stream = script.prefix;
        for (int r = 0; r < script.repeats; ++r) {
            for (const QByteArray& frame : script.frames) {
                stream.append(frame);
            }
        }
        // A cut of 1500 in a 4096-byte stream leaves 1500 bytes. A cut at or past the end shortens
        // nothing, but the connection is still dropped afterwards.
        if (servedCount == 1 && script.cutAfter >= 0 && script.cutAfter < stream.size()) {
            stream.truncate(int(script.cutAfter));
        }
        // Set before sending, since the first piece may be written, and counted by noteWritten,
        // before sendInPieces returns. Unlike this count, taken runs on across connections.
        heldBack = stream.size();
        writer->setSocket(socket);
        writer->sendInPieces(stream, script.pieceLengths, script.gapMs, script.mayWritePiece);
    }
}

void LoopbackPreviewStream::noteWritten(qint64 bytes)
{
    taken += bytes;
    heldBack -= bytes;
}

void LoopbackPreviewStream::flipSignatureBits(QByteArray& frame, int bits)
{
    // Negative for a frame shorter than 12 bytes, which is then left alone. For 30 bits the loop
    // inverts three whole bytes and the low six bits of the fourth.
    const int start = frame.size() - 12;
    for (int bit = 0; bit < bits && bit < 96 && start >= 0; ++bit) {
        frame[start + bit / 8] = char(frame.at(start + bit / 8) ^ (1 << (bit % 8)));
    }
}
