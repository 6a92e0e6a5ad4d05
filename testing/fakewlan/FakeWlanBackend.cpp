/*
 * Plays a wireless LAN service in memory: one set of methods scripts interfaces, profiles and
 * results, the other answers the Wlan calls from them. Notifications are copied into a queue and
 * handed to the registered callback, in order, by a single delivery thread. mutex guards the
 * scripted state, the call log and the queue, while callbackMutex guards the callback and is held
 * as it runs. No method holds both at once, so a callback may call back into the backend, except
 * for close and registerNotification, which need callbackMutex.
 */
#include "FakeWlanBackend.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace {

// What setProfile returns for a profile it cannot use; systemErrorText has the matching text.
constexpr std::uint32_t kErrorBadProfile = 1206;

// The profile's own name, as the system reads it from the XML: the first "name" under the root.
QString nameOfProfile(const QString& xml)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("WLANProfile"))
        return QString();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("name"))
            return reader.readElementText();
        // Skips the whole child with all below it, so a "name" nested deeper, such as one inside
        // an SSID element, is not taken for the profile's.
        reader.skipCurrentElement();
    }
    return QString();
}

bool wellFormed(const QString& xml)
{
    // Reads to the end of the document, because nameOfProfile stops at the name and would not
    // notice broken XML after it. atEnd() also turns true on an error, which ends the loop.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

// The thread may run before the constructor returns, so the members that deliverLoop uses must be
// declared ahead of deliverer.
FakeWlanBackend::FakeWlanBackend()
    : deliverer([this] { deliverLoop(); })
{
}

FakeWlanBackend::~FakeWlanBackend()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that the delivery thread cannot miss it between testing its
        // condition and going to sleep.
        stopping = true;
    }
    queued.notify_all();
    // Waits for a callback still running; the thread uses members that are destroyed after this.
    deliverer.join();
}

void FakeWlanBackend::deliverLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The condition is tested before sleeping as well, so an item queued while a callback ran
        // is picked up without a new signal.
        queued.wait(lock, [this] { return stopping || !queue.empty(); });
        // Stopping wins over waiting items: what is left in the queue is dropped.
        if (stopping)
            return;
        // Copied out, because the queue may change once the mutex is released.
        const std::pair<bool, Wlan::Notification> item = queue.front();
        queue.pop_front();
        lock.unlock();
        {
            // The callback is looked up at delivery time, so a notification queued before close()
            // but reached after it goes nowhere, though it still counts as delivered.
            std::lock_guard<std::mutex> deliver(callbackMutex);
            if (callback)
                callback(item.first ? nullptr : &item.second);
        }
        lock.lock();
        // Counted after the callback has returned, so whoever sees the new count can rely on the
        // callback's effects.
        ++delivered;
        queued.notify_all();
    }
}

// The caller holds mutex. The flag stored with each item marks a null notification, which a copy
// alone could not tell from a default one.
void FakeWlanBackend::enqueue(const Wlan::Notification* notification)
{
    queue.emplace_back(notification == nullptr, notification ? *notification : Wlan::Notification());
    queued.notify_all();
}

// The caller holds mutex and must not use the pointer after releasing it, since adding or removing
// interfaces can move the entries.
FakeWlanBackend::Interface* FakeWlanBackend::find(const QUuid& guid)
{
    for (Interface& i : interfaceList)
        if (i.guid == guid)
            return &i;
    return nullptr;
}

const FakeWlanBackend::Interface* FakeWlanBackend::find(const QUuid& guid) const
{
    for (const Interface& i : interfaceList)
        if (i.guid == guid)
            return &i;
    return nullptr;
}

// The caller holds mutex, which keeps the log in the order in which the calls took effect.
void FakeWlanBackend::record(const QString& operation, const QUuid& guid, const QString& name)
{
    callLog.append(Call{operation, guid, name, Clock::now()});
}

void FakeWlanBackend::addInterface(const QUuid& guid, const QString& description)
{
    std::lock_guard<std::mutex> lock(mutex);
    Interface i;
    i.guid = guid;
    i.description = description;
    interfaceList.append(i);
}

void FakeWlanBackend::removeInterface(const QUuid& guid)
{
    std::lock_guard<std::mutex> lock(mutex);
    interfaceList.erase(
        std::remove_if(interfaceList.begin(), interfaceList.end(), [&](const Interface& i) { return i.guid == guid; }),
        interfaceList.end());
}

// An unknown guid changes nothing and is not reported; the other setters that take a guid behave
// the same way.
void FakeWlanBackend::setVisibleNetworks(const QUuid& guid, const QStringList& networks)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Interface* i = find(guid))
        i->visible = networks;
}

void FakeWlanBackend::addVisibleNetwork(const QUuid& guid, const QString& network)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Interface* i = find(guid))
        i->visible.append(network);
}

void FakeWlanBackend::storeProfile(const QUuid& guid, const QString& name, const QString& xml)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Interface* i = find(guid))
        i->profiles.insert(name, xml);
}

// Sets the state directly: nothing is logged and no notification is queued.
void FakeWlanBackend::setConnectedProfile(const QUuid& guid, const QString& name, const QString& xml)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (Interface* i = find(guid)) {
        i->profiles.insert(name, xml);
        i->current = name;
    }
}

void FakeWlanBackend::setConnectSucceeds(bool succeeds)
{
    std::lock_guard<std::mutex> lock(mutex);
    connectSucceeds = succeeds;
}

// With false, connectProfile queues only the start of an attempt, and the outcome is left to a
// later postConnection.
void FakeWlanBackend::setConnectAttemptsEnd(bool end)
{
    std::lock_guard<std::mutex> lock(mutex);
    connectAttemptsEnd = end;
}

void FakeWlanBackend::setOpenResult(std::uint32_t code)
{
    std::lock_guard<std::mutex> lock(mutex);
    openResult = code;
}

void FakeWlanBackend::setSetProfileResult(std::uint32_t code, std::uint32_t reason)
{
    std::lock_guard<std::mutex> lock(mutex);
    setProfileResult = code;
    setProfileReason = reason;
}

void FakeWlanBackend::setGetProfileResult(std::uint32_t code)
{
    std::lock_guard<std::mutex> lock(mutex);
    getProfileResult = code;
}

void FakeWlanBackend::setCurrentConnectionSize(std::uint32_t size)
{
    std::lock_guard<std::mutex> lock(mutex);
    connectionSize = size;
}

void FakeWlanBackend::post(const Wlan::Notification* notification)
{
    std::lock_guard<std::mutex> lock(mutex);
    enqueue(notification);
}

// Queues a notification only: the interface's current profile stays as it was, and the
// notification names no interface.
void FakeWlanBackend::postConnection(std::uint32_t code, const QString& ssid)
{
    Wlan::Notification n;
    n.source = Wlan::SourceAcm;
    n.code = code;
    n.ssid = Wlan::Dot11Ssid::fromBytes(ssid.toUtf8());
    std::lock_guard<std::mutex> lock(mutex);
    // Logged under the same lock as the queueing, so the entry is there before the callback can
    // hear of the failure.
    if (code == Wlan::AcmConnectionAttemptFail)
        record(QStringLiteral("failed"), QUuid(), ssid);
    // post() would lock mutex a second time, hence the direct call.
    enqueue(&n);
}

void FakeWlanBackend::postRadio(std::uint32_t software, std::uint32_t hardware)
{
    Wlan::Notification n;
    n.source = Wlan::SourceMsm;
    n.code = Wlan::MsmRadioStateChange;
    n.radio.softwareState = software;
    n.radio.hardwareState = hardware;
    post(&n);
}

QString FakeWlanBackend::profileXml(const QUuid& guid, const QString& name) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const Interface* i = find(guid);
    return i ? i->profiles.value(name) : QString();
}

QVector<FakeWlanBackend::Call> FakeWlanBackend::calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return callLog;
}

int FakeWlanBackend::callCount(const QString& operation) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(
        std::count_if(callLog.begin(), callLog.end(), [&](const Call& c) { return c.operation == operation; }));
}

int FakeWlanBackend::deliveredNotifications() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return delivered;
}

std::uint32_t FakeWlanBackend::open(std::uint32_t clientVersion, std::uint32_t* negotiatedVersion)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The scripted result comes before the version check, and the negotiated version is written
    // only on success.
    if (openResult != Wlan::Success)
        return openResult;
    if (clientVersion != Wlan::ClientVersion)
        return Wlan::ErrorInvalidParameter;
    *negotiatedVersion = clientVersion;
    opened = true;
    return Wlan::Success;
}

void FakeWlanBackend::close()
{
    {
        // Waits for a running callback to end; once this block is left, the old callback is not
        // called again. Calling close() from inside the callback would therefore block on itself.
        std::lock_guard<std::mutex> deliver(callbackMutex);
        callback = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    opened = false;
}

std::uint32_t FakeWlanBackend::enumInterfaces(QVector<Wlan::InterfaceInfo>* interfaces)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened)
        return Wlan::ErrorInvalidState;
    interfaces->clear();
    for (const Interface& i : interfaceList)
        interfaces->append(Wlan::InterfaceInfo{i.guid, i.description});
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::registerNotification(std::uint32_t sourceMask, Wlan::NotificationCallback cb)
{
    if (sourceMask != Wlan::SourceAll)
        return Wlan::ErrorInvalidParameter;
    // Replacing the callback also waits for a running one to end.
    std::lock_guard<std::mutex> deliver(callbackMutex);
    callback = std::move(cb);
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::availableNetworks(const QUuid& interfaceGuid, QVector<Wlan::Dot11Ssid>* networks)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Interface* i = find(interfaceGuid);
    if (!opened || !i)
        return Wlan::ErrorNotFound;
    networks->clear();
    for (const QString& name : i->visible)
        networks->append(Wlan::Dot11Ssid::fromBytes(name.toUtf8()));
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::currentConnection(const QUuid& interfaceGuid, Wlan::ConnectionAttributes* attributes,
                                                 std::uint32_t* dataSize)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Interface* i = find(interfaceGuid);
    if (!opened || !i)
        return Wlan::ErrorNotFound;
    if (i->current.isEmpty())
        return Wlan::ErrorInvalidState;
    attributes->profileName = i->current;
    // The profile name doubles as the network's SSID, as it does in connectProfile. The size
    // reported next is the scripted one, whatever the attributes hold.
    attributes->ssid = Wlan::Dot11Ssid::fromBytes(i->current.toUtf8());
    *dataSize = connectionSize;
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::getProfile(const QUuid& interfaceGuid, const QString& name, QString* xml)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Interface* i = find(interfaceGuid);
    // A missing profile is reported as not found even when another failure is scripted.
    if (!opened || !i || !i->profiles.contains(name))
        return Wlan::ErrorNotFound;
    if (getProfileResult != Wlan::Success)
        return getProfileResult;
    *xml = i->profiles.value(name);
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::setProfile(const QUuid& interfaceGuid, std::uint32_t flags, const QString& xml,
                                          bool overwrite, std::uint32_t* reasonCode)
{
    const QString name = nameOfProfile(xml);
    // Copied under the lock and called after its release, so that the listener can use the backend
    // without blocking on mutex.
    ProfileListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Interface* i = find(interfaceGuid);
        if (!opened || !i)
            return Wlan::ErrorNotFound;
        *reasonCode = 0;
        // A scripted failure applies before the profile is examined and leaves neither a log entry
        // nor a change.
        if (setProfileResult != Wlan::Success) {
            *reasonCode = setProfileReason;
            return setProfileResult;
        }
        if (flags != Wlan::ProfileUser || !wellFormed(xml) || name.isEmpty()) {
            *reasonCode = 1; // the profile could not be read
            return kErrorBadProfile;
        }
        if (i->profiles.contains(name) && !overwrite)
            return 183; // already exists
        // Reached only when the profile will be stored, so refused calls do not appear in the log.
        record(QStringLiteral("setProfile"), interfaceGuid, name);
        i->profiles.insert(name, xml);
        listener = profileListener;
    }
    if (listener)
        listener(QStringLiteral("setProfile"), name);
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::deleteProfile(const QUuid& interfaceGuid, const QString& name)
{
    ProfileListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Interface* i = find(interfaceGuid);
        if (!opened || !i || !i->profiles.contains(name))
            return Wlan::ErrorNotFound;
        record(QStringLiteral("deleteProfile"), interfaceGuid, name);
        // Only the stored profile goes: an interface connected through it keeps it as its current
        // one.
        i->profiles.remove(name);
        listener = profileListener;
    }
    if (listener)
        listener(QStringLiteral("deleteProfile"), name);
    return Wlan::Success;
}

void FakeWlanBackend::setProfileListener(ProfileListener listener)
{
    std::lock_guard<std::mutex> lock(mutex);
    profileListener = std::move(listener);
}

// Logs the attempt and queues its start and, unless attempts are left open, its outcome. A success
// logs "connect" and makes the profile current; a failure logs "connect" and "failed" and leaves
// the current profile alone. All of it happens under one lock, so nothing can be queued between
// start and outcome, and the new state is in place before either is delivered.
std::uint32_t FakeWlanBackend::connectProfile(const QUuid& interfaceGuid, const QString& profileName)
{
    std::lock_guard<std::mutex> lock(mutex);
    Interface* i = find(interfaceGuid);
    if (!opened || !i || !i->profiles.contains(profileName))
        return Wlan::ErrorNotFound;
    record(QStringLiteral("connect"), interfaceGuid, profileName);
    Wlan::Notification n;
    n.source = Wlan::SourceAcm;
    n.interfaceGuid = interfaceGuid;
    n.ssid = Wlan::Dot11Ssid::fromBytes(profileName.toUtf8());
    n.code = Wlan::AcmConnectionStart;
    // The queue keeps a copy, so n can be changed below for the outcome.
    enqueue(&n);
    if (!connectAttemptsEnd)
        return Wlan::Success;
    if (connectSucceeds) {
        i->current = profileName;
        n.code = Wlan::AcmConnectionComplete;
    } else {
        record(QStringLiteral("failed"), interfaceGuid, profileName);
        n.code = Wlan::AcmConnectionAttemptFail;
        n.reasonCode = 1;
    }
    enqueue(&n);
    return Wlan::Success;
}

std::uint32_t FakeWlanBackend::disconnect(const QUuid& interfaceGuid)
{
    std::lock_guard<std::mutex> lock(mutex);
    Interface* i = find(interfaceGuid);
    if (!opened || !i)
        return Wlan::ErrorNotFound;
    // Logged before the clearing, which would lose the name. Without a connection the call still
    // succeeds and logs an empty name; no notification is queued in either case.
    record(QStringLiteral("disconnect"), interfaceGuid, i->current);
    i->current.clear();
    return Wlan::Success;
}

QString FakeWlanBackend::systemErrorText(std::uint32_t code) const
{
    switch (code) {
    case Wlan::ErrorInvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case Wlan::ErrorNotFound:
        return QStringLiteral("Element not found.");
    case Wlan::ErrorServiceNotActive:
        return QStringLiteral("The service has not been started.");
    case Wlan::ErrorInvalidState:
        return QStringLiteral("The group or resource is not in the correct state to perform the requested operation.");
    case kErrorBadProfile:
        return QStringLiteral("The network connection profile is corrupted.");
    default:
        // Codes without a text here, including scripted ones, give a null string.
        return QString();
    }
}
