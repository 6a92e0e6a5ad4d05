/*
 * Runs a mock NetworkManager on a private bus and lets tests steer it. The shared instance starts
 * the mock template once and keeps a reason text if that fails. Control calls through mock add
 * devices and access points and emit signals, while settingsOf and connections read saved
 * connections through the ordinary NetworkManager interfaces. In the error texts, empty means
 * success.
 */
#include "MockNetworkManager.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

// The constructor uses service, so instance() must not be called from another file's static
// initialiser, which could run before these strings are set.
const QString MockNetworkManager::service = QStringLiteral("org.freedesktop.NetworkManager");
const QString MockNetworkManager::managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString MockNetworkManager::settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");

namespace {

QString errorOf(const QDBusMessage& reply)
{
    // Any other message type yields a non-empty text, so callers can test for failure by emptiness
    // alone.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return QString();
    return reply.errorMessage().isEmpty() ? QStringLiteral("no answer from the mock") : reply.errorMessage();
}

} // namespace

MockNetworkManager& MockNetworkManager::instance()
{
    // Created on the first call and shared by the whole process, so callers also share whatever
    // was added to the mock.
    static MockNetworkManager mock;
    return mock;
}

MockNetworkManager::MockNetworkManager()
{
    // Registered before any call is made, so that QtDBus knows how to marshal the type.
    qDBusRegisterMetaType<ConnectionSettings>();
    reason = privateBus.skipReason();
    // The template is started only if the private bus gave no reason to skip.
    if (reason.isEmpty() && !privateBus.startTemplate(QStringLiteral("networkmanager"), service))
        reason = QStringLiteral("the mock NetworkManager did not come up");
}

QDBusMessage MockNetworkManager::mock(const QString& path, const QString& method, const QVariantList& arguments) const
{
    return privateBus.mock(service, path, method, arguments);
}

int MockNetworkManager::callCount(const QString& path, const QString& method) const
{
    return privateBus.callCount(service, path, method);
}

QString MockNetworkManager::addWifiDevice(const QString& deviceName, const QString& interfaceName, QString* error)
{
    const QDBusMessage added = mock(managerPath, QStringLiteral("AddWiFiDevice"), {deviceName, interfaceName, 30u});
    *error = errorOf(added);
    // value(0) yields an invalid variant when the reply has no arguments, so the path is then
    // empty without an error text. error must not be null, as it is written on every call.
    return error->isEmpty() ? added.arguments().value(0).toString() : QString();
}

QString MockNetworkManager::addAccessPoint(const QString& devicePath, const QString& name, const QByteArray& ssid,
                                           QString* error)
{
    // The template takes the SSID as a string; the bytes a radio may broadcast (not UTF-8, with a
    // U+0000) are set on the access point afterwards.
    const QDBusMessage added = mock(managerPath, QStringLiteral("AddAccessPoint"),
                                    {devicePath, name, name, QStringLiteral("00:11:22:33:44:55"), 2u, 2437u, 5400u,
                                     QVariant::fromValue(uchar(82)), 2u});
    *error = errorOf(added);
    // Returning here keeps the second call from running without a valid access point path.
    if (!error->isEmpty())
        return QString();
    // The SSID is then sent as a byte array inside a D-Bus variant, which keeps zero bytes and
    // invalid UTF-8 intact.
    const QString path = added.arguments().value(0).toString();
    *error = errorOf(mock(managerPath, QStringLiteral("SetProperty"),
                          {path, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid"),
                           QVariant::fromValue(QDBusVariant(ssid))}));
    // If setting the SSID fails, the caller gets no path although the access point was already
    // added.
    return error->isEmpty() ? path : QString();
}

QString MockNetworkManager::emitDeviceState(const QString& devicePath, uint newState, uint stateReason)
{
    // The three values travel as one nested list beside their signature uuu, in the order new
    // state, old state, reason. The old state is fixed: newState 100 with reason 0 emits (100, 30,
    // 0).
    return errorOf(mock(devicePath, QStringLiteral("EmitSignal"),
                        {QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("StateChanged"),
                         QStringLiteral("uuu"), QVariant::fromValue(QVariantList{newState, 30u, stateReason})}));
}

MockNetworkManager::ConnectionSettings MockNetworkManager::settingsOf(const QString& connectionPath) const
{
    const QDBusMessage reply = bus().call(QDBusMessage::createMethodCall(
        service, connectionPath, QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
        QStringLiteral("GetSettings")));
    ConnectionSettings settings;
    // Container types arrive as a QDBusArgument and must be extracted with >>. A failed call
    // leaves settings as constructed, with no error reported.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().at(0).value<QDBusArgument>() >> settings;
    return settings;
}

QVector<MockNetworkManager::Connection> MockNetworkManager::connections() const
{
    QVector<Connection> list;
    const QDBusMessage reply = bus().call(
        QDBusMessage::createMethodCall(service, settingsPath, QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                       QStringLiteral("ListConnections")));
    // A failed call and a reply without arguments both give an empty list, so callers cannot tell
    // them from having no connections.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    QList<QDBusObjectPath> paths;
    reply.arguments().at(0).value<QDBusArgument>() >> paths;
    // Makes one further blocking call per path, and keeps an entry even when its settings could
    // not be read.
    for (const QDBusObjectPath& p : paths)
        list.append(Connection{p.path(), settingsOf(p.path())});
    return list;
}
