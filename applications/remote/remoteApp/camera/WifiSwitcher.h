#pragma once

#include "WifiSwitcherPrivate.h"
#include "WlanBackend.h"
#include "WlanInterface.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// Joins the computer to a given Wi-Fi network and reports connections and the radio's power.
// Knows nothing of cameras. Threads: moved to the Wi-Fi thread by its owner, which queues the
// slots; disconnectNetwork may also be called directly from another thread. The reports are
// emitted on the Wi-Fi thread. The passphrase is never logged.
class WifiSwitcher : public QObject
{
    Q_OBJECT

public:
    // A null backend is a machine without a wireless LAN service: nothing is found, the radio is off.
    explicit WifiSwitcher(std::shared_ptr<Wlan::Backend> backend);
    ~WifiSwitcher() override;

    // The pause before a failed attempt is retried; set before the switcher is moved.
    void setRetryInterval(int milliseconds);
    // A copy of the network being joined, its saved connections and retry budget (thread-safe).
    WantedNetwork wantedNetwork() const;
    // Why a network with this name and passphrase cannot be joined at all (logged), or empty when it can;
    // switchToWifi refuses such a network, and a caller may ask before it gives up what it has.
    static QString joinRefusal(const QString& name, const QString& passphrase);

signals:
    // A connection completed, or a join ended without one: every such end is reported, whether the
    // attempts failed or the join could not be started.
    void connectedStateChanged(bool isOnline, QString network);
    // Why a join ended without a connection, just before its connectedStateChanged(false, network).
    void joinFailed(QString network, QString reason);
    void wifiPowerStateChanged(bool isPowered);

public slots:
    void switchToWifi(QString wifiId, QString passwd);
    void removeConfig(QString wifiId);
    void restoreNetwork();
    void disconnectNetwork();
    void requestWifiPowerState();

private:
    WifiSwitcherPrivate* d; // a child: moves with the facade
};
