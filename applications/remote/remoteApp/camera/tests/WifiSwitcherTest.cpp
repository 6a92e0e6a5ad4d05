/*
 * Checks the WLAN profile text builders on their own, then drives a WifiSwitcher through whole
 * joins, retries, disconnects and radio changes over an in-memory backend. The switcher lives on a
 * worker thread: tests queue slots to it by name, the backend answers with notifications, and the
 * switcher's signals come back queued to the test thread, where they are recorded in lists. A test
 * must therefore wait, for a number of reports or for the queues to empty, before it compares
 * anything. The teardown stops the thread and then searches the captured log for the passphrase.
 */
#include "WifiSwitcher.h"
#include "CapturedLog.h"
#include "FakeWlanBackend.h"
#include "ProfileFields.h"
#include "WlanProfileXml.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>
#include <chrono>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QUuid kFirst(QStringLiteral("{6b29fc40-ca47-1067-b31d-00dd010662da}"));
const QUuid kSecond(QStringLiteral("{0c1d2e3f-4a5b-6c7d-8e9f-a0b1c2d3e4f5}"));
const QString kCamera = QStringLiteral("IXA_PC00001234");
const QString kKey = QStringLiteral("Sekr3tKey!");
// Short, so that a full run of one attempt and three retries ends far inside kWaitMs; the retry
// test also measures the gaps between attempts against it.
constexpr int kRetryMs = 40;
constexpr int kWaitMs = 5000;

// The name and key mix reserved characters, percent signs followed by digits and line ends. A %1
// or %2 in them must come out untouched, which fails if the texts are put in by chained
// placeholder substitution. A carriage return has to be written as a character reference, because
// an XML reader turns a literal one into a line feed; the line feed itself stays literal.
TEST(WlanProfileXml, ProfileMatchesTheHandWrittenDocumentWithEscaping)
{
    const QString name = QStringLiteral("Cam&\"<'%2\u00e9\r");
    const QString key = QStringLiteral("k%1>&%3\r\n");
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                       "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\r\n"
                       "\t<name>Cam&#38;&#34;&#60;&#39;%2\u00e9&#13;</name>\r\n"
                       "\t<SSIDConfig>\r\n"
                       "\t\t<SSID>\r\n"
                       "\t\t\t<hex>43616D26223C272532FF0D</hex>\r\n"
                       "\t\t\t<name>Cam&#38;&#34;&#60;&#39;%2\u00e9&#13;</name>\r\n"
                       "\t\t</SSID>\r\n"
                       "\t</SSIDConfig>\r\n"
                       "\t<connectionType>ESS</connectionType>\r\n"
                       "\t<connectionMode>manual</connectionMode>\r\n"
                       "\t<MSM>\r\n"
                       "\t\t<security>\r\n"
                       "\t\t\t<authEncryption>\r\n"
                       "\t\t\t\t<authentication>WPA2PSK</authentication>\r\n"
                       "\t\t\t\t<encryption>AES</encryption>\r\n"
                       "\t\t\t\t<useOneX>false</useOneX>\r\n"
                       "\t\t\t</authEncryption>\r\n"
                       "\t\t\t<sharedKey>\r\n"
                       "\t\t\t\t<keyType>passPhrase</keyType>\r\n"
                       "\t\t\t\t<protected>false</protected>\r\n"
                       "\t\t\t\t<keyMaterial>k%1&#62;&#38;%3&#13;\n</keyMaterial>\r\n"
                       "\t\t\t</sharedKey>\r\n"
                       "\t\t</security>\r\n"
                       "\t</MSM>\r\n"
                       "\t<MacRandomization xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v3\">\r\n"
                       "\t\t<enableRandomization>false</enableRandomization>\r\n"
                       "\t</MacRandomization>\r\n"
                       "</WLANProfile>\r\n");
    // The SSID is the access point's bytes, whatever the name shows.
    const QByteArray ssid("Cam&\"<'%2\xff\r");
    // The name holds U+00E9 where the SSID holds the byte FF, so the hex element can match only if
    // it is made from the bytes: 43616D for Cam, then 26 22 3C 27 25 32, then FF 0D.
    const QString xml = profileXml(name, ssid, securityXml(QStringLiteral("WPA2PSK"), QStringLiteral("AES"), key));
    EXPECT_EQ(xml.toStdString(), expected.toStdString());

    // A reader of the document gets the original texts back.
    QXmlStreamReader reader(xml);
    QStringList names, keys;
    // readElementText() moves on to the matching end tag, so the loop resumes behind the element
    // it has just collected.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("name"))
            names.append(reader.readElementText());
        else if (reader.name() == QLatin1String("keyMaterial"))
            keys.append(reader.readElementText());
    }
    // atEnd() is also true after a parse error, so without this check a document that breaks off
    // would look like one that was read through.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The name stands twice in the document, once for the profile and once inside the SSID
    // element, and both must be escaped alike.
    EXPECT_EQ(names, QStringList({name, name}));
    EXPECT_EQ(keys, QStringList({key}));
}

// Whatever name, key and SSID bytes go into a profile come out of the backend's reading of it as they
// went in; the texts hold only what XML carries, which the switcher checks before it builds one.
TEST(WlanProfileXml, EveryTextXmlCarriesReadsBackAsWritten)
{
    const struct
    {
        const char* what;
        QString name;
        QString key;
        // Given with a length where it holds a zero byte: the six bytes IXA_, 00, 01 would
        // otherwise end after four. It need not be the name's UTF-8 form, as the rows with FF
        // bytes show.
        QByteArray ssid;
    } cases[] = {
        {"plain", QStringLiteral("IXA_PC01000042"), QStringLiteral("Tq4#K7M2PA"), "IXA_PC01000042"},
        {"carriage return", QStringLiteral("IXA\rPC"), QStringLiteral("Tq4#\rK7"), "IXA\rPC"},
        {"line end pair and lone line feed", QStringLiteral("IXA\r\nPC\n"), QStringLiteral("\r\n\tkey\n"),
         "IXA\r\nPC\n"},
        {"leading and trailing blanks", QStringLiteral(" \tIXA "), QStringLiteral("  key  "), " \tIXA "},
        {"reserved characters and placeholders", QStringLiteral("<&]]>%1%2\"'"), QStringLiteral("%3&amp;<!--"),
         "<&]]>%1%2\"'"},
        {"bracket at the end", QStringLiteral("IXA_PC01]"), QStringLiteral("key]]"), "IXA_PC01]"},
        {"not UTF-8", QStringLiteral("IXA_\ufffd\ufffd"), QStringLiteral("Tq4#K7M2PA"), QByteArray("IXA_\xff\xfe")},
        {"bytes XML cannot carry, given as hex", QStringLiteral("IXA_\ufffd"), QStringLiteral("Tq4#K7M2PA"),
         QByteArray("IXA_\0\x01", 6)},
        {"C1 control, line separator, BOM and a pair",
         QString::fromUtf8("\xc2\x85\xe2\x80\xa8\xef\xbb\xbf\xf0\x9f\x98\x80"),
         QString::fromUtf8("\xc2\x9f\xef\xbf\xbd"), "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A negative index means no such character was found. This is the precondition for
        // building a profile, so a row that breaks it stops the test here and not in a confusing
        // comparison further down.
        ASSERT_LT(Wlan::firstCharacterXmlCannotCarry(c.name), 0);
        ASSERT_LT(Wlan::firstCharacterXmlCannotCarry(c.key), 0);
        const Wlan::ProfileFields read = Wlan::parseProfile(
            profileXml(c.name, c.ssid, securityXml(QStringLiteral("WPA2PSK"), QStringLiteral("AES"), c.key)));
        ASSERT_TRUE(read.valid);
        // Compared as UTF-16 code units, so that a changed line end, a lost byte order mark or a
        // split surrogate pair counts as a difference.
        EXPECT_EQ(read.name.toStdU16String(), c.name.toStdU16String());
        EXPECT_EQ(read.key.toStdU16String(), c.key.toStdU16String());
        // The SSID is compared as hex because it may hold zero bytes and bytes that are not UTF-8,
        // which a failure message could not show.
        EXPECT_EQ(read.ssid.toHex().toStdString(), c.ssid.toHex().toStdString());
        EXPECT_EQ(read.authentication, QStringLiteral("WPA2PSK"));
    }
}

// What a refusal says of a name: each character XML cannot carry as <U+XXXX>, the rest as it is.
TEST(WlanProfileXml, PrintableTextShowsWhatXmlCannotCarry)
{
    // The length of 10 takes in the zero after the nine visible characters; without it the text
    // would end at the bracket and the case would test nothing.
    EXPECT_EQ(printableText(QString::fromUtf8("IXA_PC01]\0", 10)), QStringLiteral("IXA_PC01]<U+0000>"));
    // Tab and carriage return pass unchanged because XML can carry them, unlike other characters
    // below U+0020. U+FFFE and a surrogate without its partner are refused as well.
    EXPECT_EQ(printableText(QStringLiteral("a\x01\x1f\tb\r") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("c")),
              QStringLiteral("a<U+0001><U+001F>\tb\r<U+FFFE><U+D800>c"));
    EXPECT_EQ(printableText(QStringLiteral("IXA_PC01000042")), QStringLiteral("IXA_PC01000042"));
}

TEST(WlanProfileXml, SsidTextsAndNotificationNames)
{
    // The hex is upper case, two digits a byte, and a zero byte in the middle does not end it: 5D
    // 00 FF gives 5D00FF. An empty SSID gives an empty text.
    const struct
    {
        QByteArray ssid;
        QString hex;
    } hexCases[] = {{QByteArray(), QString()},
                    {"IXA_PC01", QStringLiteral("4958415F50433031")},
                    {"\xc3\xbf\xe2\x82\xac", QStringLiteral("C3BFE282AC")},
                    {QByteArray("]\0\xff", 3), QStringLiteral("5D00FF")}};
    for (const auto& c : hexCases)
        EXPECT_EQ(ssidHex(c.ssid), c.hex) << c.ssid.toHex().toStdString();

    Wlan::Dot11Ssid ssid = Wlan::Dot11Ssid::fromBytes("Cam\xc3\xa9xyz");
    // Five bytes are Cam plus the two bytes of U+00E9, so the xyz that still lies in the field
    // must not show.
    ssid.length = 5;
    EXPECT_EQ(ssidToString(ssid), QStringLiteral("Cam\u00e9"));
    ssid = Wlan::Dot11Ssid::fromBytes(QByteArray(32, 'a'));
    ssid.length = 4000; // from the system: never read beyond the field
    EXPECT_EQ(ssidToString(ssid), QString(32, QLatin1Char('a')));
    // An SSID field has room for 32 bytes; a longer input is cut there, and the length says what
    // was kept, not what was offered.
    EXPECT_EQ(Wlan::Dot11Ssid::fromBytes(QByteArray(40, 'b')).length, 32u);
    // Shown with U+FFFD where the bytes are not UTF-8, and a U+0000 does not end the name.
    EXPECT_EQ(ssidToString(Wlan::Dot11Ssid::fromBytes("IXA_\xff"
                                                      "1")),
              QStringLiteral("IXA_\ufffd1"));
    EXPECT_EQ(ssidToString(Wlan::Dot11Ssid::fromBytes(QByteArray("IXA]\0", 5))), QString::fromUtf8("IXA]\0", 5));

    // Codes 1 and 26 are the two ends of the named range and 0 and 27 lie just outside it. The
    // largest 32-bit value catches a lookup that checks its bound after arithmetic that wraps. An
    // unknown code gives an empty name.
    const struct
    {
        quint32 code;
        const char* name;
    } acm[] = {{0, ""},
               {1, "wlan_notification_acm_autoconf_enabled"},
               {10, "wlan_notification_acm_connection_complete"},
               {11, "wlan_notification_acm_connection_attempt_fail"},
               {26, "wlan_notification_acm_scan_list_refresh"},
               {27, ""},
               {0xFFFFFFFF, ""}};
    for (const auto& c : acm)
        EXPECT_EQ(acmNotificationName(c.code), QLatin1String(c.name)) << c.code;
    // Source values are sparse, so a value between two known ones, such as 2, must give an empty
    // name and not that of a neighbour.
    const struct
    {
        quint32 source;
        const char* name;
    } sources[] = {{0, "WLAN_NOTIFICATION_SOURCE_NONE"},     {8, "WLAN_NOTIFICATION_SOURCE_ACM"},
                   {16, "WLAN_NOTIFICATION_SOURCE_MSM"},     {128, "WLAN_NOTIFICATION_SOURCE_HNWK"},
                   {0xFFFF, "WLAN_NOTIFICATION_SOURCE_ALL"}, {2, ""}};
    for (const auto& c : sources)
        EXPECT_EQ(notificationSourceName(c.source), QLatin1String(c.name)) << c.source;
}

// The switcher on its own thread, as its owner runs it, over the in-memory wireless LAN; the
// reports are recorded on the test thread.
class WifiSwitcherTest : public ::testing::Test
{
protected:
    // One adapter that sees the camera is the ground state; tests add to it before start().
    // FailedQueriesLeaveAnEmptyRecordAndAFailedProfileWriteStops also calls this by hand to get a
    // fresh backend for each of its cases.
    void SetUp() override
    {
        backend = std::make_shared<FakeWlanBackend>();
        backend->addInterface(kFirst, QStringLiteral("Wireless adapter"));
        backend->setVisibleNetworks(kFirst, {QStringLiteral("Home"), kCamera});
    }

    void TearDown() override
    {
        // The switcher must be destroyed on the thread it lives on. Connecting deleteLater to
        // finished before quit() does that, as a QThread still handles deferred deletions when it
        // finishes. Once wait() returns, the QPointer is null, so a second call skips this block.
        // The bounded wait turns a deadlock into a failed test.
        if (switcher) {
            QObject::connect(&thread, &QThread::finished, switcher, &QObject::deleteLater);
            thread.quit();
            EXPECT_TRUE(thread.wait(kWaitMs));
        }
        // Done after the thread has ended, so that lines written during shutdown are searched too.
        // Neither the passphrase nor the profile element that carries it may reach the log.
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("keyMaterial"))) << line.toStdString();
        }
    }

    void start()
    {
        // Created without a parent, since Qt refuses to move an object that has one to another
        // thread. The interval is set and the signals are connected before the thread runs, so no
        // report can be missed.
        switcher = new WifiSwitcher(backend);
        switcher->setRetryInterval(kRetryMs);
        // The recorder is the context object and stays on the test thread, so signals emitted on
        // other threads arrive queued. The lists are thus touched by one thread and need no lock,
        // but they grow only while the test thread processes events.
        QObject::connect(switcher, &WifiSwitcher::connectedStateChanged, &recorder,
                         [this](bool online, const QString& network) {
                             connected.append({online, network});
                         });
        QObject::connect(switcher, &WifiSwitcher::wifiPowerStateChanged, &recorder,
                         [this](bool powered) { power.append(powered); });
        // Recorded in the list of reports, so that its order before the failure it explains shows.
        QObject::connect(switcher, &WifiSwitcher::joinFailed, &recorder,
                         [this](const QString& network, const QString& reason) {
                             reasons.append({network, reason});
                             // Stores how many connection reports had arrived before this reason:
                             // 0 means that the reason came ahead of the first report.
                             reasonsBeforeReport.append(connected.size());
                         });
        switcher->moveToThread(&thread);
        thread.start();
    }

    // Queued, as the owner calls the slots.
    template <typename... Args>
    void command(const char* slot, Args... args)
    {
        // The slot is looked up by name at run time, and a misspelt name or a wrong argument type
        // makes the call return false. The assertion leaves only this helper; the test itself goes
        // on.
        ASSERT_TRUE(QMetaObject::invokeMethod(switcher, slot, Qt::QueuedConnection, args...));
    }

    // Waits until every notification has been handled and every report has reached this thread.
    void drain()
    {
        // Runs behind the commands queued earlier, so the connects they make are already counted
        // when the wait below starts. It needs a running worker thread: a blocking call to a
        // stopped one would never return.
        QMetaObject::invokeMethod(
            switcher, [] {}, Qt::BlockingQueuedConnection);
        // posted() is worked out anew at each poll, so an attempt made meanwhile raises the
        // target. A retry whose interval is still running is not counted yet; tests that expect
        // one wait for its report or log line first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend->deliveredNotifications() == posted(); }, kWaitMs));
        // Handling a notification may queue more work to the switcher's thread; this second pass
        // lets that finish before the reports are fetched.
        QMetaObject::invokeMethod(
            switcher, [] {}, Qt::BlockingQueuedConnection);
        QCoreApplication::processEvents();
    }

    // Notifications the fake has queued so far: two per connection attempt plus those posted.
    int posted() const { return 2 * backend->callCount(QStringLiteral("connect")) + extraPosted; }

    // Goes through extraPosted so that drain() knows of the notification; one posted straight to
    // the backend would leave its count unequal to posted().
    void postConnection(std::uint32_t code, const QString& ssid)
    {
        ++extraPosted;
        backend->postConnection(code, ssid);
    }
    void postRadio(std::uint32_t software, std::uint32_t hardware)
    {
        ++extraPosted;
        backend->postRadio(software, hardware);
    }

    // Processes events while it waits, which is what delivers the queued reports. It is satisfied
    // by more reports than asked for, so a test that needs an exact number compares the list as
    // well.
    bool waitForReports(int count)
    {
        return QTest::qWaitFor([&] { return connected.size() >= count; }, kWaitMs);
    }

    // Declared first and therefore destroyed last, after the backend and the thread.
    CapturedLog log;
    std::shared_ptr<FakeWlanBackend> backend;
    QThread thread;
    // Clears itself when the worker thread deletes the switcher, which is what lets TearDown() run
    // more than once.
    QPointer<WifiSwitcher> switcher;
    QObject recorder;
    QVector<QPair<bool, QString>> connected;
    QVector<bool> power;
    QVector<QPair<QString, QString>> reasons;
    QVector<int> reasonsBeforeReport; // for each reason, the reports that came before it
    int extraPosted = 0;
};

// The search for an interface comes before anything is written, so the backend records no call, no
// connection is saved and the budget of three retries is unspent. The failure is still reported
// once, with its reason ahead of it.
TEST_F(WifiSwitcherTest, NetworkThatNoInterfaceSeesIsNotTouchedAndItsJoinFails)
{
    start();
    command("switchToWifi", Q_ARG(QString, QStringLiteral("IXA_PC99999999")), Q_ARG(QString, kKey));
    drain();
    EXPECT_TRUE(backend->calls().isEmpty());
    EXPECT_EQ(connected, (QVector<QPair<bool, QString>>{{false, QStringLiteral("IXA_PC99999999")}}));
    EXPECT_EQ(reasons, (QVector<QPair<QString, QString>>{
                           {QStringLiteral("IXA_PC99999999"),
                            QStringLiteral("Network IXA_PC99999999 is not joined: no wireless interface sees it")}}));
    EXPECT_EQ(reasonsBeforeReport, QVector<int>{0});
    EXPECT_EQ(switcher->wantedNetwork().retriesLeft, 3);
    EXPECT_TRUE(switcher->wantedNetwork().savedConnections.isEmpty());
}

TEST_F(WifiSwitcherTest, JoinWritesTheProfileAndReportsTheCompletedConnection)
{
    // The first adapter loses sight of the camera and the second gains it, so a switcher that
    // simply takes the first interface fails. The stored profile has the camera's name but other
    // content, to show that it is replaced.
    backend->addInterface(kSecond, QStringLiteral("Second adapter"));
    backend->setVisibleNetworks(kSecond, {kCamera});
    backend->setVisibleNetworks(kFirst, {QStringLiteral("Home")});
    backend->storeProfile(kSecond, kCamera, QStringLiteral("<old/>"));
    start();
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(connected.front(), qMakePair(true, kCamera));

    // The profile of the same name was deleted and written again, on the interface that sees it.
    const QVector<FakeWlanBackend::Call> calls = backend->calls();
    // Asserted, not expected, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].operation, QStringLiteral("deleteProfile"));
    EXPECT_EQ(calls[1].operation, QStringLiteral("setProfile"));
    EXPECT_EQ(calls[2].operation, QStringLiteral("connect"));
    for (const FakeWlanBackend::Call& call : calls) {
        EXPECT_EQ(call.interfaceGuid, kSecond);
        EXPECT_EQ(call.name, kCamera);
    }
    EXPECT_EQ(
        backend->profileXml(kSecond, kCamera),
        profileXml(kCamera, kCamera.toUtf8(), securityXml(QStringLiteral("WPA2PSK"), QStringLiteral("AES"), kKey)));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Callback: WLAN_NOTIFICATION_SOURCE_ACM wlan_notification_acm_connection_complete")));
}

// One attempt plus three retries makes four connects, and the failures in between are not
// reported: the owner hears of a single failure, after the last one. The profile is then deleted,
// as the final call to the backend.
TEST_F(WifiSwitcherTest, ThreeRetriesEachAfterTheIntervalThenTheFailureIsReported)
{
    backend->setConnectSucceeds(false);
    start();
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    drain();
    EXPECT_EQ(connected, (QVector<QPair<bool, QString>>{{false, kCamera}}));
    EXPECT_EQ(reasons, (QVector<QPair<QString, QString>>{
                           {kCamera, QStringLiteral("Network ") + kCamera +
                                         QStringLiteral(" is not joined: every attempt to connect failed")}}));
    EXPECT_EQ(reasonsBeforeReport, QVector<int>{0});

    // The backend's list holds the failures in order with the connects. The first connect has no
    // failure before it and is skipped; each later one must come at least 36 ms (40 * 9 / 10)
    // after the failure it answers.
    FakeWlanBackend::Clock::time_point lastFailure{};
    int connects = 0;
    for (const FakeWlanBackend::Call& call : backend->calls()) {
        if (call.operation == QStringLiteral("failed")) {
            lastFailure = call.at;
        } else if (call.operation == QStringLiteral("connect")) {
            if (connects++ > 0) {
                // A coarse timer may fire up to 5 % early.
                EXPECT_GE(call.at - lastFailure, std::chrono::milliseconds(kRetryMs * 9 / 10));
            }
        }
    }
    EXPECT_EQ(connects, 4);
    EXPECT_EQ(switcher->wantedNetwork().retriesLeft, 0);
    EXPECT_TRUE(backend->profileXml(kFirst, kCamera).isEmpty()) << "the failed join left its profile behind";
    EXPECT_EQ(backend->calls().back().operation, QStringLiteral("deleteProfile"));
    EXPECT_TRUE(log.contains(QStringLiteral("WifiSwitcher reconnecting to: ") + kCamera));
}

// The switcher does not ask whose attempt failed. Each of the first three neighbour failures takes
// one retry and joins the camera again, giving reports 2 to 4, and those successes do not refill
// the budget. The fourth failure finds it empty and is reported under the neighbour's name, so the
// connects stay at 1 + 3 = 4.
TEST_F(WifiSwitcherTest, AnyFailedAttemptSpendsTheBudgetAndAnyCompletionIsReported)
{
    start();
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    const QString neighbour = QStringLiteral("Neighbour");
    // Each failure of another network leads to a retry of the wanted one, which completes.
    for (int i = 1; i <= 3; ++i) {
        postConnection(Wlan::AcmConnectionAttemptFail, neighbour);
        ASSERT_TRUE(waitForReports(1 + i));
        EXPECT_EQ(connected.back(), qMakePair(true, kCamera));
    }
    postConnection(Wlan::AcmConnectionAttemptFail, neighbour);
    ASSERT_TRUE(waitForReports(5));
    EXPECT_EQ(connected.back(), qMakePair(false, neighbour));
    postConnection(Wlan::AcmConnectionComplete, neighbour);
    ASSERT_TRUE(waitForReports(6));
    EXPECT_EQ(connected.back(), qMakePair(true, neighbour));
    drain();
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 4);
}

TEST_F(WifiSwitcherTest, FirstSwitchOfAnInterfaceRecordsItsConnectionUntilRestored)
{
    backend->setConnectedProfile(kFirst, QStringLiteral("Home"), QStringLiteral("<home/>"));
    start();
    // Saved connections are keyed by the interface's GUID in braces and upper case.
    const QString guid = kFirst.toString(QUuid::WithBraces).toUpper();
    using Saved = QMap<QString, std::optional<SavedConnection>>;
    const Saved home{{guid, SavedConnection{QStringLiteral("Home"), QStringLiteral("<home/>")}}};

    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(switcher->wantedNetwork().savedConnections, home);

    // By now the interface is on the camera. Recording again would overwrite Home with the camera
    // and lose the way back, so the existing entry must stay.
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(switcher->wantedNetwork().savedConnections, home);

    // Restoring empties the record but keeps the wanted name. The next switch thus counts as a
    // first one and records what is connected at that moment, which is the camera.
    command("restoreNetwork");
    drain();
    EXPECT_TRUE(switcher->wantedNetwork().savedConnections.isEmpty());
    EXPECT_EQ(switcher->wantedNetwork().name, kCamera);

    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(3));
    const Saved camera{{guid, SavedConnection{kCamera, backend->profileXml(kFirst, kCamera)}}};
    EXPECT_EQ(switcher->wantedNetwork().savedConnections, camera);
}

TEST_F(WifiSwitcherTest, FailedQueriesLeaveAnEmptyRecordAndAFailedProfileWriteStops)
{
    struct Case
    {
        const char* what;
        std::function<void(FakeWlanBackend&)> arrange;
        // Whether the join goes ahead. A connection that cannot be read for the record does not
        // stop it; a profile that cannot be written or read back does.
        bool connects;
        const char* logged;
    };
    const Case cases[] = {
        {"no current connection", [](FakeWlanBackend&) {}, true, "Error in WlanQueryInterface: "},
        {"wrong data size",
         [](FakeWlanBackend& b) {
             b.setConnectedProfile(kFirst, QStringLiteral("Home"), QStringLiteral("<home/>"));
             b.setCurrentConnectionSize(600);
         },
         true, "Invalid size of data returned: 600"},
        {"profile refused", [](FakeWlanBackend& b) { b.setSetProfileResult(Wlan::ErrorInvalidParameter, 7); }, false,
         "Error on WlanSetProfile: The parameter is incorrect. reason_code: 7"},
        // A profile written but not read back is deleted again: no half-made one stays with its key.
        {"profile not read back", [](FakeWlanBackend& b) { b.setGetProfileResult(Wlan::ErrorInvalidState); }, false,
         "Error in WlanGetProfile(IXA_PC00001234): The group or resource is not in the correct state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp() once, and from the second case on a switcher is
        // still running, so each case first tears down and then builds anew. The log is not
        // emptied, which is why each case looks for a text of its own.
        TearDown();
        connected.clear();
        reasons.clear();
        reasonsBeforeReport.clear();
        extraPosted = 0;
        SetUp();
        c.arrange(*backend);
        start();
        command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
        drain();
        // The interface gets an entry even when its connection could not be read, but one without
        // a value, which differs from having no entry at all.
        const auto saved = switcher->wantedNetwork().savedConnections;
        ASSERT_EQ(saved.size(), 1);
        EXPECT_FALSE(saved.first().has_value());
        EXPECT_EQ(backend->callCount(QStringLiteral("connect")), c.connects ? 1 : 0);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)));
        EXPECT_EQ(backend->profileXml(kFirst, kCamera).isEmpty(), !c.connects);
        // A join that stops is reported failed, with what stopped it.
        EXPECT_EQ(connected, (QVector<QPair<bool, QString>>{{c.connects, kCamera}}));
        if (c.connects) {
            EXPECT_TRUE(reasons.isEmpty());
        } else {
            ASSERT_EQ(reasons.size(), 1);
            EXPECT_EQ(reasons.front().first, kCamera);
            // The text that was logged also opens the reason given to the owner; only the start is
            // compared, as more may follow it.
            EXPECT_TRUE(reasons.front().second.startsWith(QStringLiteral("Network ") + kCamera +
                                                          QStringLiteral(" is not joined: ") +
                                                          QString::fromLatin1(c.logged)))
                << reasons.front().second.toStdString();
            EXPECT_EQ(reasonsBeforeReport, QVector<int>{0});
        }
    }
}

TEST_F(WifiSwitcherTest, RemoveConfigForgetsOnlyTheWantedNetwork)
{
    backend->setConnectedProfile(kFirst, QStringLiteral("Home"), QStringLiteral("<home/>"));
    start();
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    const WantedNetwork before = switcher->wantedNetwork();

    // The name differs only in case. SSIDs are case-sensitive, so this is another network and
    // nothing may be forgotten.
    command("removeConfig", Q_ARG(QString, QStringLiteral("ixa_pc00001234")));
    drain();
    EXPECT_EQ(switcher->wantedNetwork().name, kCamera);
    EXPECT_EQ(switcher->wantedNetwork().passphrase, kKey);

    // The exact name clears the name and passphrase but leaves the retry budget and the saved
    // connections, so the way back to the earlier network survives.
    command("removeConfig", Q_ARG(QString, kCamera));
    drain();
    const WantedNetwork after = switcher->wantedNetwork();
    EXPECT_TRUE(after.name.isEmpty());
    EXPECT_TRUE(after.passphrase.isEmpty());
    EXPECT_EQ(after.retriesLeft, before.retriesLeft);
    EXPECT_EQ(after.savedConnections, before.savedConnections);
    EXPECT_FALSE(backend->profileXml(kFirst, kCamera).isEmpty()) << "the system's profile stays";
}

TEST_F(WifiSwitcherTest, DisconnectDropsTheInterfaceAndTheWantedNetwork)
{
    // A hidden network is listed without a name; it must never be taken for "no network".
    backend->setVisibleNetworks(kFirst, {QString(), QStringLiteral("Home"), kCamera});
    start();
    // With nothing wanted the wanted name is empty, as is the hidden network's. Comparing the two
    // alone would match and drop the interface.
    command("disconnectNetwork");
    drain();
    EXPECT_EQ(backend->callCount(QStringLiteral("disconnect")), 0) << "nothing wanted, nothing to drop";

    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    // A direct call has done its work when it returns, so the checks below need no drain().
    switcher->disconnectNetwork(); // directly, from another thread, as the owner does
    EXPECT_EQ(backend->callCount(QStringLiteral("disconnect")), 1);
    EXPECT_TRUE(switcher->wantedNetwork().name.isEmpty());
    EXPECT_TRUE(switcher->wantedNetwork().passphrase.isEmpty());
    EXPECT_EQ(switcher->wantedNetwork().retriesLeft, 3);

    // The budget is left, but with nothing wanted a retry joins nothing.
    postConnection(Wlan::AcmConnectionAttemptFail, QStringLiteral("Neighbour"));
    // The retry starts after its interval, which drain() does not wait for. The log line shows
    // that it has begun; drain() then lets it finish before the calls are counted.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.contains(QStringLiteral("WifiSwitcher reconnecting to:")); }, kWaitMs));
    drain();
    EXPECT_EQ(backend->callCount(QStringLiteral("setProfile")), 1);
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Error on WlanSetProfile"))) << "no profile was tried for the hidden one";
}

// The earlier join succeeded at once and left its retries unspent, yet a connect asked of the
// inner object directly must not use them. Two connects in all, one from the join and one from
// here, show that the failure led to no retry.
TEST_F(WifiSwitcherTest, ConnectWithoutRetriesReportsTheFirstFailure)
{
    start();
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    ASSERT_TRUE(waitForReports(1));
    backend->setConnectSucceeds(false);
    auto* impl = switcher->findChild<WifiSwitcherPrivate*>();
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(impl, "connect", Qt::QueuedConnection));
    ASSERT_TRUE(waitForReports(2));
    drain();
    EXPECT_EQ(connected.back(), qMakePair(false, kCamera));
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 2);
}

// The steps build on each other and each lists all reports so far, so their order matters. The
// radio counts as on only when software and hardware are both on, and a report goes out only when
// that result changes: switching the hardware off while the software is off adds nothing.
TEST_F(WifiSwitcherTest, RadioChangesAreReportedOnce)
{
    start();
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QVector<bool> reported;
    };
    const Step steps[] = {
        {"same interfaces", [&] { command("requestWifiPowerState"); }, {}},
        {"software off", [&] { postRadio(Wlan::RadioOff, Wlan::RadioOn); }, {false}},
        {"hardware off as well", [&] { postRadio(Wlan::RadioOff, Wlan::RadioOff); }, {false}},
        {"on again", [&] { postRadio(Wlan::RadioOn, Wlan::RadioOn); }, {false, true}},
        {"on once more", [&] { postRadio(Wlan::RadioOn, Wlan::RadioOn); }, {false, true}},
        {"hardware off", [&] { postRadio(Wlan::RadioOn, Wlan::RadioOff); }, {false, true, false}},
        {"enumerated", [&] { command("requestWifiPowerState"); }, {false, true, false, true}},
        {"last adapter removed",
         [&] {
             backend->removeInterface(kFirst);
             command("requestWifiPowerState");
         },
         {false, true, false, true, false}},
        {"still none", [&] { command("requestWifiPowerState"); }, {false, true, false, true, false}},
        {"adapter arrives",
         [&] {
             backend->addInterface(kSecond, QStringLiteral("USB adapter"));
             // The arrival alone must lead to a new look at the interfaces, with no command from
             // the owner. The null notification after it must be ignored; it is counted too, since
             // drain() compares against all deliveries.
             Wlan::Notification n;
             n.source = Wlan::SourceAcm;
             n.code = Wlan::AcmInterfaceArrival;
             ++extraPosted;
             backend->post(&n);
             ++extraPosted;
             backend->post(nullptr);
         },
         {false, true, false, true, false, true}},
    };
    for (const Step& step : steps) {
        step.act();
        drain();
        EXPECT_EQ(power, step.reported) << step.what;
    }
}

// When the client handle cannot be opened, commands must still return without reaching an
// interface. No connect is made, so drain() has no notification to wait for, and the radio state
// never changes from its start.
TEST_F(WifiSwitcherTest, WithoutAClientNothingIsFoundAndTheRadioStaysOff)
{
    backend->setOpenResult(Wlan::ErrorServiceNotActive);
    start();
    command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
    command("requestWifiPowerState");
    command("disconnectNetwork");
    drain();
    EXPECT_TRUE(backend->calls().isEmpty());
    EXPECT_TRUE(power.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error on WlanOpenHandle: The service has not been started.")));
}

// The owner's direct disconnect races the Wi-Fi thread's commands and the notification thread's
// retries; run under the sanitizers this shows the locks hold.
TEST_F(WifiSwitcherTest, DirectDisconnectRacesCommandsAndRetries)
{
    backend->setConnectSucceeds(false);
    // Built without start(), so no reports are recorded here. TearDown() still ends the thread,
    // since it needs only the switcher member. The interval of 1 ms makes retries fall among the
    // commands.
    switcher = new WifiSwitcher(backend);
    switcher->setRetryInterval(1);
    switcher->moveToThread(&thread);
    thread.start();
    for (int i = 0; i < 200; ++i) {
        command("switchToWifi", Q_ARG(QString, kCamera), Q_ARG(QString, kKey));
        // Posted straight to the backend and not counted in extraPosted, so drain() cannot be used
        // in this test.
        if (i % 3 == 0)
            backend->postConnection(Wlan::AcmConnectionAttemptFail, kCamera);
        switcher->disconnectNetwork();
    }
    // Lets the switches still queued run out, so that the last disconnect comes after all 200 of
    // them.
    QMetaObject::invokeMethod(
        switcher, [] {}, Qt::BlockingQueuedConnection);
    switcher->disconnectNetwork();
    const WantedNetwork w = switcher->wantedNetwork();
    // How the calls interleave differs from run to run, so the check allows either name and
    // rejects a mixed one. For the same reason the connects have a lower bound and no exact count.
    EXPECT_TRUE(w.name.isEmpty() || w.name == kCamera);
    EXPECT_GE(backend->callCount(QStringLiteral("connect")), 1);
}

} // namespace
