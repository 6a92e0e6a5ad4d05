#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <mutex>

class QTcpSocket;

// An HTTP CONNECT proxy on 127.0.0.1 that admits only "<name>.cdn.test:443" and tunnels them to the
// loopback store, so that clients use the real CDN host names while nothing leaves the machine. Any other
// target, and any request that is not a CONNECT, is refused with 403 and recorded.
// Lives on the loopback cloud's thread; targets() is safe from any thread (one mutex guards the record).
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
    void clear();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QTcpSocket* client);

    quint16 storePort;
    mutable std::mutex mutex;
    QList<Target> seen;
};
