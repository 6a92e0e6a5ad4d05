#pragma once

#include "WlanBackend.h"
#include "WlanInterface.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class WifiSwitcher;

// The network the switcher is asked to join. The passphrase is never logged.
struct WantedNetwork
{
    QString name;
    QString passphrase;
    // Per interface GUID text, the connection the interface had before its first switch.
    QMap<QString, std::optional<SavedConnection>> savedConnections;
    int retriesLeft = 0;
};

// An interface that lists the wanted network, and the access point's bytes it lists it by.
struct SeenNetwork
{
    WlanInterface iface;
    QByteArray ssid;
};

// The profile a join wrote, until the join completes or fails; a failed join deletes it, so that no
// attempt leaves a profile with its key behind.
struct PendingJoin
{
    WlanInterface iface;
    QString profileName;
    QByteArray ssid;
};

// The switcher's work: the client, the interface list, the wanted network, the retries.
// Threads: a child of the facade, so it lives on the Wi-Fi thread with it, and so does
// retryTimer (retries run there). disconnectNetwork is also called directly on the GUI thread,
// and the backend's notification thread runs onNotification. wantedMutex guards wanted and
// pendingJoin (each read-change-write is one hold, never across a backend call); interfaceMutex
// guards interfaces and is held through findInterfaceSeeing. The two are never held together. radioOn is atomic.
// std::mutex rather than QMutex, so that ThreadSanitizer follows the locking.
class WifiSwitcherPrivate : public QObject
{
    Q_OBJECT

public:
    WifiSwitcherPrivate(WifiSwitcher* facade, std::shared_ptr<Wlan::Backend> backend);
    ~WifiSwitcherPrivate() override;

    void switchToWifi(const QString& wifiId, const QString& passwd);
    void removeConfig(const QString& wifiId);
    void restoreNetwork();
    void disconnectNetwork();
    void updateInterfaces();
    // Ends the notifications; after it returns no callback runs into this object.
    void closeClient();

    WantedNetwork wantedNetwork() const;
    // Why a network with this name and passphrase cannot be joined at all (logged), or empty when it can.
    static QString joinRefusal(const QString& name, const QString& passphrase);
    void setRetryInterval(int milliseconds) { retryIntervalMs.store(milliseconds); }

signals:
    void connectedStateChanged(bool isOnline, QString network);
    // Just before connectedStateChanged(false, network) of a join that ends without a connection: why.
    void joinFailed(QString network, QString reason);
    void wifiPowerStateChanged(bool isPowered);

private slots:
    // Reconnects to the wanted network without retries.
    void connect();
    void retryConnect();

private:
    void updateWantedNetwork(const std::function<void(WantedNetwork&)>& change);
    void connectToWantedNetwork();
    std::optional<SeenNetwork> findInterfaceSeeing(const QString& name) const;
    static QString notJoined(const QString& name, const QString& error);
    // Ends a join without a connection: its profile goes, then the reason and the failure are reported.
    void failJoin(const QString& network, const QString& reason);
    // Deletes the profile of the join that failed, if it wrote one.
    void removeFailedJoin();
    void onNotification(const Wlan::Notification& data);
    void onConnectionAttemptFailed(const QString& ssid);
    void setRadio(bool on);

    WifiSwitcher* facade;
    std::shared_ptr<Wlan::Backend> client; // null when opening failed
    std::uint32_t negotiatedVersion = 0;
    QTimer retryTimer;
    std::atomic<int> retryIntervalMs{1000};
    mutable std::mutex wantedMutex;
    WantedNetwork wanted;
    std::optional<PendingJoin> pendingJoin;
    std::atomic<bool> radioOn{false};
    mutable std::mutex interfaceMutex;
    std::vector<WlanInterface> interfaces;
};
