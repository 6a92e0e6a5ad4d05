/*
 * Decides whether this process joins a running instance or becomes the one that listens.
 * connectOrListen tries to connect, then to listen, then to connect once more, and only then
 * clears a stale name. A listening server passes each accepted socket on through clientConnected.
 */
#include "IPCServer.h"

#include "IPCClient.h"

#include <QStandardPaths>

IPCServer::IPCServer(QObject* parent, const QString& serverName)
    : QObject(parent)
    , server(this)
{
    // The user alone: any other local user could otherwise connect to, or squat, the name.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    listen(serverName);
}

bool IPCServer::listen(const QString& serverName)
{
    error = !server.listen(serverName);
    // listenOverStaleName can come through here a second time; the unique connection keeps
    // handleConnection from running twice per client.
    if (!error)
        QObject::connect(&server, &QLocalServer::newConnection, this, &IPCServer::handleConnection,
                         Qt::UniqueConnection);
    return !error;
}

bool IPCServer::listenOverStaleName(const QString& serverName)
{
    QLocalServer::removeServer(serverName);
    return listen(serverName);
}

void IPCServer::handleConnection()
{
    QLocalSocket* socket = server.nextPendingConnection();
    if (!socket)
        return;
    socket->open(QIODevice::ReadWrite);
    emit clientConnected(socket);
}

QString IPCServer::socketPath(const QString& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    // An absolute path is used by QLocalServer on Unix as it stands, while a bare name would go to
    // the temporary folder.
    return folder + QLatin1Char('/') + name;
}

IPCEndpoint connectOrListen(QObject* parent, const QString& name)
{
    IPCEndpoint found;
    const QString path = IPCServer::socketPath(name);
    if (path.isEmpty())
        return found;
    auto client = std::make_unique<IPCClient>(path);
    if (client->isConnected()) {
        found.client = std::move(client);
        return found;
    }
    auto* server = new IPCServer(parent, path);
    if (!server->hasError()) {
        found.server = server;
        return found;
    }
    // The name is taken although the first connection failed: another instance may have just
    // started listening, or a crashed one left its socket behind.
    client = std::make_unique<IPCClient>(path);
    if (client->isConnected()) {
        delete server;
        found.client = std::move(client);
        return found;
    }
    // Refused means the socket file exists but nobody accepts on it. After other errors, such as a
    // timeout, an instance may still be alive, and removing its file would make it unreachable.
    if (client->connectError() == QLocalSocket::ConnectionRefusedError && server->listenOverStaleName(path)) {
        found.server = server;
        return found;
    }
    delete server;
    return found;
}
