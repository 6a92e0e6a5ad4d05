/*
 * Records each HTTP request head it receives and, in Answer mode, replies with an empty 200.
 * Requests are cut from a per-connection buffer at the blank line, so split and back-to-back
 * requests both work.
 */
#include "ReachabilityServer.h"

#include <QTcpSocket>
#include <memory>

ReachabilityServer::ReachabilityServer(QObject* parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &ReachabilityServer::onConnection);
}

bool ReachabilityServer::listen()
{
    // The port is 0 the first time, which lets the system choose; later calls ask for the same
    // port again, so url() stays valid across close() and listen().
    if (!server.listen(QHostAddress::LocalHost, port))
        return false;
    port = server.serverPort();
    clock.start();
    return true;
}

void ReachabilityServer::close()
{
    // Kept-alive connections go too, so that the next request finds the port refused.
    server.close();
    // Closing the server only stops new connections; accepted sockets live on as its children.
    for (QTcpSocket* socket : server.findChildren<QTcpSocket*>())
        socket->abort();
}

QString ReachabilityServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/generate_204").arg(port);
}

void ReachabilityServer::onConnection()
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared with the lambda, so each connection has its own buffer for as long as the handler
        // is connected.
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, pending] {
            QByteArray& buffer = *pending;
            buffer += socket->readAll();
            int end;
            while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = buffer.left(end);
                buffer.remove(0, end + 4);
                requests.append(QString::fromLatin1(head.left(head.indexOf("\r\n"))));
                times.append(clock.elapsed());
                if (mode_ == Answer)
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                emit requestReceived();
            }
        });
    }
}
