#pragma once

#include "WlanBackend.h"

#include <QDBusConnection>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariantMap>
#include <memory>
#include <mutex>

class NetworkManagerListener;

// The wireless-LAN operations over NetworkManager's D-Bus interface: Wi-Fi devices are the
// interfaces (named by a GUID made from the device's object path), access points the scan list,
// saved connections the profiles (translated from and to profile XML), activation and
// Disconnect the connection. A profile's key goes to NetworkManager only as the connection's
// secret (psk-flags 0: kept by NetworkManager in its root-only store); it is never asked back
// (GetSettings, never GetSecrets) and no copy of it stays here.
// Threads: commands may come from any thread (D-Bus calls are thread-safe); device-state and
// radio signals arrive on the backend's own notification thread, which runs the callback. mutex
// guards the device table, the callback and the pending attempts; close() stops the thread.
class NetworkManagerBackend : public Wlan::Backend
{
public:
    // busAddress: "system" for the system bus, otherwise a D-Bus address (tests start a private bus).
    explicit NetworkManagerBackend(QString busAddress);
    ~NetworkManagerBackend() override;

    // The backend for this machine: the bus named by the setting "wlan/networkManagerBus"
    // ("system" unless set).
    static std::shared_ptr<Wlan::Backend> fromSettings();

    std::uint32_t open(std::uint32_t clientVersion, std::uint32_t* negotiatedVersion) override;
    void close() override;
    std::uint32_t enumInterfaces(QVector<Wlan::InterfaceInfo>* interfaces) override;
    std::uint32_t registerNotification(std::uint32_t sourceMask, Wlan::NotificationCallback callback) override;
    std::uint32_t availableNetworks(const QUuid& interfaceGuid, QVector<Wlan::Dot11Ssid>* networks) override;
    std::uint32_t currentConnection(const QUuid& interfaceGuid, Wlan::ConnectionAttributes* attributes,
                                    std::uint32_t* dataSize) override;
    std::uint32_t getProfile(const QUuid& interfaceGuid, const QString& name, QString* xml) override;
    std::uint32_t setProfile(const QUuid& interfaceGuid, std::uint32_t flags, const QString& xml, bool overwrite,
                             std::uint32_t* reasonCode) override;
    std::uint32_t deleteProfile(const QUuid& interfaceGuid, const QString& name) override;
    std::uint32_t connectProfile(const QUuid& interfaceGuid, const QString& profileName) override;
    std::uint32_t disconnect(const QUuid& interfaceGuid) override;
    QString systemErrorText(std::uint32_t code) const override;

    // Called by the listener on the notification thread.
    void deviceStateChanged(const QString& devicePath, std::uint32_t newState, std::uint32_t reason);
    void managerPropertiesChanged(const QVariantMap& changed);

private:
    struct Pending
    {
        QByteArray ssid;
    };

    bool isOpen() const;
    QString devicePath(const QUuid& guid) const;
    QUuid guidForPath(const QString& path) const;
    QString connectionPathForId(const QString& id) const;
    QVariant property(const QString& path, const QString& interface, const QString& name) const;
    void deliver(const Wlan::Notification& notification);

    const QString busAddress;
    QString connectionName;
    std::unique_ptr<QDBusConnection> bus;
    QThread notificationThread;
    NetworkManagerListener* listener = nullptr;

    mutable std::mutex mutex;
    QHash<QString, QString> devicesByGuid; // GUID text -> device path
    Wlan::NotificationCallback callback;
    std::uint32_t sourceMask = Wlan::SourceNone;
    QHash<QString, Pending> pending; // device path -> the attempt it runs
    bool opened = false;
};
