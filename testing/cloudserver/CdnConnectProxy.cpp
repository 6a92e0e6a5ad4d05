/*
 * Acts as a local HTTP CONNECT proxy that sends admitted tunnels to ports on this computer,
 * whatever host the client named. Each connection collects its request header, has its target
 * recorded and is then either refused with 403 or joined to an upstream socket that relays bytes
 * both ways. The recorded targets and the routes are shared under the mutex, so a test can read or
 * change them from another thread while sockets are served.
 */
#include "CdnConnectProxy.h"

#include <QTcpSocket>

CdnConnectProxy::CdnConnectProxy(quint16 port, QObject* parent)
    : QTcpServer(parent)
    , storePort(port)
{
}

bool CdnConnectProxy::listenLocal()
{
    // Port 0 lets the system pick a free one.
    return listen(QHostAddress::LocalHost, 0);
}

QList<CdnConnectProxy::Target> CdnConnectProxy::targets() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

void CdnConnectProxy::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    seen.clear();
    routes.clear();
}

void CdnConnectProxy::route(const QByteArray& host, quint16 port)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Stored in lower case because readRequest lowers the host before its lookup.
    routes.insert(host.toLower(), port);
}

void CdnConnectProxy::removeRoute(const QByteArray& host)
{
    std::lock_guard<std::mutex> lock(mutex);
    routes.remove(host.toLower());
}

void CdnConnectProxy::incomingConnection(qintptr descriptor)
{
    auto* client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    connect(client, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
    // The upstream socket is a child of the client, so it is deleted along with it.
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

void CdnConnectProxy::readRequest(QTcpSocket* client)
{
    if (client->property("tunnel").toBool())
        return;
    QByteArray buffered = client->property("buffer").toByteArray() + client->readAll();
    const int end = buffered.indexOf("\r\n\r\n");
    // The header may arrive in pieces; what has come so far is kept on the socket until the blank
    // line is there.
    if (end < 0) {
        client->setProperty("buffer", buffered);
        return;
    }
    const QList<QByteArray> words = buffered.left(buffered.indexOf("\r\n")).split(' ');
    // Bytes the client sent right behind the header already belong to the tunnel and are passed on
    // once upstream connects.
    const QByteArray early = buffered.mid(end + 4);
    const bool isConnect = words.size() >= 3 && words[0] == "CONNECT";
    const QByteArray target = words.value(1);
    const int colon = target.lastIndexOf(':');
    const QByteArray host = colon < 0 ? target : target.left(colon).toLower();
    const QByteArray port = colon < 0 ? QByteArray() : target.mid(colon + 1);
    // ".cdn.test" has 9 characters, so the size check demands something in front of it:
    // a.cdn.test:443 passes, .cdn.test:443 does not.
    const bool admitted = isConnect && port == "443" && host.endsWith(".cdn.test") && host.size() > 9 &&
                          !host.contains('/') && !host.contains('@');
    quint16 upstreamPort = storePort;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the decision is acted on, so refused targets are listed too. The lock
        // ends with this block and is not held during socket work.
        seen.append({target, admitted});
        upstreamPort = routes.value(host, storePort);
    }
    if (!admitted) {
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    client->setProperty("tunnel", true);
    // From here the header parser must not consume tunnel bytes; they stay in the client's buffer
    // until upstream connects.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);

    auto* upstream = new QTcpSocket(client);
    connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!early.isEmpty())
            upstream->write(early);
        // Forwards what arrived while upstream was connecting, after the early bytes to keep the
        // order; no readyRead would announce it again.
        upstream->write(client->readAll());
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] {
            if (client->state() == QAbstractSocket::ConnectedState)
                client->write(upstream->readAll());
        });
    });
    // Passes on the last bytes before closing; disconnectFromHost still sends pending data first.
    connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        if (client->state() == QAbstractSocket::ConnectedState)
            client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    // Also covers a refused connection, where the client is closed without ever getting the 200
    // reply.
    connect(upstream, &QTcpSocket::errorOccurred, client,
            [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
    upstream->connectToHost(QHostAddress::LocalHost, upstreamPort);
}
