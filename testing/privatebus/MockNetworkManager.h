#pragma once

#include "PrivateBus.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <QVector>

// python-dbusmock's NetworkManager on a private bus, one for the whole test program, with what the
// tests of the wireless-LAN layers arrange and look at: Wi-Fi devices, access points broadcasting any
// SSID bytes, device states, calls made, and the saved connections. GUI or test thread only.
class MockNetworkManager
{
public:
    using ConnectionSettings = QMap<QString, QVariantMap>;
    struct Connection
    {
        QString path;
        ConnectionSettings settings;
    };

    static const QString service;
    static const QString managerPath;
    static const QString settingsPath;

    static MockNetworkManager& instance();

    // Empty when the mock runs.
    QString skipReason() const { return reason; }
    // The bus's address, as NetworkManagerBackend takes it.
    QString address() const { return privateBus.address(); }
    QDBusConnection bus() const { return privateBus.connection(); }

    // A method of dbusmock's own interface on one of the mock's objects.
    QDBusMessage mock(const QString& path, const QString& method, const QVariantList& arguments) const;
    // How often the object's method was called since the mock started.
    int callCount(const QString& path, const QString& method) const;

    // A Wi-Fi device in state "disconnected"; its object path, or empty with the error in *error.
    QString addWifiDevice(const QString& deviceName, const QString& interfaceName, QString* error);
    // An access point of the device broadcasting ssid, whatever its bytes; its path, or empty.
    QString addAccessPoint(const QString& devicePath, const QString& name, const QByteArray& ssid, QString* error);
    // The device reports a new state, as NetworkManager does when an activation ends.
    QString emitDeviceState(const QString& devicePath, uint newState, uint stateReason);
    // Every saved connection, as GetSettings gives it (without secrets).
    QVector<Connection> connections() const;
    ConnectionSettings settingsOf(const QString& connectionPath) const;

private:
    MockNetworkManager();

    PrivateBus privateBus;
    QString reason;
};
