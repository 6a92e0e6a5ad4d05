#pragma once

#include "WlanBackend.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A wireless LAN of interfaces, visible networks and per-interface profiles held in memory, for
// tests of the Wi-Fi switcher. Notifications run on a thread of the fake's own, as the system's
// do. A connection attempt notifies start, then completion or failure as the test set it.
// Threads: every call may come from any thread; mutex guards the state, callbackMutex is held
// while a notification is delivered so that close() waits for it.
class FakeWlanBackend : public Wlan::Backend
{
public:
    using Clock = std::chrono::steady_clock;

    struct Call
    {
        QString operation; // "setProfile", "deleteProfile", "connect", "disconnect", "failed"
        QUuid interfaceGuid;
        QString name;
        Clock::time_point at;
    };

    FakeWlanBackend();
    ~FakeWlanBackend() override;

    // Test controls.
    void addInterface(const QUuid& guid, const QString& description);
    void removeInterface(const QUuid& guid);
    void setVisibleNetworks(const QUuid& guid, const QStringList& networks);
    void addVisibleNetwork(const QUuid& guid, const QString& network);
    // Stores a profile and makes it the interface's current connection.
    void setConnectedProfile(const QUuid& guid, const QString& name, const QString& xml);
    void storeProfile(const QUuid& guid, const QString& name, const QString& xml);
    void setConnectSucceeds(bool succeeds);
    // false: an attempt notifies its start and nothing after, as an attempt whose end the system never
    // reports.
    void setConnectAttemptsEnd(bool end);
    void setOpenResult(std::uint32_t code);
    void setSetProfileResult(std::uint32_t code, std::uint32_t reason);
    // What reading a profile back answers, whatever is stored.
    void setGetProfileResult(std::uint32_t code);
    void setCurrentConnectionSize(std::uint32_t size);
    // Queues a notification as the system would send it; nullptr delivers a null pointer.
    void post(const Wlan::Notification* notification);
    void postConnection(std::uint32_t code, const QString& ssid);
    void postRadio(std::uint32_t software, std::uint32_t hardware);
    // Told of every profile written ("setProfile") or deleted ("deleteProfile"), after the change and on
    // the caller's thread, without the lock held: a system that lists saved profiles as networks, as
    // NetworkManager's bearer lists its saved connections, can be played with it.
    using ProfileListener = std::function<void(const QString& operation, const QString& name)>;
    void setProfileListener(ProfileListener listener);

    QString profileXml(const QUuid& guid, const QString& name) const;
    QVector<Call> calls() const;
    int callCount(const QString& operation) const;
    int deliveredNotifications() const;

    // Wlan::Backend
    std::uint32_t open(std::uint32_t clientVersion, std::uint32_t* negotiatedVersion) override;
    void close() override;
    std::uint32_t enumInterfaces(QVector<Wlan::InterfaceInfo>* interfaces) override;
    std::uint32_t registerNotification(std::uint32_t sourceMask, Wlan::NotificationCallback callback) override;
    std::uint32_t availableNetworks(const QUuid& interfaceGuid, QVector<Wlan::Dot11Ssid>* networks) override;
    std::uint32_t currentConnection(const QUuid& interfaceGuid, Wlan::ConnectionAttributes* attributes,
                                    std::uint32_t* dataSize) override;
    std::uint32_t getProfile(const QUuid& interfaceGuid, const QString& name, QString* xml) override;
    std::uint32_t setProfile(const QUuid& interfaceGuid, std::uint32_t flags, const QString& xml, bool overwrite,
                             std::uint32_t* reasonCode) override;
    std::uint32_t deleteProfile(const QUuid& interfaceGuid, const QString& name) override;
    std::uint32_t connectProfile(const QUuid& interfaceGuid, const QString& profileName) override;
    std::uint32_t disconnect(const QUuid& interfaceGuid) override;
    QString systemErrorText(std::uint32_t code) const override;

private:
    struct Interface
    {
        QUuid guid;
        QString description;
        QStringList visible;
        QMap<QString, QString> profiles;
        QString current; // profile name, empty when not connected
    };

    Interface* find(const QUuid& guid);
    const Interface* find(const QUuid& guid) const;
    void record(const QString& operation, const QUuid& guid, const QString& name);
    void enqueue(const Wlan::Notification* notification);
    void deliverLoop();

    mutable std::mutex mutex;
    bool opened = false;
    std::uint32_t openResult = Wlan::Success;
    std::uint32_t setProfileResult = Wlan::Success;
    std::uint32_t setProfileReason = 0;
    std::uint32_t getProfileResult = Wlan::Success;
    std::uint32_t connectionSize = Wlan::ConnectionAttributesSize;
    bool connectSucceeds = true;
    bool connectAttemptsEnd = true;
    QVector<Interface> interfaceList;
    QVector<Call> callLog;
    ProfileListener profileListener;

    std::mutex callbackMutex;
    Wlan::NotificationCallback callback;
    std::condition_variable queued;
    std::deque<std::pair<bool, Wlan::Notification>> queue; // first: is a null notification
    bool stopping = false;
    int delivered = 0;
    std::thread deliverer;
};
