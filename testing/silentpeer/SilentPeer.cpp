/*
 * Plays a failing server: an incoming descriptor becomes a child socket, is counted, and is then
 * treated as the chosen behaviour says, at once in the clear but only after the handshake over
 * TLS. Settings are read while a connection is being handled, so they belong before the client
 * connects. Bytes from all connections join one buffer, and a socket is deleted after it
 * disconnects.
 */
#include "SilentPeer.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <memory>

namespace {
// What a web server's answer starts with; half of it leaves the client waiting for the rest of its head.
const QByteArray kHttpAnswer = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                                 "Content-Length: 64\r\n\r\n");
} // namespace

SilentPeer::SilentPeer(Behaviour behaviour, QObject* parent)
    : QTcpServer(parent)
    , m_behaviour(behaviour)
{
}

SilentPeer::~SilentPeer()
{
    close();
    // The sockets are children: abort them before QObject deletes them, so no close waits on a peer.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly))
        socket->abort();
}

bool SilentPeer::listenLocal()
{
    return listen(QHostAddress::LocalHost, 0);
}

void SilentPeer::setTlsConfiguration(const QSslConfiguration& configuration)
{
    m_tlsConfiguration = configuration;
    m_tls = true;
}

int SilentPeer::openConnections() const
{
    int open = 0;
    // A closed socket stays a child until its deferred deletion runs, so the state is tested
    // rather than the children counted.
    for (const QTcpSocket* socket : findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly))
        if (socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

QByteArray SilentPeer::firstHalf(const QByteArray& answer)
{
    const QByteArray whole = answer.isEmpty() ? kHttpAnswer : answer;
    // 10 bytes give 5 and 3 give 1; a single byte is sent whole, where plain halving would send
    // nothing.
    return whole.left(std::max(1, whole.size() / 2));
}

void SilentPeer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = nullptr;
    if (m_tls) {
        auto* tls = new QSslSocket(this);
        // A descriptor that cannot be adopted is dropped here, neither counted nor announced.
        if (!tls->setSocketDescriptor(descriptor)) {
            delete tls;
            return;
        }
        tls->setSslConfiguration(m_tlsConfiguration);
        // Behaves only once the handshake is done: a close before it would be a TLS failure instead.
        connect(tls, &QSslSocket::encrypted, this, [this, tls] { behave(tls); });
        tls->startServerEncryption();
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    // Must come before behave, which may close the socket at once: the disconnected handler has to
    // be in place by then. Over TLS the connection therefore counts even if its handshake never
    // completes.
    take(socket);
    if (!m_tls)
        behave(socket);
}

void SilentPeer::take(QTcpSocket* socket)
{
    ++m_connections;
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        emit connectionClosed();
        // Deferred, because the socket is still emitting the signal that led here.
        socket->deleteLater();
    });
    emit connectionTaken();
}

void SilentPeer::behave(QTcpSocket* socket)
{
    switch (m_behaviour) {
    case AcceptsAndCloses:
        if (m_resets)
            socket->abort();
        else
            socket->disconnectFromHost();
        return;
    case AcceptsAndNeverAnswers:
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_received += socket->readAll();
            emit dataReceived();
        });
        return;
    case AnswersHalfThenStalls: {
        // Shared with the handler so that the half goes out once per connection. It starts true
        // for a peer that speaks first, whose later client bytes are then only recorded.
        auto sent = std::make_shared<bool>(m_speaksFirst);
        if (m_speaksFirst)
            sendHalf(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, sent] {
            m_received += socket->readAll();
            emit dataReceived();
            if (*sent)
                return;
            *sent = true;
            sendHalf(socket);
        });
        return;
    }
    }
}

void SilentPeer::sendHalf(QTcpSocket* socket)
{
    socket->write(firstHalf(m_answer));
    socket->flush();
    emit halfAnswerSent();
}
