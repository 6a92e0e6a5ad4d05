// Camera system reports: the log fetched from the loopback camera's log download, stored with its description
// in the report cache, and sent to the loopback store log first, one report at a time.
#include "FirmwareReportUploader.h"
#include "CloudTestSupport.h"
#include "LoopbackLogServer.h"
#include "SilentCdn.h"

#include <QSignalSpy>
#include <QSysInfo>

namespace {

// One report under its three names. The part before the underscore is kept, and 20170508-163100 is
// spread out to 2017-05-08T163100 for the folder on disk and to 2017-05-08T16:31:00 in the cloud,
// where the first part becomes a folder of its own. The cache must be able to read a log name back
// this way, or the report could not be sent.
const QString kLog = QStringLiteral("PC12345678_20170508-163100.enc");
const QString kFolder = QStringLiteral("PC12345678_2017-05-08T163100");
const QString kCloudFolder = QStringLiteral("PC12345678/2017-05-08T16:31:00/");

// Runs a real uploader between two loopback servers: logs plays the camera, and the store behind
// CloudTestSupport takes the uploads. A report is fetched, waits for its description, is sent as
// two PUTs and then loses its folder. The spies record the uploader's signals, and the helpers
// look at the cache on disk and at the store, so each step can be checked from both ends.
class FirmwareReportUploaderTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        // The server listens before its address goes into the settings, where the uploader looks
        // for the camera's logs.
        ASSERT_TRUE(logs.listen());
        QSettings().setValue(QStringLiteral("camera/logBaseUrl"), logs.baseUrl());
    }
    void TearDown() override
    {
        // The uploader goes before the base class takes down what it talks to.
        uploader.reset();
        CloudTest::TearDown();
    }
    // Makes the uploader and new spies on it. A second call stands for a restart of the
    // application: the signal counts begin at zero again, while the cache on disk stays.
    void makeUploader()
    {
        uploader = std::make_unique<FirmwareReportUploader>();
        // Ten minutes, longer than a test runs, so no scan of left-over folders mixes with the
        // report under test. A test that wants the scan sets a short delay itself.
        uploader->setCacheScanDelay(600000);
        // Half a second, so that a stalled download fails well within the tests' waits.
        uploader->setDownloadDeadline(500);
        fetched = std::make_unique<QSignalSpy>(uploader.get(), &FirmwareReportUploader::reportFetched);
        failed = std::make_unique<QSignalSpy>(uploader.get(), &FirmwareReportUploader::fileDownloadError);
        states = std::make_unique<QSignalSpy>(uploader.get(), &FirmwareReportUploader::fileUploadStatusChanged);
    }
    // Fetches a log and waits until the server has answered and the answer has been handled.
    void fetch(const QString& name)
    {
        // Waits for one more request than before and not for a signal, because several tests fetch
        // a log that must not be announced.
        const int before = logs.requestLines().size();
        uploader->fetchDeviceLog(name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return logs.requestLines().size() > before; }, kWaitMs));
        // The server has seen the request, but the uploader still needs the event loop to take in
        // the answer.
        QTest::qWait(50);
    }
    // All uploads to the report store so far, in the order of their arrival. The list grows
    // through the test, so a second report's files are at index 2 and 3.
    static QList<StoreRequest> puts() { return CloudTestSupport::putsTo("rep"); }
    static bool waitForPuts(int count)
    {
        // At least count, so a surplus upload does not end in a timeout; tests to which it matters
        // check the exact number afterwards.
        return QTest::qWaitFor([&] { return puts().size() >= count; }, kWaitMs);
    }
    QString reportFolder(const QString& name = kFolder) const
    {
        return uploader->cacheFolder() + QLatin1Char('/') + name;
    }
    QByteArray cached(const QString& file, const QString& folder = kFolder) const
    {
        QFile f(reportFolder(folder) + QLatin1Char('/') + file);
        // The marker keeps a file that is absent or cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The announced states in order, as plain integers so that a whole sequence can be compared in
    // one line.
    QList<int> stateValues() const
    {
        QList<int> values;
        for (const QList<QVariant>& s : *states)
            values.append(int(s.at(0).value<FirmwareReportUploader::ReportUploadState>()));
        return values;
    }
    // The first line of system.log, built from the machine the test runs on. It is written when
    // the log is fetched; the description and the reporter are added below it later.
    static QByteArray header()
    {
        return "Application=Ixa-Remote;Version=2.0.0;OS=" + QSysInfo::prettyProductName().toUtf8() +
               ";CPU=" + QSysInfo::currentCpuArchitecture().toUtf8();
    }

    // Declared before the uploader and therefore destroyed after it, so the camera outlives
    // whoever downloads from it.
    LoopbackLogServer logs;
    std::unique_ptr<FirmwareReportUploader> uploader;
    std::unique_ptr<QSignalSpy> fetched;
    std::unique_ptr<QSignalSpy> failed;
    std::unique_ptr<QSignalSpy> states;
};

// The whole way of one report, with the cache checked after the fetch and the store after the
// sending.
TEST_F(FirmwareReportUploaderTest, AFetchedLogIsCachedDescribedAndSentLogFirstThenTheFolderGoes)
{
    makeUploader();
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end. The 22 takes in the literal's own closing zero, and all of it must arrive unchanged.
    const QByteArray bytes("\x00\x01 camera's own log \xff", 22);
    logs.setLog(kLog, bytes);
    fetch(kLog);
    ASSERT_EQ(fetched->size(), 1);
    EXPECT_EQ(fetched->at(0).at(0).toString(), kLog);
    EXPECT_TRUE(failed->isEmpty());
    EXPECT_EQ(cached(kLog), bytes);
    // Before the user has described the report, the file holds the header line alone.
    EXPECT_EQ(cached(QStringLiteral("system.log")), header());

    uploader->uploadCurrentWithDescription(QStringLiteral("Stitch seam jumps – ü"), QStringLiteral("Ann"));
    // Two uploads make a report: the camera's log and then system.log.
    ASSERT_TRUE(waitForPuts(2));
    const QList<StoreRequest> sent = puts();
    EXPECT_EQ(QString::fromUtf8(sent.at(0).path), QLatin1Char('/') + kCloudFolder + kLog);
    EXPECT_EQ(sent.at(0).body, bytes);
    EXPECT_EQ(QString::fromUtf8(sent.at(1).path), QLatin1Char('/') + kCloudFolder + QStringLiteral("system.log"));
    // The description goes out as UTF-8; the dash and the umlaut would show another encoding.
    EXPECT_EQ(sent.at(1).body,
              header() + "\nDescription: " + QStringLiteral("Stitch seam jumps – ü").toUtf8() + "\nReporter: Ann");
    // The store sees the second upload before the uploader sees its answer, so the final state
    // needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() == 2; }, kWaitMs));
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress, SystemReportUpload::UploadComplete}));
    // By the time the completion is announced the folder is gone, so no later scan sends the
    // report twice.
    EXPECT_FALSE(QDir(reportFolder()).exists());
}

// An empty log becomes the current report although nothing could be stored for it. It keeps that
// place through a failed sending, until the user cancels it.
TEST_F(FirmwareReportUploaderTest, AnEmptyLogIsAnnouncedButCannotBeStoredOrSentUntilCancelled)
{
    makeUploader();
    CapturedLog log;
    logs.setLog(kLog, QByteArray());
    fetch(kLog);
    ASSERT_EQ(fetched->size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Storing firmware report failed")));
    uploader->uploadCurrentWithDescription(QStringLiteral("d"), QStringLiteral("r"));
    QTest::qWait(100);
    EXPECT_TRUE(puts().isEmpty());
    // A lone error with no UploadInProgress before it, since no upload was begun.
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadError})) << "whoever shows the sending hears";

    const QString other = QStringLiteral("PC12345679_20170509-101010.enc");
    logs.setLog(other, "second");
    // The log is downloaded, as fetch() checks by the request, but its bytes are dropped while
    // another report is current.
    fetch(other);
    EXPECT_EQ(fetched->size(), 1) << "the empty report still waits for its description";
    // Cancelling frees the place, and the same log fetched once more is now taken.
    uploader->cancelSendingCurrentReport();
    fetch(other);
    ASSERT_EQ(fetched->size(), 2);
    EXPECT_EQ(cached(other, QStringLiteral("PC12345679_2017-05-09T101010")), QByteArray("second"));
}

// One report at a time: while the first waits for its description, a second log is downloaded but
// neither announced nor stored. Once the first is sent, the same log can be fetched again.
TEST_F(FirmwareReportUploaderTest, ASecondFetchBeforeTheDescriptionIsIgnoredAndEachReportHoldsItsOwnBytes)
{
    makeUploader();
    const QString second = QStringLiteral("PC12345678_20170508-170000.enc");
    logs.setLog(kLog, "first log");
    logs.setLog(second, "second log, longer");
    fetch(kLog);
    fetch(second);
    ASSERT_EQ(fetched->size(), 1);
    EXPECT_FALSE(QDir(reportFolder(QStringLiteral("PC12345678_2017-05-08T170000"))).exists());
    uploader->uploadCurrentWithDescription(QStringLiteral("d"), QStringLiteral("r"));
    ASSERT_TRUE(waitForPuts(2));
    EXPECT_EQ(puts().at(0).body, QByteArray("first log"));

    // The second fetch has to wait for the end of the first sending, as a log that comes while a
    // report is current is ignored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() == 2; }, kWaitMs));
    fetch(second);
    ASSERT_EQ(fetched->size(), 2);
    uploader->uploadCurrentWithDescription(QStringLiteral("d2"), QStringLiteral("r2"));
    ASSERT_TRUE(waitForPuts(4));
    // Had the buffer kept anything of the first report, these bytes would begin with "first log".
    EXPECT_EQ(puts().at(2).body, QByteArray("second log, longer"));
    EXPECT_TRUE(puts().at(3).body.endsWith("\nDescription: d2\nReporter: r2"));
}

// One way for a download to fail. Where served is false the camera has no such log, and answer is
// not used.
struct DownloadFailure
{
    const char* what;
    bool served;
    LoopbackLogServer::Answer answer;
};

class ReportDownloadFailureTest : public FirmwareReportUploaderTest,
                                  public ::testing::WithParamInterface<DownloadFailure>
{
};

TEST_P(ReportDownloadFailureTest, AFailedDownloadMakesNoReport)
{
    const DownloadFailure c = GetParam();
    makeUploader();
    if (c.served)
        logs.setLog(kLog, QByteArray(4096, 'l'), c.answer);
    // Called directly and not through fetch(), since the end to wait for is the failure signal; a
    // stalled answer takes until the 500 ms deadline.
    uploader->fetchDeviceLog(kLog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed->isEmpty(); }, kWaitMs)) << c.what;
    // Leaves time for a second failure signal, which the count below would catch: a deadline and a
    // broken connection may not both report.
    QTest::qWait(50);
    EXPECT_EQ(failed->size(), 1) << c.what;
    EXPECT_TRUE(fetched->isEmpty()) << c.what;
    EXPECT_FALSE(QDir(reportFolder()).exists()) << c.what;

    // The next download is not held up by the failed one.
    logs.setLog(kLog, "whole");
    fetch(kLog);
    ASSERT_EQ(fetched->size(), 1) << c.what;
    EXPECT_EQ(cached(kLog), QByteArray("whole"));
}

INSTANTIATE_TEST_SUITE_P(Downloads, ReportDownloadFailureTest,
                         ::testing::Values(DownloadFailure{"not found", false, LoopbackLogServer::Serve},
                                           DownloadFailure{"cut short", true, LoopbackLogServer::CutShort},
                                           DownloadFailure{"stalled", true, LoopbackLogServer::Stall}));

// The two files count as one report. When the second is refused, the folder stays complete, and
// the next scan sends the log again although the store already has it.
TEST_F(FirmwareReportUploaderTest, ARefusedDescriptionSendsTheWholeReportAgainAtTheNextScan)
{
    makeUploader();
    StoreAnswer refused;
    refused.kind = StoreAnswer::Forbidden;
    // One refusal, so the second attempt goes through.
    refused.times = 1;
    // Answers are set by object path, which has no leading slash, unlike the path of a request.
    CloudTestSupport::store().setAnswer(kCloudFolder + QStringLiteral("system.log"), refused);
    logs.setLog(kLog, "log");
    fetch(kLog);
    uploader->uploadCurrentWithDescription(QStringLiteral("d"), QStringLiteral("r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() == 2; }, kWaitMs));
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress, SystemReportUpload::UploadError}));
    EXPECT_TRUE(QDir(reportFolder()).exists());

    // Brings the scan forward from ten minutes to 10 ms.
    uploader->setCacheScanDelay(10);
    // Counts both rounds: log and refused description, then log and description again.
    ASSERT_TRUE(waitForPuts(4));
    const QList<StoreRequest> sent = puts();
    EXPECT_EQ(sent.at(1).status, 403);
    EXPECT_TRUE(sent.at(2).path.endsWith(kLog.toUtf8()));
    EXPECT_TRUE(sent.at(3).path.endsWith("/system.log"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(reportFolder()).exists(); }, kWaitMs));
}

// A report that cannot reach the cloud, because no cloud settings name where it goes or because the CDN
// host takes the connection and never answers: its sending ends in UploadError (by the deadline for the
// silent host), the report stays in its folder, and the next start sends it.
struct UnsentReportCase
{
    const char* name;
    bool silentCdn; // otherwise: no cloud settings
};

// Runs each cause through a failed sending, a restart and a second sending that succeeds.
class UnsentReportTest : public FirmwareReportUploaderTest, public ::testing::WithParamInterface<UnsentReportCase>
{
protected:
    void TearDown() override
    {
        // Settings outlast the test, so the override is taken out here even when an assertion has
        // ended the test early; otherwise later tests would send nothing.
        QSettings().remove(kDistributionKey);
        FirmwareReportUploaderTest::TearDown();
    }
    // Set in the user's settings, it hides the deployment's value.
    const QString kDistributionKey = QStringLiteral("cloud/firmwareReport/distribution");
    // As a member it is in force before the first uploader is made and until the test ends.
    ShortCloudDeadline deadline;
};

TEST_P(UnsentReportTest, EndsInUploadErrorAndStaysForTheNextStart)
{
    // Stays null in the case without settings, and the check of the connections below depends on
    // that.
    std::unique_ptr<SilentCdn> cdn;
    if (GetParam().silentCdn)
        cdn = std::make_unique<SilentCdn>("rep", SilentPeer::AcceptsAndNeverAnswers);
    else
        QSettings().setValue(kDistributionKey, QString());
    makeUploader();
    logs.setLog(kLog, "log");
    fetch(kLog);
    ASSERT_EQ(fetched->size(), 1);
    uploader->uploadCurrentWithDescription(QStringLiteral("d"), QStringLiteral("r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() == 2; }, kWaitMs)) << "the sending never ended";
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress, SystemReportUpload::UploadError}));
    if (cdn) {
        // One connection: after the log has failed, the description is not tried.
        EXPECT_EQ(cdn->peer.connectionCount(), 1);
    }
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(cached(kLog), QByteArray("log"));
    // The description is already on disk, so the next start can send the report without asking the
    // user again.
    EXPECT_TRUE(cached(QStringLiteral("system.log")).endsWith("\nDescription: d\nReporter: r"));

    // The cause goes first and the uploader after it. The new uploader then finds the folder as
    // after a restart and has a working store to send it to.
    cdn.reset();
    QSettings().remove(kDistributionKey);
    uploader.reset();
    makeUploader();
    uploader->setCacheScanDelay(10);
    ASSERT_TRUE(waitForPuts(2));
    EXPECT_TRUE(puts().at(0).path.endsWith(kLog.toUtf8()));
    EXPECT_TRUE(puts().at(1).path.endsWith("/system.log"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(reportFolder()).exists(); }, kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Causes, UnsentReportTest,
                         ::testing::Values(UnsentReportCase{"SilentCdn", true},
                                           UnsentReportCase{"NoCloudSettings", false}),
                         [](const ::testing::TestParamInfo<UnsentReportCase>& info) { return info.param.name; });

// A folder as an interrupted fetch could leave it, with the log but no system.log. The log goes
// out, the missing description ends the sending in an error, and the file stays on disk.
TEST_F(FirmwareReportUploaderTest, AFolderWithoutADescriptionIsSentUpToItAndStays)
{
    makeUploader();
    QDir().mkpath(reportFolder());
    QFile log(reportFolder() + QLatin1Char('/') + kLog);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("left over");
    log.close();
    uploader->setCacheScanDelay(10);
    ASSERT_TRUE(waitForPuts(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() == 2; }, kWaitMs)) << "the sending never ended";
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress, SystemReportUpload::UploadError}));
    // With scans set 10 ms apart, this is long enough for an endless resending of the same folder
    // to show as more uploads.
    QTest::qWait(100);
    EXPECT_EQ(puts().size(), 1);
    EXPECT_EQ(puts().first().body, QByteArray("left over"));
    EXPECT_TRUE(QFile::exists(reportFolder() + QLatin1Char('/') + kLog));
}

// A folder in which no file is a camera log (a log kept under another name): no scan can send it, so it is
// left on disk as it is, said in the log, and the reports after it go.
TEST_F(FirmwareReportUploaderTest, AFolderWithoutACameraLogIsLeftAsItIsAndTheNextReportGoes)
{
    makeUploader();
    CapturedLog log;
    // A prefix of kFolder, so it sorts ahead of the folder that can be sent and would block it if
    // it held up the scan.
    const QString unread = QStringLiteral("PC12345678_");
    // The first folder holds a name with no date and a description, neither of which is a camera
    // log. The second is a complete report.
    const std::pair<QString, QString> files[] = {{unread, QStringLiteral("PC12345678_system.txt")},
                                                 {unread, QStringLiteral("system.log")},
                                                 {kFolder, kLog},
                                                 {kFolder, QStringLiteral("system.log")}};
    for (const auto& [folder, name] : files) {
        QDir().mkpath(reportFolder(folder));
        QFile file(reportFolder(folder) + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    uploader->setCacheScanDelay(10);
    // Two states in all: the folder that is left alone announces neither a start nor an error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() == 2; }, kWaitMs));
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress, SystemReportUpload::UploadComplete}));
    EXPECT_EQ(puts().size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Report folder without a camera log left as it is: PC12345678_")));
    EXPECT_EQ(QDir(reportFolder(unread)).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QDir(reportFolder()).exists());
}

// A log the camera serves under a name the report cache would not read back as a camera log: no report is
// made of it (it could never be sent), the camera log is said to have failed, and the next log is taken.
class UntakenLogNameTest : public FirmwareReportUploaderTest, public ::testing::WithParamInterface<const char*>
{
};

// The name is judged after the download, unlike one with a path in it, which is refused before any
// request.
TEST_P(UntakenLogNameTest, MakesNoReportAndSaysSo)
{
    const QString name = QString::fromLatin1(GetParam());
    makeUploader();
    CapturedLog log;
    logs.setLog(name, "camera log");
    fetch(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed->isEmpty(); }, kWaitMs)) << "the failure is not told";
    EXPECT_EQ(failed->size(), 1);
    EXPECT_TRUE(fetched->isEmpty());
    // Folders are listed as well as files, so even an empty report folder would be found.
    EXPECT_TRUE(QDir(uploader->cacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Camera log not taken")));
    uploader->uploadCurrentWithDescription(QStringLiteral("d"), QStringLiteral("r"));
    QTest::qWait(50);
    // With no current report a description has nothing to go with, so not even an error is
    // announced. An empty log differs: it does become current and ends in UploadError.
    EXPECT_TRUE(states->isEmpty());

    logs.setLog(kLog, "whole");
    fetch(kLog);
    ASSERT_EQ(fetched->size(), 1);
    EXPECT_EQ(cached(kLog), QByteArray("whole"));
}

// In turn: no date and another ending, a proper date with the wrong ending, the right ending in
// capitals, and the name the description file itself has. The match is on the exact case.
INSTANTIATE_TEST_SUITE_P(Names, UntakenLogNameTest,
                         ::testing::Values("PC01000042_system.txt", "PC01000042_20170508-163100.log",
                                           "PC01000042_20170508-163100.ENC", "system.log"));

// A cancel during the sending drops the upload but not the report: the folder stays and the next
// scan sends it whole.
TEST_F(FirmwareReportUploaderTest, ACancelWhileSendingEndsNothingButItsUploadAndKeepsTheFolder)
{
    makeUploader();
    logs.setLog(kLog, "log");
    fetch(kLog);
    uploader->uploadCurrentWithDescription(QStringLiteral("d"), QStringLiteral("r"));
    // No event loop runs between the two calls, so the upload cannot have finished before the
    // cancel.
    uploader->cancelSendingCurrentReport(); // the log's upload is on its way
    QTest::qWait(200);
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress})) << "its end is nobody's";
    EXPECT_TRUE(QDir(reportFolder()).exists());

    uploader->setCacheScanDelay(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(reportFolder()).exists(); }, kWaitMs));
    // Counted from the end, because the cancelled upload may or may not have reached the store
    // before it was dropped.
    EXPECT_TRUE(puts().at(puts().size() - 2).path.endsWith(kLog.toUtf8()));
    EXPECT_TRUE(puts().last().path.endsWith("/system.log"));
    EXPECT_EQ(stateValues().last(), SystemReportUpload::UploadComplete);
}

// A report given up while its upload waits for a slow store, then another one sent: the cancel ends the
// first one's upload, the uploader takes the second's at once, and what the second reports is its own:
// neither the first one's failure by the deadline nor a wait that the first one's late answer never ends.
struct SlowStoreCase
{
    const char* name;
    bool neverAnswers; // otherwise the store takes the upload and answers it late
};

class ReportAfterACancelledOneTest : public FirmwareReportUploaderTest,
                                     public ::testing::WithParamInterface<SlowStoreCase>
{
protected:
    // Long beside the test's waits: only the cancel may end the first upload in time.
    ShortCloudDeadline deadline{3000};
};

TEST_P(ReportAfterACancelledOneTest, EndsWithItsOwnOutcome)
{
    // The second report carries the earlier time, so its folder sorts before the one that is left
    // behind.
    const QString first = QStringLiteral("PC12345678_20170508-110000.enc");
    const QString second = QStringLiteral("PC12345678_20170508-100000.enc");
    const QString firstFolder = QStringLiteral("PC12345678_2017-05-08T110000");
    const QString secondFolder = QStringLiteral("PC12345678_2017-05-08T100000");
    const QString secondCloud = QStringLiteral("PC12345678/2017-05-08T10:00:00/");
    std::unique_ptr<SilentCdn> cdn;
    if (GetParam().neverAnswers) {
        cdn = std::make_unique<SilentCdn>("rep", SilentPeer::AcceptsAndNeverAnswers);
    } else {
        StoreAnswer late;
        // The store takes the first upload but holds its answer back for two seconds, and does so
        // once, so the second report and the later resending are answered at once.
        late.pauseMs = 2000;
        late.times = 1;
        CloudTestSupport::store().setAnswer(QStringLiteral("PC12345678/2017-05-08T11:00:00/") + first, late);
    }
    makeUploader();
    logs.setLog(first, "first log");
    fetch(first);
    uploader->uploadCurrentWithDescription(QStringLiteral("first"), QStringLiteral("r"));
    // The cancel must meet an upload on its way: either the silent host has received bytes, or the
    // store has taken the PUT.
    if (cdn)
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cdn->peer.received().isEmpty(); }, kWaitMs));
    else
        ASSERT_TRUE(waitForPuts(1));
    uploader->cancelSendingCurrentReport();
    if (cdn) {
        // The silent host steps aside for the second report, while its peer can still be asked
        // whether the first connection was closed.
        cdn->leave();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cdn->peer.openConnections() == 0; }, 1500))
            << "the cancel left its upload waiting for the store";
    }
    // Drops the first report's UploadInProgress, so the states counted from here belong to the
    // second.
    states->clear();

    logs.setLog(second, "second log");
    fetch(second);
    uploader->uploadCurrentWithDescription(QStringLiteral("second"), QStringLiteral("r"));
    // At least two, followed by a short wait, so that a stray state from the first report would
    // lengthen the list and fail the comparison.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states->size() >= 2; }, kWaitMs))
        << "the second report's sending never ended";
    QTest::qWait(100);
    EXPECT_EQ(stateValues(), QList<int>({SystemReportUpload::UploadInProgress, SystemReportUpload::UploadComplete}));
    EXPECT_FALSE(QDir(reportFolder(secondFolder)).exists());
    // Read from the store by object name and not by position in puts(), where the first report's
    // upload may stand as well.
    EXPECT_EQ(CloudTestSupport::store().object(secondCloud + second), QByteArray("second log"));
    EXPECT_TRUE(CloudTestSupport::store()
                    .object(secondCloud + QStringLiteral("system.log"))
                    .endsWith("\nDescription: second\nReporter: r"));
    // The first one's folder waits for the next start's scan, as any report left over.
    EXPECT_TRUE(QDir(reportFolder(firstFolder)).exists());
    uploader->setCacheScanDelay(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(reportFolder(firstFolder)).exists(); }, kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Stores, ReportAfterACancelledOneTest,
                         ::testing::Values(SlowStoreCase{"NeverAnswers", true}, SlowStoreCase{"AnswersLate", false}),
                         [](const ::testing::TestParamInfo<SlowStoreCase>& info) { return info.param.name; });

// The camera is a device on the local network, so its log must not go through the proxy that the
// cloud traffic uses.
TEST_F(FirmwareReportUploaderTest, TheLogIsFetchedDirectlyWhateverProxyIsSet)
{
    const QByteArray noProxy = qgetenv("no_proxy");
    qputenv("no_proxy", ""); // 127.0.0.1 would go through the proxy like any other host
    makeUploader();
    logs.setLog(kLog, "log");
    fetch(kLog);
    // Put back before the first assertion that could leave the test, so a failure does not change
    // the environment of the tests after it.
    qputenv("no_proxy", noProxy);
    ASSERT_EQ(fetched->size(), 1);
    ASSERT_EQ(logs.requestLines().size(), 1);
    // The path stands alone in the request line; a request sent by way of a proxy would carry the
    // whole address there.
    EXPECT_TRUE(logs.requestLines().first().startsWith("GET /logs/" + kLog.toUtf8() + " "))
        << logs.requestLines().first().toStdString();
    EXPECT_TRUE(CloudTestSupport::cloud().proxy().targets().isEmpty());
}

// Two ways to be led to a file that was not meant: a name with a path in it, and a base address
// that is not a web address. Both are refused before anything is read.
TEST_F(FirmwareReportUploaderTest, ALogNameOrAddressThatCouldReachAnotherFileIsRefused)
{
    makeUploader();
    CapturedLog log;
    for (const QString& name :
         {QStringLiteral("../PC12345678_20170508-163100.enc"), QStringLiteral("a/b.enc"), QStringLiteral("..")})
        uploader->fetchDeviceLog(name);
    QTest::qWait(100);
    EXPECT_TRUE(logs.requestLines().isEmpty());
    EXPECT_TRUE(fetched->isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Camera log name refused")));

    // The file really exists where the address and the name lead, so without the refusal it would
    // be read and announced as a camera log.
    QTemporaryDir local;
    QDir().mkpath(local.path() + QStringLiteral("/logs"));
    QFile secret(local.path() + QStringLiteral("/logs/") + kLog);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("a local file");
    secret.close();
    // The uploader exists already, so this also relies on the address being read at each fetch and
    // not kept from the start.
    QSettings().setValue(QStringLiteral("camera/logBaseUrl"), QUrl::fromLocalFile(local.path()).toString());
    uploader->fetchDeviceLog(kLog);
    QTest::qWait(100);
    EXPECT_TRUE(fetched->isEmpty());
    EXPECT_FALSE(QDir(reportFolder()).exists());
    EXPECT_TRUE(log.contains(QStringLiteral("Camera log address refused")));
}

} // namespace
