/*
 * Wraps the system's WLAN calls for one wireless interface. The methods pass the stored GUID to
 * the shared backend and turn a failing result code into an error text, a bool, an empty optional
 * or a log line. Where a method fills an output object, the caller checks the returned text before
 * relying on it. currentProfile chains currentConnection and profile to read the profile in use,
 * and setProfile chains a delete, the write and a read back. The object changes nothing of its own
 * after construction.
 */
#include "WlanInterface.h"

#include "CameraLogging.h"
#include "WlanProfileXml.h"

#include <ErrorMessage.h>
#include <QDebug>

WlanInterface::WlanInterface(std::shared_ptr<Wlan::Backend> client, const Wlan::InterfaceInfo& info)
    : client(std::move(client))
    , guid(info.guid)
    , descriptionText(info.description)
    , guidText(info.guid.toString(QUuid::WithBraces).toUpper())
{
}

QString WlanInterface::availableNetworks(QVector<AvailableNetwork>* networks) const
{
    // Cleared before the call, so that a failed query leaves an empty list and not the networks of
    // an earlier one.
    networks->clear();
    QVector<Wlan::Dot11Ssid> list;
    const std::uint32_t code = client->availableNetworks(guid, &list);
    if (code != Wlan::Success) {
        const QString text = client->systemErrorText(code);
        qCDebug(lcCamera).noquote() << "Error in WlanGetAvailableNetworkList:" << text;
        // The system may have no text for a code. The fixed text keeps the result non-empty,
        // because an empty one means success to the caller.
        return text.isEmpty() ? QStringLiteral("Error in WlanGetAvailableNetworkList") : text;
    }
    for (const Wlan::Dot11Ssid& ssid : list)
        networks->append(AvailableNetwork{ssidToString(ssid), ssid.toBytes()});
    return QString();
}

QString WlanInterface::currentConnection(Wlan::ConnectionAttributes* attributes) const
{
    std::uint32_t size = 0;
    const std::uint32_t code = client->currentConnection(guid, attributes, &size);
    if (code != Wlan::Success)
        return ErrorMessage(QObject::tr("Error in WlanQueryInterface: %1"))
            .arg(client->systemErrorText(code))
            .warning();
    // A success code is not enough: the attributes count as valid when the reported size is
    // exactly that of the structure.
    if (size != Wlan::ConnectionAttributesSize)
        return ErrorMessage(QObject::tr("Invalid size of data returned: %1").arg(QString::number(size))).warning();
    return QString();
}

std::optional<SavedConnection> WlanInterface::currentProfile() const
{
    Wlan::ConnectionAttributes attributes;
    if (!currentConnection(&attributes).isEmpty())
        return std::nullopt;
    SavedConnection saved;
    if (!profile(attributes.profileName, &saved).isEmpty())
        return std::nullopt;
    return saved;
}

QString WlanInterface::profile(const QString& name, SavedConnection* result) const
{
    QString xml;
    const std::uint32_t code = client->getProfile(guid, name, &xml);
    if (code != Wlan::Success) {
        *result = SavedConnection();
        // One pass, so that a "%2" inside a network name is not filled in.
        return ErrorMessage(QObject::tr("Error in WlanGetProfile(%1): %2").arg(name, client->systemErrorText(code)))
            .warning();
    }
    *result = SavedConnection{name, xml};
    return QString();
}

QString WlanInterface::setProfile(const QString& name, const QString& xml, SavedConnection* result) const
{
    // The result is ignored, since there is usually no profile of this name yet. If the write
    // below fails, the old profile is already gone, so a caller that wants it back reads it first.
    deleteProfile(name);
    std::uint32_t reason = 0;
    const std::uint32_t code = client->setProfile(guid, Wlan::ProfileUser, xml, true, &reason);
    if (code != Wlan::Success) {
        *result = SavedConnection();
        return ErrorMessage(QObject::tr("Error on WlanSetProfile: %1 reason_code: %2")
                                .arg(client->systemErrorText(code), QString::number(reason)))
            .warning();
    }
    // profile fills *result, or resets it when the read fails, so the caller never gets the XML
    // that was merely sent.
    const QString readBack = profile(name, result);
    if (!readBack.isEmpty())
        deleteProfile(name);
    return readBack;
}

bool WlanInterface::deleteProfile(const QString& name) const
{
    return client->deleteProfile(guid, name) == Wlan::Success;
}

QString WlanInterface::connectProfile(const QString& profileName) const
{
    const std::uint32_t code = client->connectProfile(guid, profileName);
    if (code == Wlan::Success)
        return QString();
    const QString text = client->systemErrorText(code);
    qCDebug(lcCamera).noquote() << "Error on WlanConnect:" << text;
    // The prefix keeps the text non-empty even when the system has no words for the code.
    return QStringLiteral("Error on WlanConnect: ") + text;
}

void WlanInterface::disconnect() const
{
    const std::uint32_t code = client->disconnect(guid);
    if (code != Wlan::Success)
        qCDebug(lcCamera).noquote() << "Error on WlanDisconnect:" << client->systemErrorText(code);
}
