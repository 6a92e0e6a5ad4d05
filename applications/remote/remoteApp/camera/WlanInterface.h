#pragma once

#include "WlanBackend.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

// A profile as the system stores it: its name and its XML. The XML may hold a key: never logged.
struct SavedConnection
{
    QString profileName;
    QString profileXml;

    bool operator==(const SavedConnection& other) const
    {
        return profileName == other.profileName && profileXml == other.profileXml;
    }
};

// A network in an interface's list: its name as shown, and the access point's own bytes, by which it
// is joined (a name that is not UTF-8 shows with U+FFFD, and so does not give them back).
struct AvailableNetwork
{
    QString name;
    QByteArray ssid;
};

// One wireless interface of the client. A value: copies share the client, which is safe to call
// from any thread. Each operation returns an error text, empty on success, beside its value.
class WlanInterface
{
public:
    WlanInterface(std::shared_ptr<Wlan::Backend> client, const Wlan::InterfaceInfo& info);

    const QUuid& interfaceGuid() const { return guid; }
    const QString& description() const { return descriptionText; }
    // The GUID in registry form with braces and upper-case digits.
    const QString& guidString() const { return guidText; }

    QString availableNetworks(QVector<AvailableNetwork>* networks) const;
    QString currentConnection(Wlan::ConnectionAttributes* attributes) const;
    std::optional<SavedConnection> currentProfile() const;
    QString profile(const QString& name, SavedConnection* result) const;
    // Replaces any profile of the same name; the result is the profile as read back. A profile that
    // cannot be read back is deleted again, so that no half-made one stays.
    QString setProfile(const QString& name, const QString& xml, SavedConnection* result) const;
    bool deleteProfile(const QString& name) const;
    // Starts a connection attempt; its end arrives as a notification.
    QString connectProfile(const QString& profileName) const;
    void disconnect() const;

private:
    std::shared_ptr<Wlan::Backend> client;
    QUuid guid;
    QString descriptionText;
    QString guidText;
};
