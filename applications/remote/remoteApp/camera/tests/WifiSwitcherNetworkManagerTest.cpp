// The switcher over the NetworkManager backend, against python-dbusmock's NetworkManager on the tests'
// own private bus: access points whose names are any bytes a radio may broadcast, joined, refused or
// failed, and what each leaves among NetworkManager's saved connections.
#include "CapturedLog.h"
#include "MockNetworkManager.h"
#include "NetworkManagerBackend.h"
#include "WifiSwitcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <cctype>
#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr int kWaitMs = 5000;
constexpr int kRetryMs = 40;
const QString kKey = QStringLiteral("Tq4#K7M2PA");

// Every join but a completed one is reported failed, with its reason first.
enum class Outcome
{
    Joined,      // one connection of the name, with the access point's bytes and the key
    Refused,     // no connection added
    NotSaved,    // NetworkManager refuses the connection: none is left, none activated
    Failed,      // every attempt fails: after the report no connection of the join is left
    NotActivated // NetworkManager refuses the activation at once: no connection of the join is left
};

// One of the mock's methods, with the code that is its own.
struct MockMethod
{
    const QString& path;
    const char* interface;
    const char* name;
    const char* in;
    const char* out;
    const char* own;
};

const MockMethod kActivation{MockNetworkManager::managerPath,
                             "org.freedesktop.NetworkManager",
                             "ActivateConnection",
                             "ooo",
                             "o",
                             "ret = self.activate_connection(self, args[0], args[1], args[2])"};
const MockMethod kAddition{MockNetworkManager::settingsPath,
                           "org.freedesktop.NetworkManager.Settings",
                           "AddConnection",
                           "a{sa{sv}}",
                           "o",
                           "ret = self.SettingsAddConnection(args[0])"};

struct JoinCase
{
    const char* what;
    QByteArray ssid; // as the access point broadcasts it
    QString key;
    Outcome outcome;
    const char* reason = "";          // how the reported reason, also in the log, begins
    const char* activation = nullptr; // the mock's activation in place of its own, which completes at once
    const char* addition = nullptr;   // the mock's saving of a connection in place of its own
    const char* asked = nullptr;      // the name asked for, when it is not the access point's
};

void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << c.what;
}

class WifiSwitcherNetworkManagerTest : public ::testing::TestWithParam<JoinCase>
{
protected:
    void SetUp() override
    {
        MockNetworkManager& nm = MockNetworkManager::instance();
        if (!nm.skipReason().isEmpty())
            GTEST_SKIP() << nm.skipReason().toStdString();
        mock = &nm;
        // Each case gets its own device and access point, so earlier cases leave nothing in its way.
        static int counter = 0;
        ++counter;
        QString error;
        devicePath = mock->addWifiDevice(QStringLiteral("switchdev%1").arg(counter),
                                         QStringLiteral("wls%1").arg(counter), &error);
        ASSERT_FALSE(devicePath.isEmpty()) << error.toStdString();
        ASSERT_FALSE(
            mock->addAccessPoint(devicePath, QStringLiteral("switchap%1").arg(counter), GetParam().ssid, &error)
                .isEmpty())
            << error.toStdString();

        switcher = new WifiSwitcher(std::make_shared<NetworkManagerBackend>(mock->address()));
        switcher->setRetryInterval(kRetryMs);
        QObject::connect(switcher, &WifiSwitcher::connectedStateChanged, &recorder,
                         [this](bool online, const QString& network) {
                             reports.append({online, network});
                         });
        QObject::connect(switcher, &WifiSwitcher::joinFailed, &recorder,
                         [this](const QString& network, const QString& reason) {
                             reasons.append({network, reason});
                             reasonsBeforeReport.append(reports.size());
                         });
        switcher->moveToThread(&thread);
        thread.start();
    }

    void TearDown() override
    {
        if (switcher) {
            QObject::connect(&thread, &QThread::finished, switcher, &QObject::deleteLater);
            thread.quit();
            EXPECT_TRUE(thread.wait(kWaitMs));
        }
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(GetParam().key)) << line.toStdString();
        // The template's own methods, as the next case expects them.
        for (const MockMethod* method : replaced)
            EXPECT_TRUE(setMethod(*method, QString::fromUtf8(method->own)));
        if (HasFailure())
            std::cerr << "The log:\n" << log.lines().join(QLatin1Char('\n')).toStdString() << '\n';
    }

    // The saved connections for the access point's SSID.
    QVector<MockNetworkManager::Connection> connectionsOfTheNetwork() const
    {
        QVector<MockNetworkManager::Connection> found;
        for (const MockNetworkManager::Connection& c : mock->connections())
            if (c.settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray() ==
                GetParam().ssid)
                found.append(c);
        return found;
    }

    int activations() const
    {
        return mock->callCount(MockNetworkManager::managerPath, QStringLiteral("ActivateConnection"));
    }

    // In place of the mock's own method until the case ends.
    void replaceMethod(const MockMethod& method, const char* code)
    {
        ASSERT_TRUE(setMethod(method, QString::fromUtf8(code)));
        replaced.append(&method);
    }

    bool setMethod(const MockMethod& method, const QString& code)
    {
        const QDBusMessage answer = mock->mock(method.path, QStringLiteral("AddMethod"),
                                               {QString::fromUtf8(method.interface), QString::fromUtf8(method.name),
                                                QString::fromUtf8(method.in), QString::fromUtf8(method.out), code});
        return answer.type() == QDBusMessage::ReplyMessage;
    }

    bool waitForActivations(int count) const
    {
        return QTest::qWaitFor([&] { return activations() >= count; }, kWaitMs);
    }

    bool waitForReport() const
    {
        return QTest::qWaitFor([&] { return !reports.isEmpty(); }, kWaitMs);
    }

    CapturedLog log;
    MockNetworkManager* mock = nullptr;
    QString devicePath;
    QThread thread;
    QPointer<WifiSwitcher> switcher;
    QObject recorder;
    QVector<QPair<bool, QString>> reports;
    QVector<QPair<QString, QString>> reasons;
    QVector<int> reasonsBeforeReport; // for each reason, the reports that came before it
    QVector<const MockMethod*> replaced;
};

TEST_P(WifiSwitcherNetworkManagerTest, TheNetworkIsJoinedByItsOwnBytesOrRefusedAndNothingIsLeftBehind)
{
    const JoinCase& c = GetParam();
    // The name as the network list shows it (all of it: a U+0000 does not end it).
    const QString name = c.asked ? QString::fromUtf8(c.asked) : QString::fromUtf8(c.ssid.constData(), c.ssid.size());
    const int added = mock->callCount(MockNetworkManager::settingsPath, QStringLiteral("AddConnection"));
    const int activated = activations();
    if (c.activation) {
        ASSERT_NO_FATAL_FAILURE(replaceMethod(kActivation, c.activation));
    }
    if (c.addition) {
        ASSERT_NO_FATAL_FAILURE(replaceMethod(kAddition, c.addition));
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(switcher, "switchToWifi", Qt::QueuedConnection, Q_ARG(QString, name),
                                          Q_ARG(QString, c.key)));

    switch (c.outcome) {
    case Outcome::Joined: {
        // The mock's activation completes at once.
        ASSERT_TRUE(waitForReport()) << "the join never completed";
        EXPECT_EQ(reports.front(), qMakePair(true, name));
        const QVector<MockNetworkManager::Connection> joined = connectionsOfTheNetwork();
        ASSERT_EQ(joined.size(), 1);
        EXPECT_EQ(joined.front().settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString(),
                  name);
        EXPECT_EQ(joined.front()
                      .settings.value(QStringLiteral("802-11-wireless-security"))
                      .value(QStringLiteral("psk"))
                      .toString(),
                  c.key);
        EXPECT_TRUE(reasons.isEmpty());
        return;
    }
    case Outcome::Refused:
        ASSERT_TRUE(waitForReport()) << "the refused join was not reported";
        EXPECT_EQ(mock->callCount(MockNetworkManager::settingsPath, QStringLiteral("AddConnection")), added);
        EXPECT_TRUE(connectionsOfTheNetwork().isEmpty());
        EXPECT_EQ(activations(), activated);
        break;
    case Outcome::NotSaved:
        ASSERT_TRUE(waitForReport()) << "the join whose connection was refused was not reported";
        EXPECT_EQ(mock->callCount(MockNetworkManager::settingsPath, QStringLiteral("AddConnection")), added + 1);
        EXPECT_TRUE(connectionsOfTheNetwork().isEmpty());
        EXPECT_EQ(activations(), activated);
        break;
    case Outcome::Failed:
        // The first attempt and its three retries, each failed by the device.
        for (int attempt = 1; attempt <= 4; ++attempt) {
            ASSERT_TRUE(waitForActivations(activated + attempt)) << "attempt " << attempt;
            ASSERT_TRUE(mock->emitDeviceState(devicePath, 120, 7).isEmpty());
        }
        ASSERT_TRUE(waitForReport());
        EXPECT_TRUE(connectionsOfTheNetwork().isEmpty()) << "the failed join left its connection behind";
        break;
    case Outcome::NotActivated:
        ASSERT_TRUE(waitForActivations(activated + 1));
        ASSERT_TRUE(waitForReport()) << "the refused activation was not reported";
        EXPECT_EQ(mock->callCount(MockNetworkManager::settingsPath, QStringLiteral("AddConnection")), added + 1);
        EXPECT_TRUE(connectionsOfTheNetwork().isEmpty()) << "the refused activation left its connection behind";
        break;
    }
    // One failure, told after its reason.
    QMetaObject::invokeMethod(
        switcher, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (QVector<QPair<bool, QString>>{{false, name}}));
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_EQ(reasons.front().first, name);
    EXPECT_TRUE(reasons.front().second.startsWith(QString::fromUtf8(c.reason))) << reasons.front().second.toStdString();
    EXPECT_EQ(reasonsBeforeReport, QVector<int>{0});
    EXPECT_TRUE(log.contains(reasons.front().second)) << log.lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AccessPointNames, WifiSwitcherNetworkManagerTest,
    ::testing::Values(
        JoinCase{"plain name", "IXA_PC01000042", kKey, Outcome::Joined, ""},
        JoinCase{"carriage return in the name", "IXA_PC01\r000042", kKey, Outcome::Joined, ""},
        JoinCase{"line end pair in the name", "IXA_PC01\r\n42", kKey, Outcome::Joined, ""},
        JoinCase{"carriage return in the key", "IXA_PC01000043", QStringLiteral("Tq4#\rK7M2PA"), Outcome::Joined, ""},
        JoinCase{"name that is not UTF-8",
                 QByteArray("IXA_PC\xff\xfe"
                            "01"),
                 kKey, Outcome::Joined, ""},
        JoinCase{"U+0000 after a bracket", QByteArray("IXA_PC01]\0", 10), kKey, Outcome::Refused,
                 "Network IXA_PC01]<U+0000> is not joined: its name holds a character that a Wi-Fi profile "
                 "cannot carry"},
        JoinCase{"other control character in the name",
                 "IXA_PC01\x01"
                 "42",
                 kKey, Outcome::Refused, "Network IXA_PC01<U+0001>42 is not joined: its name"},
        JoinCase{"U+FFFE in the name", "IXA_PC01\xef\xbf\xbe", kKey, Outcome::Refused,
                 "Network IXA_PC01<U+FFFE> is not joined: its name"},
        JoinCase{"control character in the key", "IXA_PC01000044", QStringLiteral("Tq4#\x1bK7M2PA"), Outcome::Refused,
                 "Network IXA_PC01000044 is not joined: its passphrase holds a character that a Wi-Fi profile "
                 "cannot carry"},
        JoinCase{"network no device sees", "IXA_PC01000049", kKey, Outcome::Refused,
                 "Network IXA_PC01000048 is not joined: no wireless interface sees it", nullptr, nullptr,
                 "IXA_PC01000048"},
        JoinCase{"connection refused", "IXA_PC01000047", kKey, Outcome::NotSaved,
                 "Network IXA_PC01000047 is not joined: Error on WlanSetProfile: The parameter is incorrect.", nullptr,
                 "raise dbus.exceptions.DBusException('no room', name='org.freedesktop.NetworkManager.Failed')"},
        // The device reports each activation's end.
        JoinCase{"every attempt fails", "IXA_PC01000045", kKey, Outcome::Failed,
                 "Network IXA_PC01000045 is not joined: every attempt to connect failed", "ret = args[0]"},
        JoinCase{"activation refused", "IXA_PC01000046", kKey, Outcome::NotActivated,
                 "Network IXA_PC01000046 is not joined: Error on WlanConnect: The group or resource is not in the "
                 "correct state",
                 "raise dbus.exceptions.DBusException('no device', name='org.freedesktop.NetworkManager.Failed')"}),
    [](const ::testing::TestParamInfo<JoinCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
