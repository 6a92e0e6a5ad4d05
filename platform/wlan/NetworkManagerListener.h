#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class NetworkManagerBackend;

// Receives NetworkManager's signals on the backend's notification thread and hands them to the
// backend, with the sending object's path.
class NetworkManagerListener : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit NetworkManagerListener(NetworkManagerBackend* backend);

public slots:
    void deviceStateChanged(uint newState, uint oldState, uint reason);
    void propertiesChanged(QString interface, QVariantMap changed, QStringList invalidated);

private:
    NetworkManagerBackend* backend;
};
