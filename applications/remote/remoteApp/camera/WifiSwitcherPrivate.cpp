/*
 * Joins a network by writing a profile on an interface that sees it, starting the connection and
 * waiting for the backend's notifications. Completion keeps the profile; a failed attempt is
 * repeated after a pause while retries are left, and a join that ends without a connection has its
 * pending profile removed before the failure is reported. Notifications and direct calls can come
 * from other threads, so wantedMutex guards the wanted network and the pending join, and
 * interfaceMutex the interface list. wantedMutex is released before profiles are touched or
 * signals emitted.
 */
#include "WifiSwitcherPrivate.h"

#include "CameraLogging.h"
#include "ProfileFields.h"
#include "WifiSwitcher.h"
#include "WlanProfileXml.h"

#include <ErrorMessage.h>
#include <QDebug>

namespace {
// Retries come on top of the first attempt: the count runs 3, 2, 1, 0, so the fourth failure ends
// the join.
constexpr int kSwitchRetries = 3;
} // namespace

WifiSwitcherPrivate::WifiSwitcherPrivate(WifiSwitcher* facade, std::shared_ptr<Wlan::Backend> backend)
    : QObject(facade)
    , facade(facade)
    , retryTimer(this)
{
    // Without a client the object still answers: the interface list stays empty, so a join fails
    // with a reason, and a power request reports the radio off.
    if (!backend) {
        qCDebug(lcCamera).noquote() << "Error on WlanOpenHandle:" << QStringLiteral("no wireless LAN service");
        return;
    }
    const std::uint32_t code = backend->open(Wlan::ClientVersion, &negotiatedVersion);
    if (code != Wlan::Success) {
        qCDebug(lcCamera).noquote() << "Error on WlanOpenHandle:" << backend->systemErrorText(code);
        return;
    }
    // Set only after a successful open, so a non-null client means an opened one.
    client = std::move(backend);
    updateInterfaces();
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(retryIntervalMs.load());
    // Qualified because this class's own connect() hides the one of QObject.
    QObject::connect(&retryTimer, &QTimer::timeout, this, &WifiSwitcherPrivate::retryConnect);
    // Registered last, as callbacks may begin at once and need the interface list and the timer
    // ready. The callback holds a bare this, so the client has to be closed before this object
    // goes.
    const std::uint32_t registered = client->registerNotification(Wlan::SourceAll, [this](const Wlan::Notification* n) {
        if (n)
            onNotification(*n);
    });
    if (registered != Wlan::Success)
        qCDebug(lcCamera).noquote() << "Error on WlanRegisterNotification:" << client->systemErrorText(registered);
}

WifiSwitcherPrivate::~WifiSwitcherPrivate()
{
    closeClient();
}

// Runs from the facade's destructor and again from this one, and the client is kept in between, so
// the backend's close has to bear a second call.
void WifiSwitcherPrivate::closeClient()
{
    if (client)
        client->close();
}

WantedNetwork WifiSwitcherPrivate::wantedNetwork() const
{
    std::lock_guard<std::mutex> lock(wantedMutex);
    return wanted;
}

// The change runs with the mutex held, and the mutex is not recursive: it must not call
// wantedNetwork() or this method again.
void WifiSwitcherPrivate::updateWantedNetwork(const std::function<void(WantedNetwork&)>& change)
{
    std::lock_guard<std::mutex> lock(wantedMutex);
    change(wanted);
}

void WifiSwitcherPrivate::switchToWifi(const QString& wifiId, const QString& passwd)
{
    // Name, key and retry budget change under one lock, so another thread cannot pair the new name
    // with the old key.
    updateWantedNetwork([&](WantedNetwork& w) {
        w.name = wifiId;
        w.passphrase = passwd;
        w.retriesLeft = kSwitchRetries;
    });
    connectToWantedNetwork();
}

void WifiSwitcherPrivate::connect()
{
    bool wantsNetwork = false;
    updateWantedNetwork([&](WantedNetwork& w) {
        wantsNetwork = !w.name.isEmpty();
        // With -1 the test for retries left fails at once, so the first failed attempt ends this
        // join.
        if (wantsNetwork)
            w.retriesLeft = -1;
    });
    if (wantsNetwork)
        connectToWantedNetwork();
}

QString WifiSwitcherPrivate::joinRefusal(const QString& name, const QString& passphrase)
{
    // The name and the key travel as XML text: what XML cannot carry would be dropped or refused on
    // the way, and the profile written would be another network's, or none.
    if (Wlan::firstCharacterXmlCannotCarry(name) >= 0)
        return ErrorMessage(QObject::tr("Network %1 is not joined: its name holds a character that a Wi-Fi profile "
                                        "cannot carry")
                                .arg(printableText(name)))
            .warning();
    // The name has passed the check above, so it goes into the message as it is.
    if (Wlan::firstCharacterXmlCannotCarry(passphrase) >= 0)
        return ErrorMessage(QObject::tr("Network %1 is not joined: its passphrase holds a character that a Wi-Fi "
                                        "profile cannot carry")
                                .arg(name))
            .warning();
    return QString();
}

void WifiSwitcherPrivate::connectToWantedNetwork()
{
    // The attempt works on a copy: no lock is held during the slow calls below, and a switch made
    // meanwhile does not mix into this one.
    const WantedNetwork w = wantedNetwork();
    // Nothing wanted: a hidden network, listed without a name, must not be joined instead.
    if (w.name.isEmpty())
        return;
    const QString refusal = joinRefusal(w.name, w.passphrase);
    if (!refusal.isEmpty()) {
        failJoin(w.name, refusal);
        return;
    }
    const std::optional<SeenNetwork> seen = findInterfaceSeeing(w.name);
    if (!seen) {
        failJoin(w.name,
                 ErrorMessage(
                     QObject::tr("Network %1 is not joined: no wireless interface sees it").arg(printableText(w.name)))
                     .warning());
        return;
    }
    const WlanInterface& iface = seen->iface;
    // The SSID is the access point's own bytes: a name that is not UTF-8 is listed with U+FFFD, whose
    // bytes are another network's.
    const QString xml =
        profileXml(w.name, seen->ssid, securityXml(QStringLiteral("WPA2PSK"), QStringLiteral("AES"), w.passphrase));

    // The first switch of an interface records what it was connected to; the record is taken
    // outside the lock and only added when no other thread added one meanwhile.
    if (!w.savedConnections.contains(iface.guidString())) {
        // The record may be empty and is stored all the same; the key then exists, and a later
        // switch does not overwrite it with a network joined in between.
        const std::optional<SavedConnection> before = iface.currentProfile();
        updateWantedNetwork([&](WantedNetwork& current) {
            if (!current.savedConnections.contains(iface.guidString()))
                current.savedConnections.insert(iface.guidString(), before);
        });
    }

    // An unfinished join's profile on another interface, or of another network, is not rewritten
    // below: it goes now.
    std::optional<PendingJoin> earlier;
    {
        std::lock_guard<std::mutex> lock(wantedMutex);
        // Swapping takes the record out under the lock, so just one thread gets to delete that
        // profile.
        earlier.swap(pendingJoin);
    }
    if (earlier && (earlier->iface.interfaceGuid() != iface.interfaceGuid() || earlier->profileName != w.name))
        earlier->iface.deleteProfile(earlier->profileName);

    SavedConnection written;
    // An empty text means success, and written then holds the profile name used to connect and, if
    // the join fails, to delete.
    const QString notWritten = iface.setProfile(w.name, xml, &written);
    if (!notWritten.isEmpty()) {
        failJoin(w.name, notJoined(w.name, notWritten));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(wantedMutex);
        // Recorded before connecting, since the completion may arrive on another thread before
        // connectProfile returns and has to find its join here.
        pendingJoin = PendingJoin{iface, written.profileName, seen->ssid};
    }
    const QString notStarted = iface.connectProfile(written.profileName);
    if (!notStarted.isEmpty())
        failJoin(w.name, notJoined(w.name, notStarted));
}

QString WifiSwitcherPrivate::notJoined(const QString& name, const QString& error)
{
    // One pass, so that a "%2" inside a network name is not filled in.
    return ErrorMessage(QObject::tr("Network %1 is not joined: %2").arg(printableText(name), error)).warning();
}

void WifiSwitcherPrivate::failJoin(const QString& network, const QString& reason)
{
    // Removed before the failure is reported, so that whoever hears of it finds nothing left.
    removeFailedJoin();
    emit joinFailed(network, reason);
    emit connectedStateChanged(false, network);
}

// Does nothing when no join is pending, so it may be called on any failure, even one that came
// before a profile was written.
void WifiSwitcherPrivate::removeFailedJoin()
{
    std::optional<PendingJoin> failed;
    {
        std::lock_guard<std::mutex> lock(wantedMutex);
        failed.swap(pendingJoin);
    }
    if (!failed)
        return;
    qCDebug(lcCamera).noquote() << "Removing the profile of the failed join:" << failed->profileName;
    failed->iface.deleteProfile(failed->profileName);
}

std::optional<SeenNetwork> WifiSwitcherPrivate::findInterfaceSeeing(const QString& name) const
{
    std::lock_guard<std::mutex> lock(interfaceMutex);
    // The first interface that lists the name wins, and one whose listing fails is skipped. The
    // result is a copy, so it stays usable after the lock is released and the list replaced.
    for (const WlanInterface& iface : interfaces) {
        QVector<AvailableNetwork> networks;
        if (!iface.availableNetworks(&networks).isEmpty())
            continue;
        for (const AvailableNetwork& network : networks)
            if (network.name == name)
                return SeenNetwork{iface, network.ssid};
    }
    return std::nullopt;
}

void WifiSwitcherPrivate::disconnectNetwork()
{
    // The name is remembered now and compared again at the end, because the calls in between run
    // without the lock.
    const QString name = wantedNetwork().name;
    if (name.isEmpty())
        return;
    if (const std::optional<SeenNetwork> seen = findInterfaceSeeing(name))
        seen->iface.disconnect();
    // A join given up before it completed leaves no profile with its key either.
    removeFailedJoin();
    // A switch to another network made meanwhile stays wanted.
    updateWantedNetwork([&](WantedNetwork& w) {
        if (w.name == name) {
            w.name.clear();
            w.passphrase.clear();
        }
    });
}

// Forgets the name and key only, and only while that network is still the wanted one; a written
// profile and a running connection stay as they are.
void WifiSwitcherPrivate::removeConfig(const QString& wifiId)
{
    updateWantedNetwork([&](WantedNetwork& w) {
        if (w.name == wifiId) {
            w.name.clear();
            w.passphrase.clear();
        }
    });
}

void WifiSwitcherPrivate::restoreNetwork()
{
    // Only the records are dropped, so the next switch of an interface records its connection
    // anew; nothing is reconnected here.
    updateWantedNetwork([](WantedNetwork& w) { w.savedConnections.clear(); });
}

void WifiSwitcherPrivate::updateInterfaces()
{
    if (!client) {
        setRadio(false);
        return;
    }
    QVector<Wlan::InterfaceInfo> list;
    const std::uint32_t code = client->enumInterfaces(&list);
    // A failed enumeration keeps the previous interfaces and radio state.
    if (code != Wlan::Success) {
        qCDebug(lcCamera).noquote() << "Error in WlanEnumInterfaces:" << client->systemErrorText(code);
        return;
    }
    std::vector<WlanInterface> fresh;
    fresh.reserve(static_cast<std::size_t>(list.size()));
    for (const Wlan::InterfaceInfo& info : list)
        fresh.emplace_back(client, info);
    // Worked out before the swap, after which fresh holds the old list. That old list is destroyed
    // at the end of the method, outside the lock.
    const bool on = !fresh.empty();
    {
        std::lock_guard<std::mutex> lock(interfaceMutex);
        interfaces.swap(fresh);
    }
    setRadio(on);
}

void WifiSwitcherPrivate::setRadio(bool on)
{
    // exchange: two threads seeing the same change report it once.
    if (radioOn.exchange(on) != on)
        emit wifiPowerStateChanged(on);
}

void WifiSwitcherPrivate::onNotification(const Wlan::Notification& data)
{
    if (data.source == Wlan::SourceAcm) {
        switch (data.code) {
        case Wlan::AcmConnectionComplete: {
            {
                // The join's own connection keeps its profile.
                std::lock_guard<std::mutex> lock(wantedMutex);
                // Both the interface and the raw SSID bytes have to match: if the interface
                // completes a connection to another network, the join stays pending and its
                // profile can still be removed.
                if (pendingJoin && pendingJoin->iface.interfaceGuid() == data.interfaceGuid &&
                    pendingJoin->ssid == data.ssid.toBytes())
                    pendingJoin.reset();
            }
            emit connectedStateChanged(true, ssidToString(data.ssid));
            break;
        }
        case Wlan::AcmConnectionAttemptFail:
            onConnectionAttemptFailed(ssidToString(data.ssid));
            break;
        // Only logged: break leads to the debug line below, while return skips it.
        case Wlan::AcmConnectionStart:
            break;
        case Wlan::AcmInterfaceArrival:
        case Wlan::AcmInterfaceRemoval:
            updateInterfaces();
            return;
        default:
            return;
        }
        qCDebug(lcCamera).noquote() << "Callback:" << notificationSourceName(data.source)
                                    << acmNotificationName(data.code);
    } else if (data.source == Wlan::SourceMsm && data.code == Wlan::MsmRadioStateChange) {
        // Either switch is enough to turn the radio off: software on with hardware off reports
        // false.
        setRadio(data.radio.softwareState != Wlan::RadioOff && data.radio.hardwareState != Wlan::RadioOff);
    }
}

void WifiSwitcherPrivate::onConnectionAttemptFailed(const QString& ssid)
{
    bool retry = false;
    updateWantedNetwork([&](WantedNetwork& w) {
        // Tested and spent under one lock, so two failures arriving together cannot use the same
        // retry.
        retry = w.retriesLeft > 0;
        if (retry)
            --w.retriesLeft;
    });
    if (!retry) {
        // The wanted name and key are kept after the last failure, so connect() can try the same
        // network again.
        failJoin(ssid,
                 ErrorMessage(
                     QObject::tr("Network %1 is not joined: every attempt to connect failed").arg(printableText(ssid)))
                     .warning());
        return;
    }
    // A timer can only be started on its own thread, and this may run on a notification's, so the
    // start is queued. Starting a running timer restarts it, so failures in quick succession lead
    // to one retry.
    QMetaObject::invokeMethod(&retryTimer, "start", Qt::QueuedConnection, Q_ARG(int, retryIntervalMs.load()));
}

void WifiSwitcherPrivate::retryConnect()
{
    qCDebug(lcCamera).noquote() << "WifiSwitcher reconnecting to:" << wantedNetwork().name;
    // The wanted network is read afresh: if it was given up during the pause, its name is empty
    // and nothing happens; if another was chosen, that one is joined.
    connectToWantedNetwork();
}
