// The application update check against release manifests in the loopback store, and in a QML engine.
#include "AWSUpdateChecker.h"
#include "ApplicationVersion.h"
#include "AwsDownload.h"
#include "CloudTestSupport.h"
#include "SilentCdn.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <memory>

namespace {

// Runs the application update check end to end: a test puts a release manifest into the loopback
// store, starts a check on a checker, lets the event loop run until the state settles, then
// compares the state, signals, log text and request count with what it expects. The fixtures share
// that store and the process-wide application version, which is the running side of each
// comparison. A manifest, an answer or an override therefore has to be in place before the check
// that should see it. Two table-driven suites cover version ordering and malformed manifests, and
// the rest cover refused, failing and silent hosts, the overrides file and use from QML.
const QString kManifest = QStringLiteral("application_release_win_01.json");

// Other_App carries 9.9.9 as a decoy: a checker that read the wrong entry would report a newer
// version even in the cases that expect the same or an older one. The text is pasted in without
// JSON escaping, so it must hold no quote or backslash.
QByteArray manifest(const QByteArray& versionString)
{
    return "{\"version\":\"0.1\",\"Other_App\":{\"versionString\":\"9.9.9\"},\"Ixa_Remote\":{\"versionString\":\"" +
           versionString + "\"}}";
}

class AWSUpdateCheckerTest : public CloudTest
{
protected:
    void TearDown() override
    {
        // The application version belongs to the process, not to the fixture, so a value set by a
        // version case would otherwise carry over into later tests that count on 2.0.0.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
        CloudTest::TearDown();
    }

    // Runs one check and returns the state it settled in.
    static AWSUpdateChecker::UpdateState check(AWSUpdateChecker& checker)
    {
        // The wait ends as soon as the state is anything but MANIFEST_DOWNLOAD, so it relies on
        // this call leaving the initial state before it returns. A check that fails at once needs
        // no waiting. On a timeout the expectation fails and MANIFEST_DOWNLOAD is returned, so
        // tests that expect the check to stay in that state don't use this helper.
        checker.checkAvailableUpdates();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return checker.updateState() != AWSUpdateChecker::MANIFEST_DOWNLOAD; }, kWaitMs));
        return checker.updateState();
    }
};

// One row of the comparison table: the running text becomes the application version, the published
// text goes into the manifest, and the state is the verdict on the published version as seen from
// the running one.
struct VersionCase
{
    const char* running;
    const char* published;
    AWSUpdateChecker::UpdateState state;
};

class VersionComparisonTest : public AWSUpdateCheckerTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(VersionComparisonTest, ComparesThePublishedVersionWithTheRunningOne)
{
    const VersionCase& c = GetParam();
    // Set before the checker is made, so that it sees this version whether it reads it on
    // construction or during the check.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(c.running));
    CloudTestSupport::store().putObject(kManifest, manifest(c.published));
    AWSUpdateChecker checker;
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    // A spy records only what is emitted after it is attached, so both must exist before the check
    // starts.
    QSignalSpy available(&checker, &AWSUpdateChecker::updateAvailableChanged);
    QSignalSpy item(&checker, &AWSUpdateChecker::updateItemChanged);
    EXPECT_EQ(check(checker), c.state);
    EXPECT_EQ(checker.updateAvailable(), c.state == AWSUpdateChecker::AVAILABLE_VERSION_NEWER);
    // The signal is expected once for every verdict, also for the same or an older version. It
    // announces that the check has an answer, not that an update exists, so a receiver has to read
    // updateAvailable.
    EXPECT_EQ(available.size(), 1);
    EXPECT_EQ(item.size(), 1);
    // The item keeps the published text as written, so a text such as "2.0._" comes back unchanged
    // although it compares as the same version as 2.0.0.
    EXPECT_EQ(checker.updateItem().value(QStringLiteral("versionString")).toString(), QString::fromLatin1(c.published));
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 1);
}

// The rows pin the less obvious rules. Numbers compare by value, so 2.0.10 is newer than 2.0.9,
// though as text it would sort before it. A suffix counts in one direction only: 2.0.0_beta is
// newer for a running 2.0.0, yet 2.0.0 is the same for a running 2.0.0_beta. A text of two
// numbers, "2.1", ranks as older than 2.0.0, while an empty last part, as in "2.0.", still
// compares as the same.
INSTANTIATE_TEST_SUITE_P(Versions, VersionComparisonTest,
                         ::testing::Values(VersionCase{"2.0.0", "2.0.1", AWSUpdateChecker::AVAILABLE_VERSION_NEWER},
                                           VersionCase{"2.0.0", "2.0.0", AWSUpdateChecker::AVAILABLE_VERSION_SAME},
                                           VersionCase{"2.0.0", "1.9.9", AWSUpdateChecker::AVAILABLE_VERSION_OLDER},
                                           VersionCase{"2.0.0", "2.0.0_beta",
                                                       AWSUpdateChecker::AVAILABLE_VERSION_NEWER},
                                           VersionCase{"2.0.0_beta", "2.0.0", AWSUpdateChecker::AVAILABLE_VERSION_SAME},
                                           VersionCase{"2.0.9", "2.0.10", AWSUpdateChecker::AVAILABLE_VERSION_NEWER},
                                           VersionCase{"2.0.0", "2.1.0", AWSUpdateChecker::AVAILABLE_VERSION_NEWER},
                                           VersionCase{"2.0.0", "10.0.0", AWSUpdateChecker::AVAILABLE_VERSION_NEWER},
                                           VersionCase{"2.0.0", "2.1", AWSUpdateChecker::AVAILABLE_VERSION_OLDER},
                                           VersionCase{"2.0.0", "2.0._", AWSUpdateChecker::AVAILABLE_VERSION_SAME},
                                           VersionCase{"2.0.0", "2.0.", AWSUpdateChecker::AVAILABLE_VERSION_SAME}));

TEST(ApplicationVersion, ReadsNumbersAndSuffix)
{
    // The suffix ends at the second underscore: "_2" survives only in versionText, which keeps the
    // whole input.
    const ApplicationVersion beta = ApplicationVersion::parse(QStringLiteral("2.1.3_beta_2"));
    EXPECT_EQ(beta.major, 2u);
    EXPECT_EQ(beta.minor, 1u);
    EXPECT_EQ(beta.increment, 3u);
    EXPECT_EQ(beta.suffix, QStringLiteral("beta"));
    EXPECT_EQ(beta.versionText, QStringLiteral("2.1.3_beta_2"));

    // A part that is no number, one just past the 32-bit unsigned range (4294967296 is 2 to the
    // power of 32) and one without digits before its suffix are all expected as 0. The "rc" after
    // the missing number is not taken as a suffix either.
    const ApplicationVersion odd = ApplicationVersion::parse(QStringLiteral("x.4294967296._rc"));
    EXPECT_EQ(odd.major, 0u);
    EXPECT_EQ(odd.minor, 0u);
    EXPECT_EQ(odd.increment, 0u);
    EXPECT_EQ(odd.suffix, QString());

    // An unreadable last part leaves the numbers before it intact, so the major version is still
    // 3.
    const ApplicationVersion empty = ApplicationVersion::parse(QStringLiteral("3.2._"));
    EXPECT_EQ(empty.increment, 0u);
    EXPECT_EQ(empty.suffix, QString());
    EXPECT_EQ(empty.major, 3u);
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores. The line is text the log must contain after the check; it tells
// apart the rows that share ERROR_STATE.
struct ManifestCase
{
    const char* name;
    QByteArray body;
    AWSUpdateChecker::UpdateState state;
    const char* line;
};

class ManifestTest : public AWSUpdateCheckerTest, public ::testing::WithParamInterface<ManifestCase>
{
};

TEST_P(ManifestTest, ReadsOnlyAWellFormedManifest)
{
    const ManifestCase& c = GetParam();
    CloudTestSupport::store().putObject(kManifest, c.body);
    AWSUpdateChecker checker;
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    EXPECT_EQ(check(checker), c.state);
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestTest,
    ::testing::Values(
        ManifestCase{"FormatAsNumber", "{\"version\":0.1,\"Ixa_Remote\":{\"versionString\":\"2.0.1\"}}",
                     AWSUpdateChecker::ERROR_STATE, "UpdateChecker: Error: Unsupported application manifest version:"},
        ManifestCase{"OtherFormat", "{\"version\":\"0.2\",\"Ixa_Remote\":{\"versionString\":\"2.0.1\"}}",
                     AWSUpdateChecker::ERROR_STATE, "UpdateChecker: Error: Unsupported application manifest version:"},
        ManifestCase{"NoApplication", "{\"version\":\"0.1\",\"Other\":{\"versionString\":\"2.0.1\"}}",
                     AWSUpdateChecker::ERROR_STATE,
                     "UpdateChecker: Error: No information in manifest about application:"},
        ManifestCase{"NotJson", "<html>maintenance</html>", AWSUpdateChecker::ERROR_STATE, "UpdateChecker: "},
        ManifestCase{"Empty", "", AWSUpdateChecker::ERROR_STATE, "UpdateChecker: Error: Unable to read manifest data"},
        ManifestCase{"NoVersionString", "{\"version\":\"0.1\",\"Ixa_Remote\":{\"version\":\"2.0.1\"}}",
                     AWSUpdateChecker::ERROR_STATE, "UpdateChecker: Error: No versionString in manifest"},
        ManifestCase{"VersionStringNumber", "{\"version\":\"0.1\",\"Ixa_Remote\":{\"versionString\":2.1}}",
                     AWSUpdateChecker::AVAILABLE_VERSION_OLDER,
                     "UpdateChecker: Running newer application version than available online."}),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

TEST_F(AWSUpdateCheckerTest, WithoutApplicationNameFailsWithoutARequest)
{
    // A valid manifest is in the store, so the error can only come from the missing application
    // name.
    CloudTestSupport::store().putObject(kManifest, manifest("2.0.1"));
    AWSUpdateChecker checker;
    QSignalSpy states(&checker, &AWSUpdateChecker::updateStateChanged);
    EXPECT_EQ(checker.updateState(), AWSUpdateChecker::NO_DOWNLOAD);
    EXPECT_EQ(checker.updateItem().value(QStringLiteral("versionString")).toString(), QString());
    checker.checkAvailableUpdates();
    EXPECT_EQ(checker.updateState(), AWSUpdateChecker::ERROR_STATE);
    // A single state change shows that the check goes straight to the error without passing
    // through MANIFEST_DOWNLOAD.
    EXPECT_EQ(states.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateChecker: Error: Application name not set")));
    // Runs the event loop for a moment, since a request that was started would reach the store
    // only then; counting at once would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 0);
}

TEST_F(AWSUpdateCheckerTest, AsksOnceMoreAfterAForbiddenAnswer)
{
    CloudTestSupport::store().putObject(kManifest, manifest("2.0.1"));
    StoreAnswer forbidden;
    forbidden.kind = StoreAnswer::Forbidden;
    forbidden.body = "<Error><Code>AccessDenied</Code></Error>";
    // The store refuses once and then serves the manifest, so the expected two GET requests are
    // the refused one and its repeat.
    forbidden.times = 1;
    CloudTestSupport::store().setAnswer(kManifest, forbidden);
    AWSUpdateChecker checker;
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    EXPECT_EQ(check(checker), AWSUpdateChecker::AVAILABLE_VERSION_NEWER);
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 2);
}

TEST_F(AWSUpdateCheckerTest, AsksExactlyOnceMoreWhenForbiddenAgain)
{
    CloudTestSupport::store().putObject(kManifest, manifest("2.0.1"));
    StoreAnswer forbidden;
    forbidden.kind = StoreAnswer::Forbidden;
    forbidden.body = "<Error><Code>AccessDenied</Code></Error>";
    // With no limit set in times, the repeat is refused as well.
    CloudTestSupport::store().setAnswer(kManifest, forbidden);
    AWSUpdateChecker checker;
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    checker.checkAvailableUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount("GET") == 2; }, kWaitMs));
    QTest::qWait(200); // a third request would have arrived by now
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 2);
    // A second refusal does not turn into ERROR_STATE; the check stays in its download state, as
    // after other download errors.
    EXPECT_EQ(checker.updateState(), AWSUpdateChecker::MANIFEST_DOWNLOAD);
}

// Kept as the program has it: other download errors leave the check in its download state.
TEST_F(AWSUpdateCheckerTest, OtherDownloadErrorsLeaveTheCheckRunning)
{
    // This test puts no manifest into the store, so the request is answered but the download
    // fails.
    AWSUpdateChecker checker;
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    checker.checkAvailableUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount("GET") == 1; }, kWaitMs));
    // The count reaches 1 when the request arrives, before the checker has handled the answer. The
    // wait gives it time to do so, and time for an unwanted repeat to show up.
    QTest::qWait(200);
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 1);
    EXPECT_EQ(checker.updateState(), AWSUpdateChecker::MANIFEST_DOWNLOAD);
}

// A release check whose CDN host takes the connection and then fails it: the manifest download ends (by the
// deadline where nothing else ends it), the check stays in its download state as after any download error,
// and the next check fetches the manifest anew instead of joining a download that never ends.
class CheckAgainstAFailingCdnTest : public AWSUpdateCheckerTest, public ::testing::WithParamInterface<SilentCdnCase>
{
protected:
    // As a fixture member it is in force before the test body starts and until after TearDown, so
    // it covers both the failing download and the check that follows.
    ShortCloudDeadline deadline;
};

TEST_P(CheckAgainstAFailingCdnTest, GivesUpAndTheNextCheckReadsTheManifest)
{
    CloudTestSupport::store().putObject(kManifest, manifest("2.0.1"));
    AWSUpdateChecker checker;
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    {
        // The failing host lives only in this block. Once it is gone, the second check can reach
        // the store.
        SilentCdn cdn("upd", GetParam().behaviour);
        checker.checkAvailableUpdates();
        // The downloader writes out the request of every download that failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("Request (raw) headers")); }, kWaitMs))
            << "the manifest download never ended";
        EXPECT_GE(cdn.peer.connectionCount(), 1);
        QTest::qWait(50);
        EXPECT_EQ(checker.updateState(), AWSUpdateChecker::MANIFEST_DOWNLOAD);
    }
    // The same checker starts again while its state is still MANIFEST_DOWNLOAD, so that state
    // alone must not block a new check.
    EXPECT_EQ(check(checker), AWSUpdateChecker::AVAILABLE_VERSION_NEWER);
    // The one GET belongs to the second check; the first never got as far as the store.
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 1);
}

INSTANTIATE_TEST_SUITE_P(Hosts, CheckAgainstAFailingCdnTest, ::testing::ValuesIn(kSilentCdnCases), silentCdnCaseName);

TEST_F(AWSUpdateCheckerTest, OverridesFileNamesTheManifest)
{
    // Written before the checker is constructed, because the file name is expected to be known
    // right after construction, before any check.
    CloudTestSupport::writeOverrides("[app_update]\nDEFAULT_FILE=beta_release.json\n");
    // Only the overriding name is put into the store, so a verdict shows that this file was the
    // one fetched.
    CloudTestSupport::store().putObject(QStringLiteral("beta_release.json"), manifest("2.0.0"));
    AWSUpdateChecker checker;
    EXPECT_EQ(checker.manifestFileName(), QStringLiteral("beta_release.json"));
    checker.setApplicationName(QStringLiteral("Ixa_Remote"));
    EXPECT_EQ(check(checker), AWSUpdateChecker::AVAILABLE_VERSION_SAME);
}

TEST_F(AWSUpdateCheckerTest, QmlUpdateCheckerShowsANewerRelease)
{
    CloudTestSupport::store().putObject(kManifest, manifest("2.0.1"));
    // Both types must be registered before a component that imports them is created. The
    // registration also makes the state names usable in QML, as the newer property does.
    qmlRegisterType<AWSUpdateChecker>("UpdateChecker", 1, 0, "UpdateChecker");
    qmlRegisterUncreatableType<AwsDownload>("AwsDownload", 1, 0, "AwsDownload",
                                            QStringLiteral("Not to be generated in QML"));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The check starts in Component.onCompleted because applicationName has been assigned by then;
    // without a name it would end in an error. The three outer properties are bindings, so they
    // follow the checker only through its change signals.
    component.setData("import QtQml 2.15\n"
                      "import UpdateChecker 1.0\n"
                      "QtObject {\n"
                      "    property UpdateChecker checker: UpdateChecker {\n"
                      "        applicationName: \"Ixa_Remote\"\n"
                      "        Component.onCompleted: checkAvailableUpdates()\n"
                      "    }\n"
                      "    property bool shown: checker.updateAvailable\n"
                      "    property string published: checker.updateItem.versionString\n"
                      "    property bool newer: checker.updateState === UpdateChecker.AVAILABLE_VERSION_NEWER\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/UpdateCheckerTest.qml")));
    // Declared after the engine, so the object is destroyed before the engine it runs in.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("shown").toBool(); }, kWaitMs));
    EXPECT_EQ(root->property("published").toString(), QStringLiteral("2.0.1"));
    EXPECT_TRUE(root->property("newer").toBool());

    QQmlComponent download(&engine);
    download.setData("import QtQml 2.15\nimport AwsDownload 1.0\nAwsDownload {}\n", QUrl());
    // Creating an uncreatable type yields a null object, and the reason given at registration
    // appears in the component's error text.
    std::unique_ptr<QObject> refused(download.create());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(download.errorString().contains(QLatin1String("Not to be generated in QML")));
}

} // namespace
