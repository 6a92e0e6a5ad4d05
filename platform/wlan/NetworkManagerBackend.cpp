/*
 * Offers Wi-Fi interfaces, profiles and connections in the terms of the Wlan interface by making
 * blocking D-Bus calls to NetworkManager. open() must succeed first, and enumInterfaces() must
 * then fill the table that turns an interface GUID into a device path, since the per-interface
 * calls look their device up there. connectProfile() notes a pending attempt, which
 * deviceStateChanged() later settles with a notification. The mutex guards the open flag, the
 * callback with its mask, the device table and the pending attempts; bus and listener lie outside
 * it, so open() and close() must not overlap other calls.
 */
#include "NetworkManagerBackend.h"

#include "NetworkManagerListener.h"
#include "ProfileFields.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QSettings>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {

using ConnectionSettings = QMap<QString, QVariantMap>;

// The service name and the manager's interface are the same text but fill different arguments of a
// call, so each has its own constant.
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kManagerIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessIface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPointIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr std::uint32_t kDeviceTypeWifi = 2;
constexpr std::uint32_t kDeviceStateActivated = 100;
constexpr std::uint32_t kDeviceStateFailed = 120;
// Results beyond those of Wlan: setProfile() returns the first and gives the second only through
// reasonCode. systemErrorText() has a text for the first alone.
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorBadProfile = 1206;

// Interfaces are named by GUID, as the switcher expects; one made from the device's path stays
// the same for as long as NetworkManager keeps the device.
const QUuid kDeviceNamespace(QStringLiteral("{7d0f3c52-5a0e-4c7e-9a43-2f1b6c1e8d20}"));

// A version 5 UUID is a hash of the path: the same path gives the same GUID in every run, but the
// path cannot be computed back. devicesByGuid exists for that direction.
QUuid guidOf(const QString& devicePath)
{
    return QUuid::createUuidV5(kDeviceNamespace, devicePath);
}

// A text element whose text reads back as written: a reader takes a CR for a line end, so it goes as a
// character reference.
void writeTextElement(QXmlStreamWriter& w, const QString& element, const QString& text)
{
    w.writeStartElement(element);
    // "a\rb" splits into "a" and "b" and is written as a&#13;b.
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            w.writeEntityReference(QStringLiteral("#13"));
        // Empty pieces come from a CR at either end or from two in a row; "\r\r" gives three of
        // them and so just the two references.
        if (!lines[i].isEmpty())
            w.writeCharacters(lines[i]);
    }
    w.writeEndElement();
}

// The SSID as text, for display only (its bytes go as hex): what is not UTF-8, or what XML cannot carry,
// shows as U+FFFD.
QString displayedSsid(const QByteArray& ssid)
{
    // The length is passed along because an SSID may contain a zero byte, which would otherwise
    // end the text.
    QString text = QString::fromUtf8(ssid.constData(), ssid.size());
    // Each pass replaces one character and searches again; the loop ends because XML can carry
    // U+FFFD itself.
    for (int i = Wlan::firstCharacterXmlCannotCarry(text); i >= 0; i = Wlan::firstCharacterXmlCannotCarry(text))
        text[i] = QChar::ReplacementCharacter;
    return text;
}

// A profile as NetworkManager's saved connection describes it; never with its key. name is one that
// XML can carry.
QString profileWithoutKey(const QString& name, const QByteArray& ssid, bool protectedByKey)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("WLANProfile"));
    // Written while the WLANProfile start tag is still open, so it becomes that element's xmlns
    // and covers everything nested in it.
    w.writeDefaultNamespace(QStringLiteral("http://www.microsoft.com/networking/WLAN/profile/v1"));
    writeTextElement(w, QStringLiteral("name"), name);
    w.writeStartElement(QStringLiteral("SSIDConfig"));
    w.writeStartElement(QStringLiteral("SSID"));
    // The exact bytes, two digits each: the SSID "Home" becomes 486F6D65. This form loses nothing,
    // unlike the name below.
    w.writeTextElement(QStringLiteral("hex"), QString::fromLatin1(ssid.toHex().toUpper()));
    writeTextElement(w, QStringLiteral("name"), displayedSsid(ssid));
    // Closes SSID, then SSIDConfig.
    w.writeEndElement();
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("connectionType"), QStringLiteral("ESS"));
    w.writeStartElement(QStringLiteral("MSM"));
    w.writeStartElement(QStringLiteral("security"));
    w.writeStartElement(QStringLiteral("authEncryption"));
    // Whether the connection has a security section is all that is known here, so the choice is
    // between two fixed pairs: WPA2PSK with AES, or open with none.
    w.writeTextElement(QStringLiteral("authentication"),
                       protectedByKey ? QStringLiteral("WPA2PSK") : QStringLiteral("open"));
    w.writeTextElement(QStringLiteral("encryption"), protectedByKey ? QStringLiteral("AES") : QStringLiteral("none"));
    // The four ends close authEncryption, security, MSM and WLANProfile, in this order.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Unpacks a GetSettings reply, a map of sections each holding named values. Qt leaves such a
// nested map as a QDBusArgument, which is streamed out here. An error reply gives an empty map, so
// lookups in it give empty values.
ConnectionSettings readSettings(const QDBusMessage& reply)
{
    ConnectionSettings settings;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().at(0).value<QDBusArgument>() >> settings;
    return settings;
}

} // namespace

NetworkManagerBackend::NetworkManagerBackend(QString busAddress)
    : busAddress(std::move(busAddress))
{
    // Sending the nested map in setProfile() needs its type registered with Qt D-Bus; without this
    // the AddConnection call could not be marshalled.
    qDBusRegisterMetaType<ConnectionSettings>();
    notificationThread.setObjectName(QStringLiteral("NetworkManager notifications"));
}

// The notification thread has to be stopped before its QThread member is destroyed, as Qt aborts
// on destroying a running thread. For a backend that is not open, close() returns at once.
NetworkManagerBackend::~NetworkManagerBackend()
{
    close();
}

// The setting holds either "system" for the system bus or the address of another bus, which open()
// then connects to privately.
std::shared_ptr<Wlan::Backend> NetworkManagerBackend::fromSettings()
{
    return std::make_shared<NetworkManagerBackend>(
        QSettings().value(QStringLiteral("wlan/networkManagerBus"), QStringLiteral("system")).toString());
}

// Takes the mutex, which is not recursive, so it must not be called with the mutex held.
bool NetworkManagerBackend::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return opened;
}

// Connects to the bus, checks that NetworkManager answers and starts the notification thread. On a
// backend already open it changes nothing and leaves negotiatedVersion as it was.
std::uint32_t NetworkManagerBackend::open(std::uint32_t clientVersion, std::uint32_t* negotiatedVersion)
{
    if (isOpen())
        return Wlan::Success;
    if (busAddress == QLatin1String("system")) {
        bus = std::make_unique<QDBusConnection>(QDBusConnection::systemBus());
    } else {
        // Connection names are shared by the whole process; the object's own address in hex keeps
        // two backends apart.
        connectionName = QStringLiteral("ixa-wlan-%1").arg(quintptr(this), 0, 16);
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress, connectionName));
    }
    // A bus can be up without NetworkManager on it, so a property is read as a probe: an invalid
    // answer means the service is not there.
    if (!bus->isConnected() || !property(kManagerPath, kManagerIface, QStringLiteral("Version")).isValid()) {
        bus.reset();
        // Only a private connection has a name. The system bus connection is shared by the process
        // and is left alone.
        if (!connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName);
        return Wlan::ErrorServiceNotActive;
    }
    // There is no version to negotiate, so the client gets back the one it asked for.
    if (negotiatedVersion)
        *negotiatedVersion = clientVersion;
    // The order matters: the listener moves to its thread before any signal is connected, so its
    // slots run there from the first signal on. When the thread finishes, the listener is deleted
    // with it.
    listener = new NetworkManagerListener(this);
    listener->moveToThread(&notificationThread);
    QObject::connect(&notificationThread, &QThread::finished, listener, &QObject::deleteLater);
    notificationThread.start();
    // Signals reach the listener on its thread; an empty path matches every device.
    bus->connect(kService, QString(), kDeviceIface, QStringLiteral("StateChanged"), listener,
                 SLOT(deviceStateChanged(uint, uint, uint)));
    bus->connect(kService, kManagerPath, kPropertiesIface, QStringLiteral("PropertiesChanged"), listener,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // Set last, so deliver() drops whatever arrives while the setup is still under way.
    std::lock_guard<std::mutex> lock(mutex);
    opened = true;
    return Wlan::Success;
}

// Ends notifications first, then the thread, then the bus. It waits for the notification thread
// and so must run on another one. A second call does nothing.
void NetworkManagerBackend::close()
{
    {
        // The lock is released before the wait below: deliver() takes the same mutex on the
        // notification thread, and holding it here could block both threads for good.
        std::lock_guard<std::mutex> lock(mutex);
        if (!opened)
            return;
        opened = false;
        callback = nullptr;
        pending.clear();
    }
    // The arguments repeat those of open() exactly, since Qt finds the subscription to remove by
    // comparing them.
    bus->disconnect(kService, QString(), kDeviceIface, QStringLiteral("StateChanged"), listener,
                    SLOT(deviceStateChanged(uint, uint, uint)));
    bus->disconnect(kService, kManagerPath, kPropertiesIface, QStringLiteral("PropertiesChanged"), listener,
                    SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    notificationThread.quit();
    // A callback already running on that thread ends before this returns.
    notificationThread.wait();
    // Only the pointer is cleared; the object goes through the deleteLater connected in open().
    listener = nullptr;
    bus.reset();
    if (!connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName);
}

// Reads one property with a blocking call. A failure gives an invalid QVariant, which converts to
// 0, false or an empty text, so callers can convert without checking first.
QVariant NetworkManagerBackend::property(const QString& path, const QString& interface, const QString& name) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kPropertiesIface, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus->call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    // Get wraps its answer in a D-Bus variant, which is unwrapped here to give callers the plain
    // value.
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// Knows only the devices of the last enumInterfaces() call. Any other GUID gives an empty path,
// which the callers answer with ErrorNotFound.
QString NetworkManagerBackend::devicePath(const QUuid& guid) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return devicesByGuid.value(guid.toString());
}

// Computed from the path alone, so it also works for a device that is not in the table.
QUuid NetworkManagerBackend::guidForPath(const QString& path) const
{
    return guidOf(path);
}

// Lists the Wi-Fi devices and rebuilds the GUID table from them. If GetDevices fails, both the
// caller's list and the table stay as they were.
std::uint32_t NetworkManagerBackend::enumInterfaces(QVector<Wlan::InterfaceInfo>* interfaces)
{
    if (!isOpen())
        return Wlan::ErrorInvalidState;
    const QDBusReply<QList<QDBusObjectPath>> devices =
        bus->call(QDBusMessage::createMethodCall(kService, kManagerPath, kManagerIface, QStringLiteral("GetDevices")));
    if (!devices.isValid())
        return Wlan::ErrorServiceNotActive;
    // Filled aside because each device costs further D-Bus calls, which should not run under the
    // mutex; the finished table replaces the old one in one step, dropping devices that are gone.
    QHash<QString, QString> table;
    interfaces->clear();
    for (const QDBusObjectPath& device : devices.value()) {
        const QString path = device.path();
        // A device whose type cannot be read gives 0 and is skipped like a wired one.
        if (property(path, kDeviceIface, QStringLiteral("DeviceType")).toUInt() != kDeviceTypeWifi)
            continue;
        Wlan::InterfaceInfo info;
        info.guid = guidOf(path);
        info.description = property(path, kDeviceIface, QStringLiteral("Interface")).toString();
        interfaces->append(info);
        table.insert(info.guid.toString(), path);
    }
    std::lock_guard<std::mutex> lock(mutex);
    devicesByGuid = table;
    return Wlan::Success;
}

// Holds one callback at a time: a new registration replaces the previous callback and mask. It
// needs an open backend, and close() forgets the callback.
std::uint32_t NetworkManagerBackend::registerNotification(std::uint32_t mask, Wlan::NotificationCallback cb)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!opened)
        return Wlan::ErrorInvalidState;
    sourceMask = mask;
    callback = std::move(cb);
    return Wlan::Success;
}

// Gives one entry per access point, so a network served by three of them appears three times.
std::uint32_t NetworkManagerBackend::availableNetworks(const QUuid& interfaceGuid, QVector<Wlan::Dot11Ssid>* networks)
{
    const QString device = devicePath(interfaceGuid);
    if (device.isEmpty())
        return Wlan::ErrorNotFound;
    const QDBusReply<QList<QDBusObjectPath>> points = bus->call(
        QDBusMessage::createMethodCall(kService, device, kWirelessIface, QStringLiteral("GetAllAccessPoints")));
    if (!points.isValid())
        return Wlan::ErrorInvalidState;
    networks->clear();
    for (const QDBusObjectPath& point : points.value()) {
        const QByteArray ssid = property(point.path(), kAccessPointIface, QStringLiteral("Ssid")).toByteArray();
        // An access point that hides its network reports an empty SSID and is left out.
        if (!ssid.isEmpty())
            networks->append(Wlan::Dot11Ssid::fromBytes(ssid));
    }
    return Wlan::Success;
}

// Follows object paths: from the device to its active connection, whose Id is the profile name,
// and from there to the access point in SpecificObject, which has the SSID. On an error neither
// output is written.
std::uint32_t NetworkManagerBackend::currentConnection(const QUuid& interfaceGuid,
                                                       Wlan::ConnectionAttributes* attributes, std::uint32_t* dataSize)
{
    const QString device = devicePath(interfaceGuid);
    if (device.isEmpty())
        return Wlan::ErrorNotFound;
    const QString active =
        property(device, kDeviceIface, QStringLiteral("ActiveConnection")).value<QDBusObjectPath>().path();
    // NetworkManager writes "/" where there is no object; an empty path means the property could
    // not be read.
    if (active.isEmpty() || active == QLatin1String("/"))
        return Wlan::ErrorInvalidState; // not connected, as the system answers
    attributes->profileName = property(active, kActiveIface, QStringLiteral("Id")).toString();
    const QString point =
        property(active, kActiveIface, QStringLiteral("SpecificObject")).value<QDBusObjectPath>().path();
    attributes->ssid =
        Wlan::Dot11Ssid::fromBytes(property(point, kAccessPointIface, QStringLiteral("Ssid")).toByteArray());
    *dataSize = Wlan::ConnectionAttributesSize;
    return Wlan::Success;
}

// Searches the saved connections by their id, at the cost of one GetSettings call for each until a
// match. Ids need not be unique in NetworkManager, and the first match wins. An empty result means
// no match or a failed listing.
QString NetworkManagerBackend::connectionPathForId(const QString& id) const
{
    const QDBusReply<QList<QDBusObjectPath>> connections = bus->call(
        QDBusMessage::createMethodCall(kService, kSettingsPath, kSettingsIface, QStringLiteral("ListConnections")));
    if (!connections.isValid())
        return QString();
    for (const QDBusObjectPath& connection : connections.value()) {
        // GetSettings leaves the secrets out; they are never asked for.
        const ConnectionSettings settings = readSettings(bus->call(QDBusMessage::createMethodCall(
            kService, connection.path(), kConnectionIface, QStringLiteral("GetSettings"))));
        if (settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString() == id)
            return connection.path();
    }
    return QString();
}

// The interface must be known, but the profile is looked up among all saved connections and is not
// tied to that device.
std::uint32_t NetworkManagerBackend::getProfile(const QUuid& interfaceGuid, const QString& name, QString* xml)
{
    if (devicePath(interfaceGuid).isEmpty())
        return Wlan::ErrorNotFound;
    const QString path = connectionPathForId(name);
    if (path.isEmpty())
        return Wlan::ErrorNotFound;
    // A connection named with what XML cannot carry, made by another program, has no profile to give.
    if (Wlan::firstCharacterXmlCannotCarry(name) >= 0)
        return Wlan::ErrorInvalidParameter;
    // Read again, as the search returns only the path.
    const ConnectionSettings settings = readSettings(
        bus->call(QDBusMessage::createMethodCall(kService, path, kConnectionIface, QStringLiteral("GetSettings"))));
    const QByteArray ssid =
        settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray();
    *xml = profileWithoutKey(name, ssid, settings.contains(QStringLiteral("802-11-wireless-security")));
    return Wlan::Success;
}

// Saves a profile as a NetworkManager connection under the profile's name. An existing connection
// of that name is kept, refused or replaced, depending on the key and on overwrite.
std::uint32_t NetworkManagerBackend::setProfile(const QUuid& interfaceGuid, std::uint32_t flags, const QString& xml,
                                                bool overwrite, std::uint32_t* reasonCode)
{
    Q_UNUSED(flags);
    // Cleared up front, so the returns that give no reason leave 0 behind; the caller may pass
    // null.
    if (reasonCode)
        *reasonCode = 0;
    if (devicePath(interfaceGuid).isEmpty())
        return Wlan::ErrorNotFound;
    const Wlan::ProfileFields fields = Wlan::parseProfile(xml);
    if (!fields.valid) {
        if (reasonCode)
            *reasonCode = kErrorBadProfile;
        return Wlan::ErrorInvalidParameter;
    }
    const QString existing = connectionPathForId(fields.name);
    if (!existing.isEmpty()) {
        // A profile read back carries no key: the saved connection already holds it.
        if (fields.key.isEmpty())
            return Wlan::Success;
        if (!overwrite)
            return kErrorAlreadyExists;
        // Deleted because AddConnection would accept a second connection with the same id, and
        // lookups by name could then find the old one.
        bus->call(QDBusMessage::createMethodCall(kService, existing, kConnectionIface, QStringLiteral("Delete")));
    }
    ConnectionSettings settings;
    // The connection gets a fresh UUID even when it replaces another. With autoconnect off,
    // NetworkManager does not join the network by itself; connectProfile() starts it.
    settings[QStringLiteral("connection")] = {
        {QStringLiteral("id"), fields.name},
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
        {QStringLiteral("autoconnect"), false}};
    // The SSID goes as raw bytes, so names that are not UTF-8 survive.
    settings[QStringLiteral("802-11-wireless")] = {{QStringLiteral("ssid"), fields.ssid},
                                                   {QStringLiteral("mode"), QStringLiteral("infrastructure")}};
    // Without a key the security section is absent, which makes the network an open one;
    // getProfile() reads the same absence back as "open".
    if (!fields.key.isEmpty()) {
        // The key as the connection's secret, kept by NetworkManager (psk-flags 0).
        settings[QStringLiteral("802-11-wireless-security")] = {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                                                                {QStringLiteral("psk"), fields.key},
                                                                {QStringLiteral("psk-flags"), 0u}};
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kSettingsPath, kSettingsIface, QStringLiteral("AddConnection"));
    call << QVariant::fromValue(settings);
    const QDBusMessage reply = bus->call(call);
    // NetworkManager checks the settings itself, and a refusal is reported like a profile that did
    // not parse.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (reasonCode)
            *reasonCode = kErrorBadProfile;
        return Wlan::ErrorInvalidParameter;
    }
    return Wlan::Success;
}

// Deletes the first saved connection of that name, whichever interface it was used on. The
// interface only has to be a known one.
std::uint32_t NetworkManagerBackend::deleteProfile(const QUuid& interfaceGuid, const QString& name)
{
    if (devicePath(interfaceGuid).isEmpty())
        return Wlan::ErrorNotFound;
    const QString path = connectionPathForId(name);
    if (path.isEmpty())
        return Wlan::ErrorNotFound;
    const QDBusMessage reply =
        bus->call(QDBusMessage::createMethodCall(kService, path, kConnectionIface, QStringLiteral("Delete")));
    return reply.type() == QDBusMessage::ReplyMessage ? Wlan::Success : Wlan::ErrorInvalidState;
}

// Returns once NetworkManager has accepted the request, not once the network is joined; the
// outcome comes later as a notification from deviceStateChanged().
std::uint32_t NetworkManagerBackend::connectProfile(const QUuid& interfaceGuid, const QString& profileName)
{
    const QString device = devicePath(interfaceGuid);
    if (device.isEmpty())
        return Wlan::ErrorNotFound;
    const QString connection = connectionPathForId(profileName);
    if (connection.isEmpty())
        return Wlan::ErrorNotFound;
    const ConnectionSettings settings = readSettings(bus->call(
        QDBusMessage::createMethodCall(kService, connection, kConnectionIface, QStringLiteral("GetSettings"))));
    const QByteArray ssid =
        settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Noted before the call, because the device's state can change on the notification thread
        // while this one still waits for the reply. A newer attempt on the same device replaces
        // the older one.
        pending.insert(device, Pending{ssid});
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManagerIface, QStringLiteral("ActivateConnection"));
    // The last argument would name an access point; "/" leaves the choice to NetworkManager.
    call << QVariant::fromValue(QDBusObjectPath(connection)) << QVariant::fromValue(QDBusObjectPath(device))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    const QDBusMessage reply = bus->call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::lock_guard<std::mutex> lock(mutex);
        // No attempt has begun, so a later state change of the device must not be taken for its
        // outcome.
        pending.remove(device);
        return Wlan::ErrorInvalidState;
    }
    // Announced only after the request was accepted; a refused one is told by the return value
    // alone.
    Wlan::Notification start;
    start.source = Wlan::SourceAcm;
    start.code = Wlan::AcmConnectionStart;
    start.interfaceGuid = interfaceGuid;
    start.ssid = Wlan::Dot11Ssid::fromBytes(ssid);
    // On the notification thread, as every other notification.
    QMetaObject::invokeMethod(
        listener, [this, start] { deliver(start); }, Qt::QueuedConnection);
    return Wlan::Success;
}

std::uint32_t NetworkManagerBackend::disconnect(const QUuid& interfaceGuid)
{
    const QString device = devicePath(interfaceGuid);
    if (device.isEmpty())
        return Wlan::ErrorNotFound;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The attempt is forgotten before the call, so a state change that follows is not reported
        // as its outcome.
        pending.remove(device);
    }
    const QDBusMessage reply =
        bus->call(QDBusMessage::createMethodCall(kService, device, kDeviceIface, QStringLiteral("Disconnect")));
    return reply.type() == QDBusMessage::ReplyMessage ? Wlan::Success : Wlan::ErrorInvalidState;
}

// Fixed English texts for the codes listed here; any other code, such as kErrorBadProfile, gives
// an empty text.
QString NetworkManagerBackend::systemErrorText(std::uint32_t code) const
{
    switch (code) {
    case Wlan::Success:
        return QStringLiteral("The operation completed successfully.");
    case Wlan::ErrorInvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case Wlan::ErrorNotFound:
        return QStringLiteral("Element not found.");
    case Wlan::ErrorServiceNotActive:
        return QStringLiteral("The service has not been started.");
    case Wlan::ErrorInvalidState:
        return QStringLiteral("The group or resource is not in the correct state to perform the requested operation.");
    case kErrorAlreadyExists:
        return QStringLiteral("Cannot create a file when that file already exists.");
    default:
        return QString();
    }
}

// Passes a notification to the registered callback if the backend is open and the mask contains
// the source's bit.
void NetworkManagerBackend::deliver(const Wlan::Notification& notification)
{
    Wlan::NotificationCallback cb;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!opened || !(sourceMask & notification.source))
            return;
        // Copied so that the call below runs without the mutex: a callback that calls back into
        // the backend would otherwise lock it twice and hang.
        cb = callback;
    }
    if (cb)
        cb(&notification);
}

// Turns a device's final state into the result of the attempt connectProfile() noted. State 100
// gives AcmConnectionComplete and 120 gives AcmConnectionAttemptFail; states in between are
// ignored and leave the attempt pending.
void NetworkManagerBackend::deviceStateChanged(const QString& devicePath, std::uint32_t newState, std::uint32_t reason)
{
    if (newState != kDeviceStateActivated && newState != kDeviceStateFailed)
        return;
    Pending attempt;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = pending.find(devicePath);
        // Connections made by other programs have no pending attempt and are not reported.
        if (it == pending.end())
            return;
        attempt = it.value();
        // Removed on the first final state, so each attempt is reported at most once.
        pending.erase(it);
    }
    Wlan::Notification n;
    n.source = Wlan::SourceAcm;
    n.code = newState == kDeviceStateActivated ? Wlan::AcmConnectionComplete : Wlan::AcmConnectionAttemptFail;
    n.interfaceGuid = guidOf(devicePath);
    n.ssid = Wlan::Dot11Ssid::fromBytes(attempt.ssid);
    // NetworkManager's own reason number, passed on untranslated.
    n.reasonCode = reason;
    deliver(n);
}

// Reports the radio's two switches together, although a change signal names just the properties
// that changed.
void NetworkManagerBackend::managerPropertiesChanged(const QVariantMap& changed)
{
    const QString software = QStringLiteral("WirelessEnabled");
    const QString hardware = QStringLiteral("WirelessHardwareEnabled");
    if (!changed.contains(software) && !changed.contains(hardware))
        return;
    // The switch missing from the signal is asked for: with only WirelessEnabled = false in the
    // map, software is off and the hardware state is read from the manager. A failed read counts
    // as off.
    const bool softwareOn = changed.contains(software) ? changed.value(software).toBool()
                                                       : property(kManagerPath, kManagerIface, software).toBool();
    const bool hardwareOn = changed.contains(hardware) ? changed.value(hardware).toBool()
                                                       : property(kManagerPath, kManagerIface, hardware).toBool();
    Wlan::Notification n;
    n.source = Wlan::SourceMsm;
    n.code = Wlan::MsmRadioStateChange;
    n.radio.softwareState = softwareOn ? Wlan::RadioOn : Wlan::RadioOff;
    n.radio.hardwareState = hardwareOn ? Wlan::RadioOn : Wlan::RadioOff;
    deliver(n);
}
