// Activation records against the loopback store: validation, the record's wire form, one record at a time,
// the retries and the cache that outlives them, and the cache scans.
#include "ActivationDataUploader.h"
#include "CloudTestSupport.h"
#include "NetworkNotifier.h"
#include "SilentCdn.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

namespace {

// Follows activation records from uploadData into a cache file, out as PUTs to the distribution
// "act", through refusals and retries, and back out of the cache on a scan or when the network
// returns. The tests watch two places: the PUTs recorded by the store and the .log files in the
// uploader's cache folder. A record's file normally goes once the record has arrived, so the two
// views together show what is still owed. Each test using the fixture calls makeUploader itself
// before it touches the cache. A separate table covers the validation, which needs neither network
// nor uploader.
class ActivationDataUploaderTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        // The process's network notifier probes a port on this computer that nothing listens on.
        QTcpServer closed;
        // The system picks a free port, and the server closes again at the end of SetUp. A probe
        // of that port is then refused at once and does not leave this computer.
        closed.listen(QHostAddress::LocalHost);
        QSettings().setValue(QStringLiteral("network/reachabilityUrl"),
                             QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    }
    void TearDown() override
    {
        uploader.reset();
        CloudTest::TearDown();
    }
    // The default scan delay of ten minutes lies far beyond the length of a test, so a scan cannot
    // send a cached record unasked. The retry interval of 20 ms lets seven attempts pass quickly.
    void makeUploader(int cacheScanDelayMs = 600000)
    {
        uploader = std::make_unique<ActivationDataUploader>();
        uploader->setRetryInterval(20);
        uploader->setCacheScanDelay(cacheScanDelayMs);
    }
    static QList<StoreRequest> puts() { return CloudTestSupport::putsTo("act"); }
    // Satisfied by more PUTs than asked for; a test that needs an exact number pauses and counts
    // again.
    static bool waitForPuts(int count)
    {
        return QTest::qWaitFor([&] { return puts().size() >= count; }, kWaitMs);
    }
    QStringList cacheFiles() const
    {
        return QDir(uploader->cacheFolder()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    }
    // Waits for an exact number, because files both appear and vanish. If the number is right
    // already it returns at once, so it does not show that the folder stays that way.
    bool waitForCacheFiles(int count) const
    {
        return QTest::qWaitFor([&] { return cacheFiles().size() == count; }, kWaitMs);
    }
    // The file is closed, and its bytes written out, when the function returns, so a later scan
    // finds it complete.
    void writeCacheFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(uploader->cacheFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Refuses every record of serial made within this second or the next: the record's time is taken inside.
    static void refuseRecordsOf(const QString& serial, int times = -1)
    {
        StoreAnswer refused;
        refused.kind = StoreAnswer::Forbidden;
        refused.times = times;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Answers are keyed by serial and time in whole seconds. If now is 16:31:00.9, the record
        // may be stamped 16:31:00 or 16:31:01, so both paths are scripted. The times limit applies
        // to each path by itself, and a record uses just one of them.
        for (int s = 0; s < 2; ++s)
            CloudTestSupport::store().setAnswer(serial + QLatin1Char('/') + now.addSecs(s).toString(Qt::ISODate),
                                                refused);
    }
    // Builds a record of the shape uploadData sends, but with a time of the caller's choice, so
    // that the path of its PUT is known beforehand.
    static QJsonObject record(const QString& serial, double activation, double calibration, const QString& time)
    {
        return QJsonObject{{QStringLiteral("serial"), serial},
                           {QStringLiteral("activationDate"), activation},
                           {QStringLiteral("firmware"), QStringLiteral("1.5.45")},
                           {QStringLiteral("calibration"), calibration},
                           {QStringLiteral("version"), 2},
                           {QStringLiteral("time"), time},
                           {QStringLiteral("remoteVersion"), QStringLiteral("2.0.0")}};
    }

    std::unique_ptr<ActivationDataUploader> uploader;
};

// One record and the verdict expected for it; what is shown if the two disagree.
struct ValidityCase
{
    const char* what;
    const char* serial;
    double activationDate;
    double calibration;
    const char* missingKey; // nullptr: all there
    bool valid;
};

class ActivationValidityTest : public ::testing::TestWithParam<ValidityCase>
{
};

TEST_P(ActivationValidityTest, OnlyACompleteRecordOfAProperSerialIsValid)
{
    const ValidityCase c = GetParam();
    QJsonObject o{{QStringLiteral("serial"), QString::fromLatin1(c.serial)},
                  {QStringLiteral("activationDate"), c.activationDate},
                  {QStringLiteral("firmware"), QStringLiteral("1.5.45")},
                  {QStringLiteral("calibration"), c.calibration},
                  {QStringLiteral("version"), 2},
                  {QStringLiteral("time"), QStringLiteral("2017-05-08T16:31:00Z")},
                  {QStringLiteral("remoteVersion"), QStringLiteral("2.0.0")}};
    // Takes the key out altogether, which is different from leaving it there with an empty value.
    if (c.missingKey)
        o.remove(QLatin1String(c.missingKey));
    EXPECT_EQ(ActivationDataUploader::isValid(QJsonDocument(o)), c.valid) << c.what;
}

// Every row after the first departs from the proper record in one respect, so a wrong verdict
// points to its cause. The row with the trailing character makes sure that the whole serial is
// matched and not just its beginning.
INSTANTIATE_TEST_SUITE_P(
    Records, ActivationValidityTest,
    ::testing::Values(ValidityCase{"proper", "PC12345678", 1494261060, 1494000000, nullptr, true},
                      ValidityCase{"lower case", "pc12345678", 1494261060, 1494000000, nullptr, false},
                      ValidityCase{"seven digits", "PC1234567", 1494261060, 1494000000, nullptr, false},
                      ValidityCase{"nine digits", "PC123456789", 1494261060, 1494000000, nullptr, false},
                      ValidityCase{"trailing character", "PC12345678x", 1494261060, 1494000000, nullptr, false},
                      ValidityCase{"activation date 0", "PC12345678", 0, 1494000000, nullptr, false},
                      ValidityCase{"calibration 0", "PC12345678", 1494261060, 0, nullptr, false},
                      ValidityCase{"no remote version", "PC12345678", 1494261060, 1494000000, "remoteVersion", false}));

TEST_F(ActivationDataUploaderTest, SendsTheCompactRecordWithItsKeysInOrderAndThenDropsItsCacheFile)
{
    makeUploader();
    CapturedLog log;
    // The record's time has no fraction of a second: made at 10:00:05.7 it says 10:00:05, which
    // would lie before an unadjusted start time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    uploader->uploadData(QStringLiteral("PC12345678"), 1494261060, QStringLiteral("1.5.45"), 1494000000);
    // The file is there as soon as the call returns, before the event loop could have sent
    // anything.
    ASSERT_EQ(cacheFiles().size(), 1);
    ASSERT_TRUE(waitForPuts(1));
    const StoreRequest put = puts().first();
    // The path is the serial and the time, so what follows the 12 characters of "/PC12345678/" is
    // the record's own time.
    const QString time = QString::fromUtf8(put.path.mid(int(qstrlen("/PC12345678/"))));
    EXPECT_TRUE(put.path.startsWith("/PC12345678/"));
    EXPECT_GE(QDateTime::fromString(time, Qt::ISODate), before);
    // Compared byte for byte: no blanks, the keys in alphabetical order as QJsonObject keeps them,
    // and the dates as whole numbers without an exponent.
    EXPECT_EQ(put.body, "{\"activationDate\":1494261060,\"calibration\":1494000000,\"firmware\":\"1.5.45\","
                        "\"remoteVersion\":\"2.0.0\",\"serial\":\"PC12345678\",\"time\":\"" +
                            time.toUtf8() + "\",\"version\":2}");
    // The file is named after the record's time in milliseconds: 2017-05-08T16:31:00Z would give
    // 1494261060000.log.
    EXPECT_EQ(cacheFiles().first(),
              QString::number(QDateTime::fromString(time, Qt::ISODate).toMSecsSinceEpoch()) + QStringLiteral(".log"));
    ASSERT_TRUE(waitForCacheFiles(0));
    EXPECT_TRUE(log.contains(QStringLiteral(" removed")));
}

TEST_F(ActivationDataUploaderTest, ASecondRecordWaitsUntilTheFirstHasArrived)
{
    makeUploader();
    refuseRecordsOf(QStringLiteral("PC00000001"), 1); // the first needs one retry
    uploader->uploadData(QStringLiteral("PC00000001"), 1, QStringLiteral("a"), 1);
    uploader->uploadData(QStringLiteral("PC00000002"), 2, QStringLiteral("b"), 2);
    // The first record's refusal, its successful retry and then the second record. Had the second
    // not waited, it would have come before the retry.
    ASSERT_TRUE(waitForPuts(3));
    const QList<StoreRequest> sent = puts();
    EXPECT_TRUE(sent.at(0).path.startsWith("/PC00000001/"));
    EXPECT_EQ(sent.at(0).status, 403);
    EXPECT_TRUE(sent.at(1).path.startsWith("/PC00000001/"));
    EXPECT_EQ(sent.at(1).status, 200);
    EXPECT_TRUE(sent.at(2).path.startsWith("/PC00000002/"));
    ASSERT_TRUE(waitForCacheFiles(0));
}

TEST_F(ActivationDataUploaderTest, ARecordOfTheSameSecondKeepsTheSharedCacheFileWhenTheFirstArrives)
{
    makeUploader();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With the clock standing still both records get the same time and so the same cache name, and
    // the second overwrites the first.
    uploader->setClock([now] { return now; }); // both records within one second
    StoreAnswer stall;
    stall.kind = StoreAnswer::Stall;
    // The second record must not arrive, or its own success would remove the file that the test is
    // about.
    CloudTestSupport::store().setAnswer(QStringLiteral("PC00000002/") + now.toString(Qt::ISODate), stall);
    uploader->uploadData(QStringLiteral("PC00000001"), 1, QStringLiteral("a"), 1);
    uploader->uploadData(QStringLiteral("PC00000002"), 2, QStringLiteral("b"), 2);
    ASSERT_EQ(cacheFiles().size(), 1) << "one cache file for the records of one second";
    ASSERT_TRUE(waitForPuts(1));
    QTest::qWait(200); // the first's success is handled; the second hangs in the store
    ASSERT_EQ(cacheFiles().size(), 1);
    QFile file(uploader->cacheFolder() + QLatin1Char('/') + cacheFiles().first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file now holds the second record, so the first one's success must not delete it,
    // although the name matches.
    EXPECT_TRUE(ActivationDataUploader::complemented(file.readAll()).contains("PC00000002"));
}

TEST_F(ActivationDataUploaderTest, ARefusedRecordIsTriedSevenTimesThenWaitsCachedForTheNetwork)
{
    makeUploader();
    refuseRecordsOf(QStringLiteral("PC12345678"));
    uploader->uploadData(QStringLiteral("PC12345678"), 1494261060, QStringLiteral("1.5.45"), 1494000000);
    ASSERT_TRUE(waitForPuts(7));
    // Ten retry intervals of 20 ms, enough for an eighth attempt to show itself.
    QTest::qWait(200);
    EXPECT_EQ(puts().size(), 7);
    ASSERT_EQ(cacheFiles().size(), 1);
    QFile file(uploader->cacheFolder() + QLatin1Char('/') + cacheFiles().first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray cached = file.readAll();
    EXPECT_FALSE(cached.contains("PC12345678")) << "kept complemented";
    // Complementing twice gives the original bytes, so the same function reads the file back. It
    // must match what was sent, so the record waits unchanged, with its first time.
    EXPECT_EQ(ActivationDataUploader::complemented(cached), puts().first().body);

    // Drops the refusals as well as the recorded requests, so the wait below counts from zero and
    // the next PUT is accepted.
    CloudTestSupport::store().clear();
    // Emitted by the test on the shared notifier, so no real change of the network is needed.
    emit NetworkNotifier::instance()->networkStateChanged(NetworkNotifier::CONNECTED);
    ASSERT_TRUE(waitForPuts(1));
    EXPECT_EQ(puts().first().status, 200);
    ASSERT_TRUE(waitForCacheFiles(0));
}

// A CDN host that takes the connection and never answers holds no record for good: each attempt fails by
// the deadline and counts as one of the seven, the record then waits in its cache file, the uploader is free
// for the next record, and the network's return sends the waiting one.
TEST_F(ActivationDataUploaderTest, AnUnansweredRecordUsesItsSevenAttemptsAndTheNextRecordGoesOut)
{
    // Shorter still: the test waits out seven of them.
    constexpr int kDeadlineMs = 200;
    // Set before the uploader is made and kept to the end of the test.
    ShortCloudDeadline deadline(kDeadlineMs);
    makeUploader();
    // Held by pointer so that the silent host can be taken away halfway through the test.
    auto cdn = std::make_unique<SilentCdn>("act", SilentPeer::AcceptsAndNeverAnswers);
    uploader->uploadData(QStringLiteral("PC12345678"), 1494261060, QStringLiteral("1.5.45"), 1494000000);
    // Attempts are counted as connections, because the store sees none of these requests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cdn->peer.connectionCount() >= 7; }, kWaitMs))
        << cdn->peer.connectionCount() << " attempts";
    QTest::qWait(kDeadlineMs + 200); // an eighth attempt would have come by now
    EXPECT_EQ(cdn->peer.connectionCount(), 7);
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(cacheFiles().size(), 1);

    cdn.reset();
    // Seven attempts of about 200 ms and the pause have taken more than a second, so this record
    // has a later time and a cache file of its own.
    uploader->uploadData(QStringLiteral("PC00000002"), 2, QStringLiteral("b"), 2);
    ASSERT_TRUE(waitForPuts(1));
    EXPECT_TRUE(puts().first().path.startsWith("/PC00000002/"));
    EXPECT_EQ(puts().first().status, 200);

    emit NetworkNotifier::instance()->networkStateChanged(NetworkNotifier::CONNECTED);
    // One PUT was there already, so the second is the record that had been waiting.
    ASSERT_TRUE(waitForPuts(2));
    EXPECT_TRUE(puts().at(1).path.startsWith("/PC12345678/"));
    EXPECT_EQ(puts().at(1).status, 200);
    ASSERT_TRUE(waitForCacheFiles(0));
}

TEST_F(ActivationDataUploaderTest, TheCacheScanSendsComplementedRecordsAndIgnoresPlainOnes)
{
    makeUploader();
    const QJsonObject plain = record(QStringLiteral("PC00000011"), 5, 5, QStringLiteral("2017-05-08T16:31:00Z"));
    const QJsonObject hidden = record(QStringLiteral("PC00000012"), 6, 6, QStringLiteral("2017-05-08T16:31:01Z"));
    writeCacheFile(QStringLiteral("1494261060000.log"), QJsonDocument(plain).toJson(QJsonDocument::Compact));
    // Of the three files this is the one that gives a usable record. The first is not
    // complemented, and the last turns back into text that is not JSON.
    writeCacheFile(QStringLiteral("1494261061000.log"),
                   ActivationDataUploader::complemented(QJsonDocument(hidden).toJson(QJsonDocument::Compact)));
    writeCacheFile(QStringLiteral("1494261062000.log"), ActivationDataUploader::complemented("not json"));
    // Shortened once the files are in place, so that the scan meets all three of them.
    uploader->setCacheScanDelay(10);
    ASSERT_TRUE(waitForPuts(1));
    EXPECT_EQ(puts().first().path, QByteArray("/PC00000012/2017-05-08T16:31:01Z"));
    // Just the file that was sent goes; the two unusable ones stay untouched.
    ASSERT_TRUE(waitForCacheFiles(2));
    EXPECT_EQ(cacheFiles(), QStringList({QStringLiteral("1494261060000.log"), QStringLiteral("1494261062000.log")}));
    // Many times the scan delay, so anything sent from the remaining files would have shown.
    QTest::qWait(100);
    EXPECT_EQ(puts().size(), 1);
}

TEST_F(ActivationDataUploaderTest, AnInvalidRecordIsNeverSentAndKeepsItsCacheFile)
{
    makeUploader();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Fixes the time, so that the next record can be placed in a different second without waiting.
    uploader->setClock([now] { return now; });
    // One digit short, so the record fails validation; it is cached all the same.
    uploader->uploadData(QStringLiteral("PC1234567"), 1494261060, QStringLiteral("1.5.45"), 1494000000);
    QTest::qWait(200);
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(cacheFiles().size(), 1);
    // The sender is free for the next record.
    uploader->setClock([now] { return now.addSecs(1); }); // another second: another cache name
    uploader->uploadData(QStringLiteral("PC12345678"), 1494261060, QStringLiteral("1.5.45"), 1494000000);
    ASSERT_TRUE(waitForPuts(1));
    EXPECT_TRUE(puts().first().path.startsWith("/PC12345678/"));
    // The one file left belongs to the invalid record; the valid record's file went when it
    // arrived.
    ASSERT_TRUE(waitForCacheFiles(1));
}

} // namespace
