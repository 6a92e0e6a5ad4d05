// Downloads through the CDN downloader against the loopback store: data and file downloads, the store's
// answers, progress, re-attachment, in-flight sharing, clock-skew logging and file-name checks.
#include "AwsDownload.h"
#include "AwsCloudfrontDownloader.h"
#include "CloudSettings.h"
#include "CloudTestSupport.h"
#include "PlainFileName.h"
#include "SilentCdn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSysInfo>

namespace {

// The same size and seed give the same bytes each time, so a failing comparison can be repeated.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// A file that can't be opened reads as empty, just like an empty one. Where the difference
// matters, the tests check for existence separately.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How one download ended.
struct Ending
{
    bool finished = false;
    bool failed = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Copied inside the finished handler, so it shows what a listener would see at that moment and
    // not what arrives later.
    QByteArray dataAtFinished;
};

// Runs the event loop until the download finishes or fails. It has to be called before the ending
// is delivered, since a signal emitted earlier is missed. On a timeout it records a test failure
// and returns an Ending with neither flag set.
Ending await(AwsDownload* download)
{
    Ending ending;
    bool done = false;
    QObject::connect(download, &AwsDownload::finished, download, [&](AwsDownload* d) {
        ending.finished = true;
        ending.dataAtFinished = d->data();
        done = true;
    });
    QObject::connect(download, &AwsDownload::downloadError, download, [&](QNetworkReply::NetworkError e) {
        ending.failed = true;
        ending.error = e;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs)) << "the download never ended";
    return ending;
}

class AwsDownloadTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The component names the overrides group that would apply, and the folder is where file
        // downloads are committed.
        downloader = std::make_unique<AwsCloudfrontDownloader>(QStringLiteral("d1"), LoopbackCloud::signatureFor("d1"),
                                                               CloudSettings::defaultExpiry(),
                                                               QStringLiteral("calibration"), folder.path());
    }
    // Destroys the downloader while the base fixture is still set up. A test's own download
    // pointers are locals of its body and are gone by then, which matters because the downloader
    // deletes the downloads it still has in flight.
    void TearDown() override
    {
        downloader.reset();
        CloudTest::TearDown();
    }

    QString target(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    QTemporaryDir folder;
    // Declared after the folder, so it would also be destroyed before the folder is removed if
    // TearDown had not reset it.
    std::unique_ptr<AwsCloudfrontDownloader> downloader;
};

// One answer of the store and the ending it must lead to. The name serves both as the object's
// file name and as the test's name.
struct AnswerCase
{
    const char* name;
    bool file;
    // Zero differs from -1: it stores an object with an empty body, so the request is answered but
    // brings no bytes.
    int objectSize; // -1: no object
    StoreAnswer::Kind kind;
    QNetworkReply::NetworkError error; // NoError: finished
    // Whether the target file must exist afterwards; false for data downloads, which write no
    // file.
    bool committed;
};

class StoreAnswerTest : public AwsDownloadTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(StoreAnswerTest, EndsAsTheStoreAnswered)
{
    const AnswerCase& c = GetParam();
    const QString path = QStringLiteral("objects/%1.bin").arg(QLatin1String(c.name));
    const QByteArray object = c.objectSize >= 0 ? randomBytes(c.objectSize, 7) : QByteArray();
    if (c.objectSize >= 0)
        CloudTestSupport::store().putObject(path, object);
    StoreAnswer answer;
    answer.kind = c.kind;
    answer.location = "https://d1.cdn.test/elsewhere.bin?{query}";
    CloudTestSupport::store().setAnswer(path, answer);

    std::unique_ptr<AwsDownload> download(c.file ? downloader->downloadFile(path) : downloader->downloadData(path));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->hasTargetFile(), c.file);
    const Ending ending = await(download.get());
    // A timeout can't pass here: it leaves finished false and error at NoError, which contradicts
    // a row that expects success as well as one that expects an error.
    EXPECT_EQ(ending.finished, c.error == QNetworkReply::NoError);
    EXPECT_EQ(ending.error, c.error);
    if (c.file) {
        // The target takes the last segment of the path, so "objects/FileSized.bin" lands as
        // "FileSized.bin" directly in the folder.
        EXPECT_EQ(download->targetFile(), target(QStringLiteral("%1.bin").arg(QLatin1String(c.name))));
        EXPECT_EQ(QFile::exists(download->targetFile()), c.committed);
        if (c.committed) {
            EXPECT_EQ(readFile(download->targetFile()), object);
        }
        // A file download doesn't offer its bytes through data(), whether it was committed or not.
        EXPECT_TRUE(download->data().isEmpty());
    } else if (ending.finished && c.kind != StoreAnswer::Redirect) {
        // The body is in place before finished is emitted.
        EXPECT_EQ(ending.dataAtFinished, object);
    }
    // One GET also for the redirect rows: the new location isn't followed.
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 1);
    EXPECT_FALSE(download->timingReport().isEmpty());
    // Destroyed before the folder is listed, so that a temporary file it may still hold is gone
    // and isn't counted as left over.
    download.reset();
    // Nothing but a committed target stays in the folder.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), c.committed ? 1 : 0) << left.join(QLatin1Char(' ')).toStdString();
}

// A file download treats an empty body and a redirect as UnknownContentError, so no useless target
// is committed, while a data download finishes normally on a redirect. "Not found" is reached in
// two ways: FileNotFound asks for an object that was never stored, and DataNotFound has one but
// the answer is forced.
INSTANTIATE_TEST_SUITE_P(
    Answers, StoreAnswerTest,
    ::testing::Values(
        AnswerCase{"DataSized", false, 3000, StoreAnswer::Serve, QNetworkReply::NoError, false},
        // Arrives in many pieces, gathered into the room its announced length makes.
        AnswerCase{"DataSizedInPieces", false, 300000, StoreAnswer::Serve, QNetworkReply::NoError, false},
        AnswerCase{"DataChunked", false, 200000, StoreAnswer::ServeChunked, QNetworkReply::NoError, false},
        AnswerCase{"FileSized", true, 300000, StoreAnswer::Serve, QNetworkReply::NoError, true},
        AnswerCase{"FileChunked", true, 200000, StoreAnswer::ServeChunked, QNetworkReply::NoError, true},
        AnswerCase{"FileCutShort", true, 1000, StoreAnswer::CutShort, QNetworkReply::RemoteHostClosedError, false},
        AnswerCase{"FileEmptySized", true, 0, StoreAnswer::Serve, QNetworkReply::UnknownContentError, false},
        AnswerCase{"FileEmptyChunked", true, 0, StoreAnswer::ServeChunked, QNetworkReply::UnknownContentError, false},
        AnswerCase{"FileRedirect", true, 10, StoreAnswer::Redirect, QNetworkReply::UnknownContentError, false},
        AnswerCase{"DataRedirect", false, 10, StoreAnswer::Redirect, QNetworkReply::NoError, false},
        AnswerCase{"FileNotFound", true, -1, StoreAnswer::Serve, QNetworkReply::ContentNotFoundError, false},
        AnswerCase{"DataNotFound", false, 10, StoreAnswer::NotFound, QNetworkReply::ContentNotFoundError, false},
        AnswerCase{"FileForbidden", true, 10, StoreAnswer::Forbidden, QNetworkReply::ContentAccessDenied, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(AwsDownloadTest, DataDownloadMakesNoTemporaryFile)
{
    CloudTestSupport::store().putObject(QStringLiteral("m.json"), "{}");
    // The system's temporary folder is shared, so its listing is compared with an earlier one and
    // not expected to be empty.
    const QStringList before = QDir::temp().entryList(QDir::Files | QDir::Hidden);
    std::unique_ptr<AwsDownload> download(downloader->downloadData(QStringLiteral("m.json"), QStringLiteral("tag")));
    // Checked before the event loop runs, so the comparison covers the creation of the download
    // and little time passes for other programs to add files.
    EXPECT_EQ(QDir::temp().entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(await(download.get()).finished);
    EXPECT_EQ(download->identifier(), QStringLiteral("tag"));
    EXPECT_EQ(download->path(), QStringLiteral("m.json"));
    // The address is given without the three signing items, unlike the URL of the request.
    EXPECT_EQ(download->url(), QUrl(QStringLiteral("https://d1.cdn.test/m.json")));
}

TEST_F(AwsDownloadTest, ExistingTargetFileIsKept)
{
    CloudTestSupport::store().putObject(QStringLiteral("cal/pkg.zip"), "new content");
    // Occupies the target before the download starts, with content that differs from the stored
    // object.
    QFile existing(target(QStringLiteral("pkg.zip")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    std::unique_ptr<AwsDownload> download(downloader->downloadFile(QStringLiteral("cal/pkg.zip")));
    // An occupied target is no error: the download finishes as usual and the new bytes are
    // dropped. A caller who wants fresh content has to remove the old file first.
    EXPECT_TRUE(await(download.get()).finished);
    EXPECT_EQ(readFile(target(QStringLiteral("pkg.zip"))), QByteArray("old"));
}

TEST_F(AwsDownloadTest, FailedCommitIsAnError)
{
    CloudTestSupport::store().putObject(QStringLiteral("cal/blocked.zip"), "content");
    // A folder with the target's name keeps the file from being put in place. Unlike an existing
    // file, it must end as an error, since no usable file is there afterwards.
    ASSERT_TRUE(QDir().mkpath(target(QStringLiteral("blocked.zip"))));
    std::unique_ptr<AwsDownload> download(downloader->downloadFile(QStringLiteral("cal/blocked.zip")));
    const Ending ending = await(download.get());
    EXPECT_FALSE(ending.finished);
    EXPECT_EQ(ending.error, QNetworkReply::UnknownContentError);
    EXPECT_TRUE(QFileInfo(target(QStringLiteral("blocked.zip"))).isDir());
}

TEST_F(AwsDownloadTest, FileTargetIsTheLastSegmentOfThePath)
{
    CloudTestSupport::store().putObject(QStringLiteral("a/b/c.json"), "c");
    std::unique_ptr<AwsDownload> download(downloader->downloadFile(QStringLiteral("a/b/c.json")));
    // The target is known before the transfer starts. The folders "a/b/" are dropped, so objects
    // with the same last segment share one target.
    EXPECT_EQ(download->targetFile(), target(QStringLiteral("c.json")));
    EXPECT_TRUE(await(download.get()).finished);
    EXPECT_EQ(readFile(target(QStringLiteral("c.json"))), QByteArray("c"));
}

TEST_F(AwsDownloadTest, RefusesTargetsThatAreNoPlainFileName)
{
    // The names are judged after percent-decoding: "..%2Fx" becomes "../x", "%2E%2E" becomes "..",
    // "a%5Cb" becomes "a\b" and "x%00y" contains a null character. "dir/" has an empty last
    // segment. The answer is a null pointer, so callers have to check the result of downloadFile.
    for (const char* path : {"..%2Fx", "%2E%2E", "a%5Cb", "dir/", "a/%2E", "x%00y"}) {
        EXPECT_EQ(downloader->downloadFile(QString::fromLatin1(path)), nullptr) << path;
    }
    // Gives the event loop a turn, so that a request queued in spite of the refusal would show up
    // in the counts below.
    QTest::qWait(0);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 0);
    EXPECT_TRUE(CloudTestSupport::cloud().proxy().targets().isEmpty());
}

TEST(PlainFileName, AcceptsOnlyANameWithinOneFolder)
{
    EXPECT_TRUE(PlainFileName::isPlain(QStringLiteral("firmware_1.2.bin")));
    // Three dots are an ordinary name; just "." and ".." point to folders.
    EXPECT_TRUE(PlainFileName::isPlain(QStringLiteral("...")));
    EXPECT_TRUE(PlainFileName::isPlain(QString(85, QChar(0x20ac)))); // 255 bytes in UTF-8
    // The length limit counts UTF-8 bytes and not characters. The euro sign takes three bytes, so
    // 85 of them make 255 and pass, while 86 make 258 and fail although they are far fewer than
    // 255 characters. The 256 plain letters exceed the limit by one.
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral("a\nb"), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"),
          QString(86, QChar(0x20ac)), QString(256, QLatin1Char('x'))})
        EXPECT_FALSE(PlainFileName::isPlain(name)) << name.toStdString();
}

TEST_F(AwsDownloadTest, ProgressTotalIsSetOnceWhenKnown)
{
    CloudTestSupport::store().putObject(QStringLiteral("big.bin"), randomBytes(600000, 3));
    std::unique_ptr<AwsDownload> download(downloader->downloadFile(QStringLiteral("big.bin")));
    // The spies are attached before the event loop runs, so the first progress report can't be
    // missed.
    QSignalSpy totals(download.get(), &AwsDownload::totalSizeChanged);
    QSignalSpy progress(download.get(), &AwsDownload::progressChanged);
    // -1 stands for a size not known yet, which keeps it apart from an empty object.
    EXPECT_EQ(download->totalSize(), -1);
    EXPECT_TRUE(await(download.get()).finished);
    // Progress is reported repeatedly, but the size must be announced a single time, so a listener
    // may set up its display on that signal.
    ASSERT_EQ(totals.size(), 1);
    EXPECT_EQ(totals[0][0].toLongLong(), 600000);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last()[0].toLongLong(), 600000);
    EXPECT_EQ(download->progress(), 600000);
}

// Qt learns a chunked body's total only as it ends: until then the totals are -1, and the size is set once.
TEST_F(AwsDownloadTest, ProgressWithoutTotalLeavesTheSizeUnknownUntilTheEnd)
{
    CloudTestSupport::store().putObject(QStringLiteral("chunked.bin"), randomBytes(400000, 4));
    StoreAnswer chunked;
    chunked.kind = StoreAnswer::ServeChunked;
    chunked.pauseMs = 300; // Qt reports progress at most every 100 ms
    CloudTestSupport::store().setAnswer(QStringLiteral("chunked.bin"), chunked);
    std::unique_ptr<AwsDownload> download(downloader->downloadData(QStringLiteral("chunked.bin")));
    QSignalSpy totals(download.get(), &AwsDownload::totalSizeChanged);
    QList<QPair<qlonglong, qlonglong>> progress;
    // Looks at the download from within the signal: while the reported total is -1, totalSize()
    // must not claim a size already.
    QObject::connect(download.get(), &AwsDownload::progressChanged, [&](qlonglong received, qlonglong total) {
        progress.append({received, total});
        if (total == -1) {
            EXPECT_EQ(download->totalSize(), -1);
        }
    });
    EXPECT_TRUE(await(download.get()).finished);
    // Needs at least one report with an unknown total and the final one; the pause set above makes
    // room for the early report.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first().second, -1);
    EXPECT_EQ(progress.last(), qMakePair(qlonglong(400000), qlonglong(400000)));
    EXPECT_EQ(totals.size(), 1);
    EXPECT_EQ(download->totalSize(), 400000);
}

TEST_F(AwsDownloadTest, TimingReportNamesHostPathAndOutcome)
{
    AwsDownload idle(QNetworkRequest(QUrl(QStringLiteral("https://d1.cdn.test/x"))), QString());
    // Without a reply there is nothing to time, so the report is empty. Another test below uses
    // this to show that a download was never sent.
    EXPECT_TRUE(idle.timingReport().isEmpty());

    CloudTestSupport::store().putObject(QStringLiteral("t.bin"), "12345");
    std::unique_ptr<AwsDownload> download(downloader->downloadData(QStringLiteral("t.bin")));
    EXPECT_TRUE(await(download.get()).finished);
    // The report is one line of six parts, here "d1.cdn.test :: /t.bin :: 0 :: 5" followed by two
    // durations. The 0 is the value of NoError and the 5 is the length of "12345". The durations
    // vary, so just their unit is checked.
    const QStringList parts = download->timingReport().split(QStringLiteral(" :: "));
    ASSERT_EQ(parts.size(), 6);
    EXPECT_EQ(parts[0], QStringLiteral("d1.cdn.test"));
    EXPECT_EQ(parts[1], QStringLiteral("/t.bin"));
    EXPECT_EQ(parts[2], QStringLiteral("0"));
    EXPECT_EQ(parts[3], QStringLiteral("5"));
    EXPECT_TRUE(parts[4].endsWith(QLatin1String("ms")));
    EXPECT_TRUE(parts[5].endsWith(QLatin1String("ms")));
}

// A download attached to a second reply starts its progress and size anew.
TEST_F(AwsDownloadTest, ReattachingResetsProgressAndSize)
{
    CloudTestSupport::store().putObject(QStringLiteral("r.bin"), randomBytes(50000, 5));
    // Signs the request directly, without a downloader, so the test decides itself when a reply is
    // attached.
    const AwsCloudfrontBase signer(QStringLiteral("d1"), LoopbackCloud::signatureFor("d1"),
                                   CloudSettings::defaultExpiry(), QString(), LoopbackCloudStore::keyPairId());
    QNetworkAccessManager manager;
    AwsDownload download(signer.signedRequest(QStringLiteral("r.bin")), QString());
    QNetworkReply* first = manager.get(download.request());
    download.setReply(first);
    QSignalSpy firstDone(first, &QNetworkReply::finished);
    ASSERT_TRUE(firstDone.wait(kWaitMs));
    // Waits for the size instead of reading it at once, so the test doesn't depend on whether the
    // download or the spy hears of the reply's end first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.totalSize() == 50000; }, kWaitMs));
    EXPECT_EQ(download.progress(), 50000);

    QNetworkReply* second = manager.get(download.request());
    download.setReply(second);
    // The old values have to go before the second reply reports. Otherwise the last wait of this
    // test would be met by the 50000 left from the first reply and prove nothing about the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.progress() == 0 && download.totalSize() == -1; }, kWaitMs));
    QSignalSpy secondDone(second, &QNetworkReply::finished);
    ASSERT_TRUE(secondDone.wait(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.totalSize() == 50000; }, kWaitMs));
}

TEST_F(AwsDownloadTest, SharesADownloadInFlightAndStartsANewOneAfterwards)
{
    CloudTestSupport::store().putObject(QStringLiteral("shared.json"), "{\"a\":1}");
    // Both calls come before the event loop runs, so the first transfer is certainly still in
    // flight at the second call.
    AwsDownload* first = downloader->downloadData(QStringLiteral("shared.json"));
    AwsDownload* second = downloader->downloadData(QStringLiteral("shared.json"));
    EXPECT_EQ(first, second);
    // Two calls gave one object, so it gets a single owner; a second one would delete it again.
    std::unique_ptr<AwsDownload> owned(first);
    EXPECT_TRUE(await(first).finished);
    EXPECT_TRUE(log.contains(QStringLiteral("Already downloading! d1.cdn.test  /shared.json")));

    // The first download has ended but is still alive, so the comparison of addresses is
    // meaningful: the new object can't have been given the old one's memory.
    std::unique_ptr<AwsDownload> third(downloader->downloadData(QStringLiteral("shared.json")));
    EXPECT_NE(third.get(), first);
    EXPECT_TRUE(await(third.get()).finished);
    // Three calls lead to two requests, because the first two shared one.
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 2);
}

TEST_F(AwsDownloadTest, SendsTheApplicationsUserAgent)
{
    CloudTestSupport::store().putObject(QStringLiteral("ua.txt"), "x");
    std::unique_ptr<AwsDownload> download(downloader->downloadData(QStringLiteral("ua.txt")));
    EXPECT_TRUE(await(download.get()).finished);
    const QList<StoreRequest> requests = CloudTestSupport::store().requests();
    // Stops here if the count is wrong, since the next check reads the first element.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(QString::fromUtf8(requests[0].header("User-Agent")),
              QStringLiteral("Ixa-Remote/2.0.0/") + QSysInfo::prettyProductName());
    EXPECT_EQ(downloader->userAgent(), QStringLiteral("Ixa-Remote/2.0.0/") + QSysInfo::prettyProductName());
}

// A forbidden answer whose document reports a time skew is logged with the difference of the
// clocks. One day, one hour, two minutes and three seconds, 90123 seconds in all, appear as "1
// days 01:02:03". The caller still gets the plain ContentAccessDenied.
TEST_F(AwsDownloadTest, LogsTheClockSkewOfAForbiddenAnswer)
{
    StoreAnswer skew;
    skew.kind = StoreAnswer::TimeSkew;
    CloudTestSupport::store().setAnswer(QStringLiteral("skew.json"), skew);
    std::unique_ptr<AwsDownload> download(downloader->downloadData(QStringLiteral("skew.json")));
    const Ending ending = await(download.get());
    EXPECT_TRUE(ending.failed);
    EXPECT_EQ(ending.error, QNetworkReply::ContentAccessDenied);
    EXPECT_TRUE(log.contains(QStringLiteral("Time skew detected")));
    EXPECT_TRUE(log.contains(QStringLiteral("Time difference to server 1 days 01:02:03")));
    EXPECT_TRUE(log.contains(QStringLiteral("Timescew between client and server detected")));
    EXPECT_TRUE(log.contains(QStringLiteral("data download failed d1.cdn.test  /skew.json")));
    // The skew message takes the place of the general error line, so the log doesn't report the
    // same failure twice.
    EXPECT_FALSE(log.contains(QStringLiteral("Error was ")));
}

TEST_F(AwsDownloadTest, LogsAnUnreadableSkewDocumentAsAnOrdinaryError)
{
    StoreAnswer skew;
    skew.kind = StoreAnswer::TimeSkew;
    // Not a date, so no difference can be worked out. The answer must then be logged like any
    // other error, with the document's own code kept in the log.
    skew.requestTime = "yesterday";
    CloudTestSupport::store().setAnswer(QStringLiteral("skew.json"), skew);
    std::unique_ptr<AwsDownload> download(downloader->downloadData(QStringLiteral("skew.json")));
    EXPECT_EQ(await(download.get()).error, QNetworkReply::ContentAccessDenied);
    EXPECT_FALSE(log.contains(QStringLiteral("Time skew detected")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error was ")));
    EXPECT_TRUE(log.contains(QStringLiteral("RequestTimeTooSkewed")));
}

TEST_F(AwsDownloadTest, EmptyDistributionOverrideHoldsEveryDownload)
{
    // Written before the downloader is made, and the group has the name of its component, so the
    // empty value replaces the "d1" passed to the constructor.
    CloudTestSupport::writeOverrides("[held]\nDEFAULT_DISTRIBUTION=\n");
    AwsCloudfrontDownloader held(QStringLiteral("d1"), LoopbackCloud::signatureFor("d1"),
                                 CloudSettings::defaultExpiry(), QStringLiteral("held"), folder.path());
    EXPECT_FALSE(held.isConfigured());
    // A held downloader returns real objects, not null, so callers need no special case. The two
    // owners are declared after it and are destroyed first, before it could delete downloads it
    // still holds.
    std::unique_ptr<AwsDownload> data(held.downloadData(QStringLiteral("x.json")));
    std::unique_ptr<AwsDownload> file(held.downloadFile(QStringLiteral("y.bin")));
    ASSERT_TRUE(data && file);
    // A configured download after them goes through the same proxy; the held ones never do.
    CloudTestSupport::store().putObject(QStringLiteral("z.json"), "z");
    // Its arrival shows that the event loop ran long enough for the held downloads to have been
    // sent, had they been started. Without it the counts below would prove little.
    std::unique_ptr<AwsDownload> control(downloader->downloadData(QStringLiteral("z.json")));
    EXPECT_TRUE(await(control.get()).finished);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 1);
    EXPECT_EQ(CloudTestSupport::cloud().proxy().targets().size(), 1);
    // An empty report means that no reply was ever attached.
    EXPECT_TRUE(data->timingReport().isEmpty());
    EXPECT_TRUE(file->timingReport().isEmpty());
}

// Verification stays on: without the test authority among the trusted ones the store is refused.
TEST_F(AwsDownloadTest, RefusesAStoreNoTrustedAuthorityVouchesFor)
{
    CloudTestSupport::store().putObject(QStringLiteral("v.bin"), "v");
    // The default TLS configuration is shared by the whole process, so the trusted authorities are
    // remembered and put back.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> trusted = tls.caCertificates();
    tls.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(tls);
    // Made after the change, so that the downloader under test starts out with the empty list; the
    // fixture's own one was built before it.
    AwsCloudfrontDownloader strict(QStringLiteral("d1"), LoopbackCloud::signatureFor("d1"),
                                   CloudSettings::defaultExpiry(), QStringLiteral("calibration"), folder.path());
    std::unique_ptr<AwsDownload> download(strict.downloadData(QStringLiteral("v.bin")));
    const Ending ending = await(download.get());
    // Restored before the results are checked, so that later tests can reach the store again.
    // await doesn't leave the test on a timeout, so this line is reached then as well.
    tls.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(tls);
    EXPECT_EQ(ending.error, QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is sent, so the signed URL never reaches the store.
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 0);
}

TEST_F(AwsDownloadTest, DeletingADownloadMidTransferAbortsIt)
{
    CloudTestSupport::store().putObject(QStringLiteral("stall.bin"), randomBytes(200000, 6));
    StoreAnswer stall;
    stall.kind = StoreAnswer::Stall;
    CloudTestSupport::store().setAnswer(QStringLiteral("stall.bin"), stall);
    // A plain pointer, because the test itself deletes the object in the middle of the transfer.
    auto* download = downloader->downloadFile(QStringLiteral("stall.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount() == 1; }, kWaitMs));
    QTest::qWait(150); // lets half of the body arrive; the test holds with or without it
    delete download;
    // The aborted reply ends after its download is gone. The downloader must cope with a reply it
    // can no longer match and log it, and this line is the visible sign that the abort happened.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.contains(QStringLiteral(
                "NO ACTIVE DOWNLOAD FOUND FOR REPLY https://d1.cdn.test/stall.bin  OperationCanceledError"));
        },
        kWaitMs));
    // A partial body must not appear under the target's name.
    EXPECT_FALSE(QFile::exists(target(QStringLiteral("stall.bin"))));
}

// A download of an address made after another download of it was deleted gets its own reply alone: neither
// the deleted one's bytes nor its aborted ending reach it, whether the deleted one had its reply yet or not.
class ReplacedDownloadTest : public AwsDownloadTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ReplacedDownloadTest, TheNewDownloadGetsItsOwnReplyAlone)
{
    const QByteArray object = randomBytes(200000, 7);
    CloudTestSupport::store().putObject(QStringLiteral("twice.bin"), object);
    StoreAnswer stall;
    stall.kind = StoreAnswer::Stall;
    CloudTestSupport::store().setAnswer(QStringLiteral("twice.bin"), stall);
    auto* first = downloader->downloadFile(QStringLiteral("twice.bin"));
    // With true the store has already seen the first request when the download is deleted; with
    // false the event loop hasn't run yet, so the deletion comes before the request is sent.
    if (GetParam()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount() == 1; }, kWaitMs));
    }
    delete first;
    // Replaces the stalling answer after the deletion, so the second request can be served
    // completely.
    CloudTestSupport::store().setAnswer(QStringLiteral("twice.bin"), StoreAnswer());
    std::unique_ptr<AwsDownload> second(downloader->downloadFile(QStringLiteral("twice.bin")));
    const Ending ending = await(second.get());
    EXPECT_TRUE(ending.finished);
    EXPECT_EQ(ending.error, QNetworkReply::NoError);
    // Equality with the whole object shows that no bytes of the first transfer were mixed in and
    // none are missing.
    EXPECT_EQ(readFile(second->targetFile()), object);
}

INSTANTIATE_TEST_SUITE_P(Deleted, ReplacedDownloadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "MidTransfer" : "BeforeItsRequest");
                         });

// A CDN host that takes the connection and then fails the download: closes it, never answers, or stalls
// halfway through its answer. The download fails (by the deadline where nothing else ends it) rather than
// waiting for good, and the next download of the same path starts afresh and arrives.
class DownloadFromAFailingCdnTest : public AwsDownloadTest, public ::testing::WithParamInterface<SilentCdnCase>
{
protected:
    // As a member it exists before SetUp builds the downloader and lasts until after TearDown, so
    // it is in place for the whole test.
    ShortCloudDeadline deadline;
};

TEST_P(DownloadFromAFailingCdnTest, FailsAndTheNextDownloadArrives)
{
    const QByteArray object("{\"notes\": \"the seams hold\"}");
    CloudTestSupport::store().putObject(QStringLiteral("notes.json"), object);
    // Both kinds of download go through the same failure. The downloads of a round are destroyed
    // at its end, before the next round replaces the downloader they came from.
    for (const bool file : {false, true}) {
        // A downloader of its own each time: the last one keeps its connection to the store open.
        downloader = std::make_unique<AwsCloudfrontDownloader>(QStringLiteral("d1"), LoopbackCloud::signatureFor("d1"),
                                                               CloudSettings::defaultExpiry(),
                                                               QStringLiteral("calibration"), folder.path());
        SilentCdn cdn("d1", GetParam().behaviour);
        QElapsedTimer clock;
        // Started before the request, so the measured time can't be shorter than the wait for the
        // deadline.
        clock.start();
        std::unique_ptr<AwsDownload> first(file ? downloader->downloadFile(QStringLiteral("notes.json"))
                                                : downloader->downloadData(QStringLiteral("notes.json")));
        const Ending failed = await(first.get());
        EXPECT_TRUE(failed.failed) << (file ? "file" : "data");
        EXPECT_FALSE(failed.finished);
        // Where the host itself breaks the connection the kind of error is left open. When the
        // deadline ends the transfer, it shows as a cancelled operation and must not come before
        // the least time.
        if (GetParam().endsByDeadline) {
            EXPECT_EQ(failed.error, QNetworkReply::OperationCanceledError);
            EXPECT_GE(clock.elapsed(), ShortCloudDeadline::kLeastMs);
        }
        EXPECT_FALSE(QFile::exists(target(QStringLiteral("notes.json"))));

        // From here on the same address has to lead to the store again.
        cdn.leave();
        AwsDownload* next = file ? downloader->downloadFile(QStringLiteral("notes.json"))
                                 : downloader->downloadData(QStringLiteral("notes.json"));
        // Stops before a second owner is made of the same transfer.
        ASSERT_NE(next, nullptr);
        // The failed download is still alive here, so an equal pointer would mean that the
        // downloader had handed out the ended transfer once more.
        ASSERT_NE(next, first.get()) << "a new transfer";
        std::unique_ptr<AwsDownload> second(next);
        const Ending arrived = await(second.get());
        EXPECT_TRUE(arrived.finished);
        EXPECT_EQ(file ? readFile(second->targetFile()) : arrived.dataAtFinished, object);
        // An existing target is kept by a later download and would also fail the check for a
        // missing file, so no round may leave one behind. In the data round there is nothing to
        // remove.
        QFile::remove(target(QStringLiteral("notes.json")));
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DownloadFromAFailingCdnTest, ::testing::ValuesIn(kSilentCdnCases), silentCdnCaseName);

// Nobody else owns these two downloads, so the downloader has to delete them with itself, one for
// a file and one for data.
TEST_F(AwsDownloadTest, DestroyingTheDownloaderMidTransferDeletesItsDownloads)
{
    CloudTestSupport::store().putObject(QStringLiteral("stall.bin"), randomBytes(200000, 6));
    StoreAnswer stall;
    stall.kind = StoreAnswer::Stall;
    CloudTestSupport::store().setAnswer(QStringLiteral("stall.bin"), stall);
    // A QPointer becomes null when its object is destroyed, so the test can observe the deletion
    // without owning the download.
    QPointer<AwsDownload> download = downloader->downloadFile(QStringLiteral("stall.bin"));
    CloudTestSupport::store().putObject(QStringLiteral("stall2.bin"), randomBytes(200000, 6));
    CloudTestSupport::store().setAnswer(QStringLiteral("stall2.bin"), stall);
    QPointer<AwsDownload> data = downloader->downloadData(QStringLiteral("stall2.bin"));
    // Both requests must have reached the store, so that the downloader is destroyed with two live
    // transfers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CloudTestSupport::store().requestCount() == 2; }, kWaitMs));
    QTest::qWait(150); // lets half of the bodies arrive; the test holds with or without them
    downloader.reset();
    // Checked without running the event loop in between: the downloads must be gone as soon as the
    // destructor returns, not at some later event.
    EXPECT_TRUE(download.isNull());
    EXPECT_TRUE(data.isNull());
    // Lets events still queued for the ended transfers be delivered while the test runs, so
    // trouble they cause would show up here and not in a later test.
    QTest::qWait(0);
}

} // namespace
