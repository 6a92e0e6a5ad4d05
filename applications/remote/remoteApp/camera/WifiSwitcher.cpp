/*
 * Forwards calls to a private child object that does the work, and relays that object's three
 * signals as its own. The child moves between threads with this object and is deleted by it as its
 * parent.
 */
#include "WifiSwitcher.h"

#include "WifiSwitcherPrivate.h"

WifiSwitcher::WifiSwitcher(std::shared_ptr<Wlan::Backend> backend)
    : QObject(nullptr)
    , d(new WifiSwitcherPrivate(this, std::move(backend)))
{
    // These connections are automatic: a signal the child raises on another thread is queued to
    // the thread this object lives on.
    connect(d, &WifiSwitcherPrivate::connectedStateChanged, this, &WifiSwitcher::connectedStateChanged);
    connect(d, &WifiSwitcherPrivate::joinFailed, this, &WifiSwitcher::joinFailed);
    connect(d, &WifiSwitcherPrivate::wifiPowerStateChanged, this, &WifiSwitcher::wifiPowerStateChanged);
}

WifiSwitcher::~WifiSwitcher()
{
    // No notification may reach the implementation once the facade is going.
    d->closeClient();
}

void WifiSwitcher::setRetryInterval(int milliseconds)
{
    d->setRetryInterval(milliseconds);
}

WantedNetwork WifiSwitcher::wantedNetwork() const
{
    return d->wantedNetwork();
}

QString WifiSwitcher::joinRefusal(const QString& name, const QString& passphrase)
{
    return WifiSwitcherPrivate::joinRefusal(name, passphrase);
}

void WifiSwitcher::switchToWifi(QString wifiId, QString passwd)
{
    d->switchToWifi(wifiId, passwd);
}

void WifiSwitcher::removeConfig(QString wifiId)
{
    d->removeConfig(wifiId);
}

void WifiSwitcher::restoreNetwork()
{
    d->restoreNetwork();
}

void WifiSwitcher::disconnectNetwork()
{
    d->disconnectNetwork();
}

void WifiSwitcher::requestWifiPowerState()
{
    d->updateInterfaces();
}
