// Camera statistics as log items in "fw-stats", sent to the loopback store one at a time in the handler's
// order, with the start-up check and the chain's restarts.
#include "FirmwareStatisticsHandler.h"
#include "AwsSimpleLogItem.h"
#include "CloudTestSupport.h"

namespace {

// Runs a FirmwareStatisticsHandler against the loopback store and judges it from two sides: the
// PUT requests the store recorded and the files in the item folder. Items get in by two ways:
// putItem() lays files down before makeHandler(), as if left from an earlier run, and
// createLogItem() adds answers while the handler lives. Tests then wait for a number of puts and
// let some more time pass, so that a surplus send shows up too.
class FirmwareStatisticsHandlerTest : public CloudTest
{
protected:
    void TearDown() override
    {
        // The handler goes first, while the base fixture it works against is still set up; as a
        // member it would otherwise outlive TearDown().
        handler.reset();
        CloudTest::TearDown();
    }
    // The default of ten minutes keeps the start-up check out of a test, so that only
    // createLogItem() can cause a send; tests of waiting items pass 20 ms.
    void makeHandler(int checkDelayMs = 600000)
    {
        handler = std::make_unique<FirmwareStatisticsHandler>();
        handler->setCheckDelay(checkDelayMs);
    }
    static QString folder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/fw-stats");
    }
    static void putItem(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(folder() + QLatin1Char('/') + name);
        // A failure here leaves only this helper, and the test goes on. On success the file is
        // closed, and its bytes flushed, on return.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static bool onDisk(const QString& name) { return QFile::exists(folder() + QLatin1Char('/') + name); }
    static QList<StoreRequest> puts() { return CloudTestSupport::putsTo("stats"); }
    static bool waitForPuts(int count)
    {
        // At least count, so a surplus passes here; expectNoMorePuts() afterwards pins the exact
        // number.
        return QTest::qWaitFor([&] { return puts().size() >= count; }, kWaitMs);
    }
    static void expectNoMorePuts(int count)
    {
        // Runs the event loop for fifteen times the 20 ms check delay, long enough for an unwanted
        // send to appear.
        QTest::qWait(300);
        EXPECT_EQ(puts().size(), count);
    }
    static QStringList sentPaths()
    {
        QStringList paths;
        for (const StoreRequest& r : puts())
            paths.append(QString::fromUtf8(r.path));
        return paths;
    }

    std::unique_ptr<FirmwareStatisticsHandler> handler;
};

TEST_F(FirmwareStatisticsHandlerTest, TwoAnswersInQuickSuccessionGoInOrderTheSecondAfterTheFirstArrived)
{
    makeHandler();
    ASSERT_TRUE(handler->createLogItem("first", QStringLiteral("PC12345678_2017-05-08T16:31:00Z")));
    ASSERT_TRUE(handler->createLogItem("second", QStringLiteral("PC12345678_2017-05-08T16:31:01Z")));
    // Must come before the wait, because the file is deleted once its item has arrived.
    EXPECT_TRUE(onDisk(QStringLiteral("PC12345678_2017-05-08T163100Z.ixalog")));
    ASSERT_TRUE(waitForPuts(2));
    expectNoMorePuts(2);
    // The colons are dropped and the underscore becomes the folder separator:
    // PC12345678_2017-05-08T16:31:00Z goes to /PC12345678/2017-05-08T163100Z.ixalog.
    EXPECT_EQ(sentPaths(), QStringList({QStringLiteral("/PC12345678/2017-05-08T163100Z.ixalog"),
                                        QStringLiteral("/PC12345678/2017-05-08T163101Z.ixalog")}));
    EXPECT_EQ(puts().at(0).body, QByteArray("first"));
    EXPECT_EQ(puts().at(1).body, QByteArray("second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->logItems().isEmpty(); }, kWaitMs));
    EXPECT_FALSE(onDisk(QStringLiteral("PC12345678_2017-05-08T163101Z.ixalog")));
}

TEST_F(FirmwareStatisticsHandlerTest, ASingleWaitingItemWaitsForTheNextAnswerAndGoesBeforeIt)
{
    putItem(QStringLiteral("PC12345678_2017-05-07T100000Z.ixalog"), "old");
    makeHandler(20);
    // The 20 ms check has passed by now: one waiting item alone does not start the chain.
    expectNoMorePuts(0);
    ASSERT_TRUE(handler->createLogItem("new", QStringLiteral("PC12345678_2017-05-08T16:31:00Z")));
    ASSERT_TRUE(waitForPuts(2));
    EXPECT_EQ(sentPaths(), QStringList({QStringLiteral("/PC12345678/2017-05-07T100000Z.ixalog"),
                                        QStringLiteral("/PC12345678/2017-05-08T163100Z.ixalog")}));
}

TEST_F(FirmwareStatisticsHandlerTest, TwoWaitingItemsAreSentAfterTheStartUpCheck)
{
    putItem(QStringLiteral("PC12345678_2017-05-07T100000Z.ixalog"), "one");
    putItem(QStringLiteral("PC12345678_2017-05-07T110000Z.ixalog"), "two");
    makeHandler(20);
    ASSERT_TRUE(waitForPuts(2));
    expectNoMorePuts(2);
    EXPECT_EQ(puts().at(0).body, QByteArray("one"));
    EXPECT_EQ(puts().at(1).body, QByteArray("two"));
}

TEST_F(FirmwareStatisticsHandlerTest, AForeignItemThatSortsFirstIsPassedOverAndStaysOnDisk)
{
    putItem(QStringLiteral("a.ixalog"), "foreign");
    putItem(QStringLiteral("PC12345678_2017-05-07T100000Z.ixalog"), "one");
    putItem(QStringLiteral("PC12345678_2017-05-07T110000Z.ixalog"), "two");
    makeHandler(20);
    ASSERT_TRUE(waitForPuts(2));
    expectNoMorePuts(2);
    EXPECT_EQ(puts().at(0).body, QByteArray("one"));
    EXPECT_EQ(puts().at(1).body, QByteArray("two"));
    EXPECT_TRUE(onDisk(QStringLiteral("a.ixalog")));
    // The foreign item also stays in the handler's list, so an empty list is no sign here that
    // sending is over.
    ASSERT_EQ(handler->logItems().size(), 1);
    EXPECT_EQ(handler->logItems().first()->fileName(), QStringLiteral("a.ixalog"));
}

TEST_F(FirmwareStatisticsHandlerTest, AfterAFailureTheNextAnswerSendsTheOldItemFirst)
{
    makeHandler();
    StoreAnswer refused;
    refused.kind = StoreAnswer::Forbidden;
    // Refused once only: the same path then answers 200, which gives the puts first (403), first
    // (200), second.
    refused.times = 1;
    CloudTestSupport::store().setAnswer(QStringLiteral("PC12345678/2017-05-08T163100Z.ixalog"), refused);
    ASSERT_TRUE(handler->createLogItem("first", QStringLiteral("PC12345678_2017-05-08T16:31:00Z")));
    ASSERT_TRUE(waitForPuts(1));
    expectNoMorePuts(1);
    EXPECT_EQ(puts().first().status, 403);
    EXPECT_TRUE(onDisk(QStringLiteral("PC12345678_2017-05-08T163100Z.ixalog")));

    ASSERT_TRUE(handler->createLogItem("second", QStringLiteral("PC12345678_2017-05-08T16:32:00Z")));
    ASSERT_TRUE(waitForPuts(3));
    expectNoMorePuts(3);
    EXPECT_EQ(puts().at(1).body, QByteArray("first"));
    EXPECT_EQ(puts().at(1).status, 200);
    EXPECT_EQ(puts().at(2).body, QByteArray("second"));
}

TEST_F(FirmwareStatisticsHandlerTest, AnItemThatArrivedButCannotBeDeletedIsSentOnceInTheRun)
{
    putItem(QStringLiteral("PC12345678_2017-05-07T100000Z.ixalog"), "one");
    putItem(QStringLiteral("PC12345678_2017-05-07T110000Z.ixalog"), "two");
    if (!setUndeletable(folder(), true))
        GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    makeHandler(20);
    // Kept rather than asserted at once, since a failed assertion would return with the folder
    // still undeletable.
    const bool sent = waitForPuts(2);
    expectNoMorePuts(2);
    setUndeletable(folder(), false);
    ASSERT_TRUE(sent);
    EXPECT_EQ(puts().at(0).body, QByteArray("one"));
    EXPECT_EQ(puts().at(1).body, QByteArray("two"));
}

TEST_F(FirmwareStatisticsHandlerTest, ANameThatLeavesTheFolderIsRefusedAndSendsNothing)
{
    makeHandler();
    CapturedLog log;
    EXPECT_FALSE(handler->createLogItem("x", QStringLiteral("../PC12345678_2017-05-08T16:31:00Z")));
    // The name is valid here; the empty content alone causes the refusal.
    EXPECT_FALSE(handler->createLogItem(QByteArray(), QStringLiteral("PC12345678_2017-05-08T16:31:00Z")));
    EXPECT_TRUE(handler->logItems().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Log item name refused")));
    expectNoMorePuts(0);
}

} // namespace
