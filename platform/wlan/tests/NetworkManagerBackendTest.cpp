// The NetworkManager backend against python-dbusmock's NetworkManager template on the tests' own
// private bus.
#include "NetworkManagerBackend.h"
#include "MockNetworkManager.h"
#include "ProfileFields.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

using ConnectionSettings = QMap<QString, QVariantMap>;

// Upper limit for waits on notifications that cross the bus and the backend's thread. qWaitFor
// returns as soon as its condition holds, so only a failing test spends the full ten seconds.
constexpr int kWaitMs = 10000;
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kCamera = QStringLiteral("IXA_PC01000042");
const QString kKey = QStringLiteral("Tq4#K7M2PA");

// A profile as the switcher writes it; nameText is the name as it stands in the document, escaped.
QString profileXml(const QString& nameText, const QByteArray& ssid, const QString& key)
{
    // The multi-argument arg() fills %1 to %3 in one pass, so a name or key that itself contains
    // %2 is not expanded again. The SSID is given as hex besides the name: the bytes of IXA become
    // 495841, and parseProfile takes these over the name.
    return QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                          "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
                          "\t<name>%1</name>\r\n"
                          "\t<SSIDConfig><SSID><hex>%2</hex><name>%1</name></SSID></SSIDConfig>\r\n"
                          "\t<connectionType>ESS</connectionType><connectionMode>manual</connectionMode>\r\n"
                          "\t<MSM><security><authEncryption><authentication>WPA2PSK</authentication>"
                          "<encryption>AES</encryption><useOneX>false</useOneX></authEncryption>"
                          "<sharedKey><keyType>passPhrase</keyType><protected>false</protected>"
                          "<keyMaterial>%3</keyMaterial></sharedKey></security></MSM>\r\n"
                          "</WLANProfile>\r\n")
        .arg(nameText, QString::fromLatin1(ssid.toHex().toUpper()), key);
}

// For names that need no escaping: the same text is the name in the document and, as UTF-8, the
// SSID. A name with a CR or an & has to use the other overload.
QString profileXml(const QString& name, const QString& key)
{
    return profileXml(name, name.toUtf8(), key);
}

// Collects what the callback delivers. The callback appends on the backend's notification thread
// while the test polls from its own, so each access to list holds mutex.
struct Received
{
    std::mutex mutex;
    QVector<Wlan::Notification> list;

    int count(std::uint32_t source, std::uint32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(list.begin(), list.end(),
                                 [&](const Wlan::Notification& n) { return n.source == source && n.code == code; }));
    }
    // Searches from the end, so with several matches the newest is returned. Without a match the
    // result is a default Notification with zero codes, which is why the tests wait on count()
    // first.
    Wlan::Notification last(std::uint32_t source, std::uint32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->source == source && it->code == code)
                return *it;
        return {};
    }
};

// Gives each case an open backend, a device with one access point of its own on the shared mock,
// and a callback that fills received. Tests act through the backend and check the result on the
// mock's side, or emit signals from the mock and wait for the notifications.
class NetworkManagerBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<ConnectionSettings>();
        MockNetworkManager& nm = MockNetworkManager::instance();
        // A skip leaves mock and backend null and the test body unrun, but TearDown still runs,
        // hence its check.
        if (!nm.skipReason().isEmpty())
            GTEST_SKIP() << nm.skipReason().toStdString();
        mock = &nm;
        // Each case gets its own device name, so earlier cases leave nothing in its way.
        static int counter = 0;
        deviceName = QStringLiteral("wifi%1").arg(++counter);
        QString error;
        devicePath = mock->addWifiDevice(deviceName, QStringLiteral("wlan%1").arg(counter), &error);
        ASSERT_FALSE(devicePath.isEmpty()) << error.toStdString();
        ASSERT_FALSE(
            mock->addAccessPoint(devicePath, QStringLiteral("ap%1").arg(counter), kCamera.toUtf8(), &error).isEmpty())
            << error.toStdString();

        backend = std::make_unique<NetworkManagerBackend>(mock->address());
        std::uint32_t negotiated = 0;
        ASSERT_EQ(backend->open(Wlan::ClientVersion, &negotiated), Wlan::Success);
        ASSERT_EQ(backend->registerNotification(Wlan::SourceAll,
                                                [this](const Wlan::Notification* n) {
                                                    if (!n)
                                                        return;
                                                    std::lock_guard<std::mutex> lock(received.mutex);
                                                    received.list.append(*n);
                                                }),
                  Wlan::Success);
        QVector<Wlan::InterfaceInfo> interfaces;
        ASSERT_EQ(backend->enumInterfaces(&interfaces), Wlan::Success);
        // The backend makes the GUID itself, so the device is found by its description: the second
        // case looks for wlan2 and passes over any other device listed.
        for (const Wlan::InterfaceInfo& info : interfaces)
            if (info.description == QStringLiteral("wlan%1").arg(counter))
                guid = info.guid;
        ASSERT_FALSE(guid.isNull());
    }

    void TearDown() override
    {
        // received is declared after backend and so destroyed before it. Closing here, after which
        // no callback runs, keeps a late notification from being appended to a destroyed list.
        if (backend)
            backend->close();
    }

    ConnectionSettings settingsOf(const QString& connectionPath) { return mock->settingsOf(connectionPath); }

    // Asks the mock and not the backend, so a test sees what was stored. It returns a list because
    // two connections may share an id, which is how a write that adds a second one shows.
    QStringList connectionsNamed(const QString& id)
    {
        QStringList paths;
        for (const MockNetworkManager::Connection& c : mock->connections())
            if (c.settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString() == id)
                paths.append(c.path);
        return paths;
    }

    // How often the mock saw the method called on the object.
    int methodCallCount(const QString& path, const QString& method) { return mock->callCount(path, method); }

    // Plays the device's report as a signal from the mock; it reaches the backend through the
    // listener. ASSERT_ needs a void function, and its failure ends this helper, not the test that
    // called it.
    void emitDeviceState(uint newState, uint reason)
    {
        const QString error = mock->emitDeviceState(devicePath, newState, reason);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    MockNetworkManager* mock = nullptr;
    QString deviceName;
    QString devicePath;
    QUuid guid;
    std::unique_ptr<NetworkManagerBackend> backend;
    Received received;
};

} // namespace

// Covers a device with an access point but no connection: asking for the current connection gives
// ErrorInvalidState, which an unknown GUID's ErrorNotFound is told apart from.
TEST_F(NetworkManagerBackendTest, ListsWifiDevicesAndTheirAccessPoints)
{
    QVector<Wlan::Dot11Ssid> networks;
    ASSERT_EQ(backend->availableNetworks(guid, &networks), Wlan::Success);
    ASSERT_EQ(networks.size(), 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(networks[0].bytes.data()), int(networks[0].length)),
              kCamera.toUtf8());
    Wlan::ConnectionAttributes attributes;
    std::uint32_t size = 0;
    EXPECT_EQ(backend->currentConnection(guid, &attributes, &size), Wlan::ErrorInvalidState);
    EXPECT_EQ(backend->availableNetworks(QUuid::createUuid(), &networks), Wlan::ErrorNotFound);
}

TEST_F(NetworkManagerBackendTest, ProfileBecomesAConnectionWhoseKeyIsItsSecretAndIsNeverReadBack)
{
    std::uint32_t reason = 0;
    ASSERT_EQ(backend->setProfile(guid, 0, profileXml(kCamera, kKey), true, &reason), Wlan::Success);
    const QStringList paths = connectionsNamed(kCamera);
    ASSERT_EQ(paths.size(), 1);
    const ConnectionSettings settings = settingsOf(paths.front());
    EXPECT_EQ(settings.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString(),
              QStringLiteral("802-11-wireless"));
    EXPECT_EQ(settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray(),
              kCamera.toUtf8());
    const QVariantMap security = settings.value(QStringLiteral("802-11-wireless-security"));
    EXPECT_EQ(security.value(QStringLiteral("key-mgmt")).toString(), QStringLiteral("wpa-psk"));
    EXPECT_EQ(security.value(QStringLiteral("psk")).toString(), kKey);
    EXPECT_EQ(security.value(QStringLiteral("psk-flags")).toUInt(), 0u);

    // Read back without its key; written back as read, the saved connection keeps it.
    QString xml;
    ASSERT_EQ(backend->getProfile(guid, kCamera, &xml), Wlan::Success);
    EXPECT_FALSE(xml.contains(kKey));
    EXPECT_TRUE(xml.contains(kCamera));
    ASSERT_EQ(backend->setProfile(guid, 0, xml, true, &reason), Wlan::Success);
    ASSERT_EQ(connectionsNamed(kCamera).size(), 1);
    EXPECT_EQ(settingsOf(connectionsNamed(kCamera).front())
                  .value(QStringLiteral("802-11-wireless-security"))
                  .value(QStringLiteral("psk"))
                  .toString(),
              kKey);
    // The mock logs calls by object: zero here means that neither the read nor the second write
    // fetched the key from the connection first found.
    EXPECT_EQ(methodCallCount(paths.front(), QStringLiteral("GetSecrets")), 0);

    // Without overwrite an existing profile stays; deleting removes it.
    EXPECT_NE(backend->setProfile(guid, 0, profileXml(kCamera, QStringLiteral("other-key")), false, &reason),
              Wlan::Success);
    EXPECT_EQ(backend->deleteProfile(guid, kCamera), Wlan::Success);
    EXPECT_TRUE(connectionsNamed(kCamera).isEmpty());
    EXPECT_EQ(backend->deleteProfile(guid, kCamera), Wlan::ErrorNotFound);
    EXPECT_EQ(backend->setProfile(guid, 0, QStringLiteral("<WLANProfile/>"), true, &reason),
              Wlan::ErrorInvalidParameter);
}

// A profile read back describes the connection so that, written back as read, it is the same connection
// again: a name with a CR, and an SSID whose bytes are not UTF-8 or not text at all, whose name is only
// shown.
TEST_F(NetworkManagerBackendTest, ProfileReadBackNamesTheConnectionAsItWasWritten)
{
    // Each row gives a name as the document spells it and as it must come out. A CR is spelled as
    // a character reference because an XML parser turns a literal CR, alone or before an LF, into
    // one LF; the second row's reference and plain LF thus give CR LF, two characters.
    const struct
    {
        const char* what;
        QString nameText; // escaped, as the document holds it
        QString name;
        // The literals below are split after \xff and \0 because the digits that follow would join
        // the escape: \045 is a single character. The last row states its length, 6 + 1 + 2 = 9,
        // since a plain char pointer would end at the zero byte, after 6.
        QByteArray ssid;
    } cases[] = {
        {"carriage return in the name", QStringLiteral("IXA_PC01&#13;42"), QStringLiteral("IXA_PC01\r42"),
         "IXA_PC01\r42"},
        {"line end pair in the name", QStringLiteral("IXA_PC01&#13;\n43"), QStringLiteral("IXA_PC01\r\n43"),
         "IXA_PC01\r\n43"},
        {"SSID that is not UTF-8", QStringLiteral("IXA_PC\ufffd44"), QStringLiteral("IXA_PC\ufffd44"),
         "IXA_PC\xff"
         "44"},
        {"SSID that XML cannot carry", QStringLiteral("IXA_PC\ufffd45"), QStringLiteral("IXA_PC\ufffd45"),
         QByteArray("IXA_PC\0"
                    "45",
                    9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t reason = 0;
        ASSERT_EQ(backend->setProfile(guid, 0, profileXml(c.nameText, c.ssid, kKey), true, &reason), Wlan::Success);
        ASSERT_EQ(connectionsNamed(c.name).size(), 1);
        EXPECT_EQ(settingsOf(connectionsNamed(c.name).front())
                      .value(QStringLiteral("802-11-wireless"))
                      .value(QStringLiteral("ssid"))
                      .toByteArray()
                      .toHex(),
                  c.ssid.toHex());

        QString xml;
        ASSERT_EQ(backend->getProfile(guid, c.name, &xml), Wlan::Success);
        const Wlan::ProfileFields read = Wlan::parseProfile(xml);
        ASSERT_TRUE(read.valid) << xml.toStdString();
        EXPECT_EQ(read.name.toStdU16String(), c.name.toStdU16String());
        // If the document gave only the name, parseProfile would take its UTF-8, EF BF BD in the
        // third row where the SSID has FF. Equality needs the hex bytes in the XML read back.
        EXPECT_EQ(read.ssid.toHex(), c.ssid.toHex());
        EXPECT_TRUE(read.key.isEmpty());

        ASSERT_EQ(backend->setProfile(guid, 0, xml, true, &reason), Wlan::Success);
        const QStringList paths = connectionsNamed(c.name);
        ASSERT_EQ(paths.size(), 1) << "written back as read, it is another connection";
        EXPECT_EQ(settingsOf(paths.front())
                      .value(QStringLiteral("802-11-wireless-security"))
                      .value(QStringLiteral("psk"))
                      .toString(),
                  kKey);
        EXPECT_EQ(backend->deleteProfile(guid, c.name), Wlan::Success);
    }
}

// The attempt runs from connectProfile() to the device's report: the call brings the start
// notification, state 100 the completion.
TEST_F(NetworkManagerBackendTest, ActivationStartsAndTheDeviceStateCompletesIt)
{
    std::uint32_t reason = 0;
    ASSERT_EQ(backend->setProfile(guid, 0, profileXml(kCamera, kKey), true, &reason), Wlan::Success);
    ASSERT_EQ(backend->connectProfile(guid, kCamera), Wlan::Success);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received.count(Wlan::SourceAcm, Wlan::AcmConnectionStart) == 1; }, kWaitMs));
    emitDeviceState(100, 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received.count(Wlan::SourceAcm, Wlan::AcmConnectionComplete) == 1; }, kWaitMs));
    const Wlan::Notification done = received.last(Wlan::SourceAcm, Wlan::AcmConnectionComplete);
    EXPECT_EQ(done.interfaceGuid, guid);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(done.ssid.bytes.data()), int(done.ssid.length)),
              kCamera.toUtf8());
    // A state report with no attempt of ours running reports nothing.
    emitDeviceState(100, 0);
    // An absent notification cannot be waited for, so a wrong one is given 100 ms to arrive before
    // the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(received.count(Wlan::SourceAcm, Wlan::AcmConnectionComplete), 1);
}

TEST_F(NetworkManagerBackendTest, FailedDeviceStateFailsTheAttemptWithItsReason)
{
    std::uint32_t reason = 0;
    ASSERT_EQ(backend->setProfile(guid, 0, profileXml(kCamera, kKey), true, &reason), Wlan::Success);
    // An activation that the mock does not complete by itself: the device's report decides.
    const QDBusMessage replaced =
        mock->mock(kManagerPath, QStringLiteral("AddMethod"),
                   {QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("ActivateConnection"),
                    QStringLiteral("ooo"), QStringLiteral("o"), QStringLiteral("ret = args[0]")});
    // The replacement takes three object paths, returns one and answers with its first argument,
    // the connection's path. The activation call thus succeeds without a state change from the
    // mock, and the attempt stays open until state 120 is emitted below.
    ASSERT_EQ(replaced.type(), QDBusMessage::ReplyMessage) << replaced.errorMessage().toStdString();
    ASSERT_EQ(backend->connectProfile(guid, kCamera), Wlan::Success);
    emitDeviceState(120, 7);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received.count(Wlan::SourceAcm, Wlan::AcmConnectionAttemptFail) == 1; }, kWaitMs));
    EXPECT_EQ(received.last(Wlan::SourceAcm, Wlan::AcmConnectionAttemptFail).reasonCode, 7u);
    EXPECT_EQ(received.count(Wlan::SourceAcm, Wlan::AcmConnectionComplete), 0);
    // An unknown profile already fails in the return value, unlike the attempt above, whose call
    // succeeded and whose failure came as a notification.
    EXPECT_EQ(backend->connectProfile(guid, QStringLiteral("no such profile")), Wlan::ErrorNotFound);
}

TEST_F(NetworkManagerBackendTest, DisconnectAsksTheDevice)
{
    const QDBusMessage added = mock->mock(devicePath, QStringLiteral("AddMethod"),
                                          {QStringLiteral("org.freedesktop.NetworkManager.Device"),
                                           QStringLiteral("Disconnect"), QString(), QString(), QString()});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    EXPECT_EQ(backend->disconnect(guid), Wlan::Success);
    // The device is new to this case, so the count holds no calls from other cases.
    EXPECT_EQ(methodCallCount(devicePath, QStringLiteral("Disconnect")), 1);
}

TEST_F(NetworkManagerBackendTest, RadioSwitchIsReported)
{
    // QDBusVariant makes the value go out as a D-Bus variant, which SetProperty takes, where a
    // bare QVariant would be sent as a boolean.
    const QDBusMessage set = mock->mock(kManagerPath, QStringLiteral("SetProperty"),
                                        {kManagerPath, QStringLiteral("org.freedesktop.NetworkManager"),
                                         QStringLiteral("WirelessEnabled"), QVariant::fromValue(QDBusVariant(false))});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received.count(Wlan::SourceMsm, Wlan::MsmRadioStateChange) >= 1; }, kWaitMs));
    EXPECT_EQ(received.last(Wlan::SourceMsm, Wlan::MsmRadioStateChange).radio.softwareState, Wlan::RadioOff);
    // Switched back on because the property belongs to the manager object, which the cases share,
    // and to see the opposite change reported too.
    mock->mock(kManagerPath, QStringLiteral("SetProperty"),
               {kManagerPath, QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("WirelessEnabled"),
                QVariant::fromValue(QDBusVariant(true))});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received.count(Wlan::SourceMsm, Wlan::MsmRadioStateChange) >= 2; }, kWaitMs));
    EXPECT_EQ(received.last(Wlan::SourceMsm, Wlan::MsmRadioStateChange).radio.softwareState, Wlan::RadioOn);
}

// Needs neither the fixture nor the mock, so it runs even where the others are skipped. A failed
// open() is told apart from a later call on the unopened backend: 1062 for the first, 5023 for the
// second.
TEST(NetworkManagerBackendWithoutService, OpenFailsWhenNoBusAnswers)
{
    NetworkManagerBackend backend(QStringLiteral("unix:path=/nonexistent/ixa-no-bus"));
    std::uint32_t negotiated = 0;
    EXPECT_EQ(backend.open(Wlan::ClientVersion, &negotiated), Wlan::ErrorServiceNotActive);
    QVector<Wlan::InterfaceInfo> interfaces;
    EXPECT_EQ(backend.enumInterfaces(&interfaces), Wlan::ErrorInvalidState);
}
