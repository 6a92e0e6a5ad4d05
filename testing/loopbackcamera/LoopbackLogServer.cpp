/*
 * Serves logs held in memory over a minimal HTTP on the loopback interface, and can cut short or
 * stall an answer on demand. Bytes gather in a buffer per socket until a request head is complete;
 * its first line is recorded, then checked and answered. Logs are looked up at that moment, so a
 * log must be set before it is asked for.
 */
#include "LoopbackLogServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

LoopbackLogServer::LoopbackLogServer(QObject* parent)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Buffers are keyed by the socket's pointer, and a later socket could get the same
                // address, so the entry goes with its socket.
                buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

LoopbackLogServer::~LoopbackLogServer() = default;

bool LoopbackLogServer::listen()
{
    return server->listen(QHostAddress::LocalHost);
}

quint16 LoopbackLogServer::port() const
{
    return server->serverPort();
}

QString LoopbackLogServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackLogServer::setLog(const QString& name, const QByteArray& bytes, Answer answer)
{
    logs.insert(name, Log{bytes, answer});
}

QStringList LoopbackLogServer::requestedNames() const
{
    QStringList names;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // "GET /logs/a.txt HTTP/1.1" yields a.txt; requests answered with 400 or 404 count too if
        // their line has a second word.
        if (fields.size() >= 2)
            names.append(QUrl(QString::fromLatin1(fields.at(1))).fileName(QUrl::FullyDecoded));
    }
    return names;
}

void LoopbackLogServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
    buffer.remove(0, end + 4);
    lines.append(line);
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 3 || fields.at(0) != "GET") {
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    answer(socket, fields.at(1));
}

void LoopbackLogServer::answer(QTcpSocket* socket, const QByteArray& target)
{
    const QUrl url(QString::fromLatin1(target));
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = path.mid(int(qstrlen("/logs/")));
    const auto found = logs.constFind(name);
    if (!path.startsWith(QLatin1String("/logs/")) || found == logs.constEnd()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
        socket->disconnectFromHost();
        return;
    }
    const Log& log = found.value();
    // The full size is declared for every kind of answer, so a client can tell that a cut or
    // stalled body is incomplete.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(log.bytes.size()) + "\r\nConnection: close\r\n\r\n");
    switch (log.answer) {
    case Serve:
        socket->write(log.bytes);
        socket->disconnectFromHost();
        break;
    case CutShort:
        // Of 10 bytes, 9 are sent before closing; an empty log has nothing to cut.
        socket->write(log.bytes.left(qMax(0, log.bytes.size() - 1)));
        socket->disconnectFromHost();
        break;
    case Stall:
        // Of 5 bytes, 2 are sent and the connection stays open, but the rest never follows.
        socket->write(log.bytes.left(log.bytes.size() / 2));
        socket->flush();
        break;
    }
}
