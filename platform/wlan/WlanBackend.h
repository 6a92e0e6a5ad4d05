#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>

// The wireless-LAN operations the Wi-Fi switcher needs, in the terms of the Native Wi-Fi API:
// one client, interfaces named by GUID, per-interface profiles given as profile XML, connection
// by profile name, and notifications delivered on a thread of the backend's own. Results are
// system error codes (0 on success) that systemErrorText turns into text.
// A backend is called from several threads at once (commands, retries, notification handlers)
// and serialises its own state.

namespace Wlan {

constexpr std::uint32_t Success = 0;
constexpr std::uint32_t ErrorInvalidParameter = 87;
constexpr std::uint32_t ErrorNotFound = 1168;
constexpr std::uint32_t ErrorServiceNotActive = 1062;
constexpr std::uint32_t ErrorInvalidState = 5023;

constexpr std::uint32_t ClientVersion = 1;
constexpr std::uint32_t ProfileUser = 2;
constexpr std::uint32_t ConnectionAttributesSize = 604;
constexpr std::size_t MaxSsidLength = 32;

enum NotificationSource : std::uint32_t
{
    SourceNone = 0,
    SourceOneX = 4,
    SourceAcm = 8,
    SourceMsm = 16,
    SourceSecurity = 32,
    SourceIhv = 64,
    SourceHnwk = 128,
    SourceAll = 0xFFFF
};

enum AcmNotification : std::uint32_t
{
    AcmConnectionStart = 9,
    AcmConnectionComplete = 10,
    AcmConnectionAttemptFail = 11,
    AcmInterfaceArrival = 13,
    AcmInterfaceRemoval = 14,
    AcmScanListRefresh = 26
};

enum MsmNotification : std::uint32_t
{
    MsmRadioStateChange = 7
};

enum RadioState : std::uint32_t
{
    RadioUnknown = 0,
    RadioOn = 1,
    RadioOff = 2
};

// A network name as the radio carries it: up to 32 bytes. length comes from the system and is
// not trusted to be within bytes.
struct Dot11Ssid
{
    std::uint32_t length = 0;
    std::array<unsigned char, MaxSsidLength> bytes{};

    static Dot11Ssid fromBytes(const QByteArray& name);
    // The name's bytes as the radio carries them; a length beyond the field is cut to it.
    QByteArray toBytes() const;
};

struct InterfaceInfo
{
    QUuid guid;
    QString description;
};

struct ConnectionAttributes
{
    QString profileName;
    Dot11Ssid ssid;
};

struct PhyRadioState
{
    std::uint32_t phyIndex = 0;
    std::uint32_t softwareState = RadioUnknown;
    std::uint32_t hardwareState = RadioUnknown;
};

struct Notification
{
    std::uint32_t source = SourceNone;
    std::uint32_t code = 0;
    QUuid interfaceGuid;
    Dot11Ssid ssid;               // connection notifications
    std::uint32_t reasonCode = 0; // connection notifications
    PhyRadioState radio;          // radio-state notifications
};

// Called on the backend's notification thread; a null pointer may be passed and is to be ignored.
using NotificationCallback = std::function<void(const Notification*)>;

class Backend
{
public:
    virtual ~Backend();

    // Opens the client. Until it succeeds every other call fails.
    virtual std::uint32_t open(std::uint32_t clientVersion, std::uint32_t* negotiatedVersion) = 0;
    // Closes the client; when it returns no notification callback is running or will run.
    virtual void close() = 0;

    virtual std::uint32_t enumInterfaces(QVector<InterfaceInfo>* interfaces) = 0;
    virtual std::uint32_t registerNotification(std::uint32_t sourceMask, NotificationCallback callback) = 0;

    virtual std::uint32_t availableNetworks(const QUuid& interfaceGuid, QVector<Dot11Ssid>* networks) = 0;
    // dataSize is the size of the record the system returned, checked by the caller.
    virtual std::uint32_t currentConnection(const QUuid& interfaceGuid, ConnectionAttributes* attributes,
                                            std::uint32_t* dataSize) = 0;
    virtual std::uint32_t getProfile(const QUuid& interfaceGuid, const QString& name, QString* xml) = 0;
    virtual std::uint32_t setProfile(const QUuid& interfaceGuid, std::uint32_t flags, const QString& xml,
                                     bool overwrite, std::uint32_t* reasonCode) = 0;
    virtual std::uint32_t deleteProfile(const QUuid& interfaceGuid, const QString& name) = 0;
    virtual std::uint32_t connectProfile(const QUuid& interfaceGuid, const QString& profileName) = 0;
    virtual std::uint32_t disconnect(const QUuid& interfaceGuid) = 0;

    // The system's text for an error code; empty when there is none.
    virtual QString systemErrorText(std::uint32_t code) const = 0;
};

} // namespace Wlan
