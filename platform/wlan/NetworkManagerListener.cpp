/*
 * Hands two NetworkManager signals straight on to the backend, keeping no state of its own.
 */
#include "NetworkManagerListener.h"

#include "NetworkManagerBackend.h"

#include <QDBusMessage>

NetworkManagerListener::NetworkManagerListener(NetworkManagerBackend* backend)
    : backend(backend)
{
}

void NetworkManagerListener::deviceStateChanged(uint newState, uint oldState, uint reason)
{
    Q_UNUSED(oldState);
    // message() holds the signal only while Qt D-Bus delivers it to this slot; its path tells
    // which device.
    backend->deviceStateChanged(message().path(), newState, reason);
}

void NetworkManagerListener::propertiesChanged(QString interface, QVariantMap changed, QStringList invalidated)
{
    Q_UNUSED(invalidated);
    if (interface == QLatin1String("org.freedesktop.NetworkManager"))
        backend->managerPropertiesChanged(changed);
}
