#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <mutex>

class QTcpSocket;

// An HTTP CONNECT proxy on 127.0.0.1 that admits only "<name>.cdn.test:443" and tunnels them to the
// loopback store, so that clients use the real CDN host names while nothing leaves the machine. Any other
// target, and any request that is not a CONNECT, is refused with 403 and recorded. A host can be routed to
// another port on 127.0.0.1 instead (a silent peer in the CDN's place) and back.
// Lives on the loopback cloud's thread; targets(), clear() and the routes are safe from any thread (one
// mutex guards the record and the routes).
class CdnConnectProxy : public QTcpServer
{
    Q_OBJECT
public:
    struct Target
    {
        QByteArray hostAndPort;
        bool admitted = false;
    };

    explicit CdnConnectProxy(quint16 storePort, QObject* parent = nullptr);
    bool listenLocal();
    QList<Target> targets() const;
    // Forgets the targets seen and every route.
    void clear();
    // Tunnels the connections made from now on to "<host>:443" (host as "act.cdn.test") to 127.0.0.1:port;
    // connections open already keep their way.
    void route(const QByteArray& host, quint16 port);
    void removeRoute(const QByteArray& host);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QTcpSocket* client);

    quint16 storePort;
    mutable std::mutex mutex;
    QList<Target> seen;
    QHash<QByteArray, quint16> routes;
};
