#pragma once

#include <QLocalSocket>
#include <QString>

// One end of a single-instance conversation: messages are a 32-bit little-endian length and that
// many bytes of UTF-8, at most 65536. Built from a server name (it connects) or around a socket a
// server accepted (taken over). Once a receive failed, send and receive do nothing. Used on the
// GUI thread; the waits block it.
class IPCClient
{
public:
    static constexpr int kConnectMs = 30000;
    static constexpr int kWriteMs = 1000;
    static constexpr int kReceiveMs = 1000;
    static constexpr quint32 kMaxLength = 65536;

    explicit IPCClient(const QString& serverName);
    explicit IPCClient(QLocalSocket* socket);
    ~IPCClient();
    IPCClient(const IPCClient&) = delete;
    IPCClient& operator=(const IPCClient&) = delete;

    bool isConnected() const { return socket != nullptr; }
    bool hasError() const { return error; }
    // Why connecting failed, when it did.
    QLocalSocket::LocalSocketError connectError() const { return failedWith; }

    void send(const QString& text);
    // The next whole message; the empty text and the error flag when none arrives in time.
    QString receive();

private:
    QLocalSocket* socket = nullptr; // owned
    bool error = false;
    QLocalSocket::LocalSocketError failedWith = QLocalSocket::UnknownSocketError;
};
