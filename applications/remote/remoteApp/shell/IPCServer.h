#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <memory>

class IPCClient;

// The running instance's end of the single-instance guard: listens on the name for the rest of
// the process's life and hands each accepted connection on. The socket lies in the user's
// runtime folder and only the user may connect. GUI thread.
class IPCServer : public QObject
{
    Q_OBJECT

public:
    IPCServer(QObject* parent, const QString& serverName);

    bool hasError() const { return error; }
    bool isListening() const { return server.isListening(); }
    QString fullServerName() const { return server.fullServerName(); }
    // Removes a socket file nobody listens on any more (left by a crash) and listens again.
    bool listenOverStaleName(const QString& serverName);

    // The socket path for a guard name: the name in the user's runtime folder (0700); empty when
    // there is no such folder.
    static QString socketPath(const QString& name);

signals:
    // The receiver owns the socket.
    void clientConnected(QLocalSocket* socket);

private slots:
    void handleConnection();

private:
    bool listen(const QString& serverName);

    QLocalServer server;
    bool error = true;
};

// What the guard found under a name: a connected client (another instance answers), a listening
// server (this is the first instance), or neither.
struct IPCEndpoint
{
    std::unique_ptr<IPCClient> client;
    IPCServer* server = nullptr; // parented to the parent given
};

// Connects to the instance listening on the name or else listens on it, created with parent.
IPCEndpoint connectOrListen(QObject* parent, const QString& name);
