/*
 * Checks that reachability is judged from HTTP probes: NetworkObserver sends them to a server of
 * the test's own and reports changes of state, and NetworkNotifier gives such reports for the
 * whole process. The fixture starts the server and stores its URL in private settings before a
 * test makes an observer or notifier. The tests then let the server answer, stall or refuse, and
 * compare the emitted signals with the requests that arrived. Timing checks use a lower bound a
 * little under the nominal delay.
 */
#include "NetworkObserver.h"
#include "CapturedLog.h"
#include "NetworkNotifier.h"
#include "ReachabilityServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

QT_WARNING_DISABLE_DEPRECATED

namespace {

using State = NetworkNotifier::NetworkState;
constexpr int kWaitMs = 5000;

TEST(NetworkObserverNames, OnlyAWholeCameraNameIsTheCameraNetwork)
{
    const struct
    {
        const char* name;
        bool camera;
    } cases[] = {{"IXA_PC00001234", true},
                 {"IXA_PC0000", false},
                 {"IXA_PC000012345", false},
                 {"ixa_pc00001234", false},
                 {"xIXA_PC00001234", false},
                 {"Lab network", false},
                 {"", false}};
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(NetworkObserver::isCameraNetworkName(name), c.camera) << c.name;
        // An active access point is suitable unless its name is a camera's, so the same table
        // gives both results; even the empty name is suitable.
        EXPECT_EQ(NetworkObserver::isSuitableConfiguration(QNetworkConfiguration::InternetAccessPoint,
                                                           QNetworkConfiguration::Active, name),
                  !c.camera)
            << c.name;
    }
    // With an ordinary name the type and state decide. In Qt, Active (0xe) contains the bits of
    // Discovered (0x6), so a test for a shared bit would wrongly accept a network that is merely
    // in range.
    const struct
    {
        QNetworkConfiguration::Type type;
        QNetworkConfiguration::StateFlags state;
        bool suitable;
    } kinds[] = {
        {QNetworkConfiguration::ServiceNetwork, QNetworkConfiguration::Active, true},
        {QNetworkConfiguration::UserChoice, QNetworkConfiguration::Active, false},
        {QNetworkConfiguration::InternetAccessPoint, QNetworkConfiguration::Discovered, false},
        {QNetworkConfiguration::InternetAccessPoint, QNetworkConfiguration::Undefined, false},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(NetworkObserver::isSuitableConfiguration(k.type, k.state, QStringLiteral("Lab network")), k.suitable);
}

// The observer probing a web site of the test's own on 127.0.0.1; no other network is known to
// it (no bearer plugins on the library path) and no proxy is used.
class NetworkObserverTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static, because the library path goes on naming this empty folder after the function
        // returns; it must last until the process ends.
        static QTemporaryDir noPlugins;
        QCoreApplication::setLibraryPaths({noPlugins.path()});
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void SetUp() override
    {
        ASSERT_TRUE(settingsFolder.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("IxaReachabilityTest"));
        // The path is redirected before the URL is written, since setPath() does not affect
        // existing QSettings objects; the write below would otherwise go to the user's own
        // configuration.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
        ASSERT_TRUE(server.listen());
        QSettings().setValue(QStringLiteral("network/reachabilityUrl"), server.url());
    }

    std::unique_ptr<NetworkObserver> makeObserver(int requestDeadlineMs, int delayMs, int retryDelayMs)
    {
        auto observer = std::make_unique<NetworkObserver>();
        observer->setIntervals(requestDeadlineMs, delayMs, retryDelayMs);
        observer->init();
        return observer;
    }

    bool waitForRequests(int count)
    {
        return QTest::qWaitFor([&] { return server.requestCount() >= count; }, kWaitMs);
    }
    static bool waitIdle(const NetworkObserver& o)
    {
        return QTest::qWaitFor([&] { return !o.testRunning(); }, kWaitMs);
    }

    QTemporaryDir settingsFolder;
    ReachabilityServer server;
    CapturedLog log;
};

TEST_F(NetworkObserverTest, AnswerConnectsRefusalDisconnectsAndRepeatsAreSilent)
{
    auto observer = makeObserver(2000, 3000, 1000);
    QSignalSpy spy(observer.get(), &NetworkObserver::networkStateChanged);
    const struct
    {
        const char* what;
        bool serverUp;
        State expected;
        // Signals in all since the start, not in this step. The first result counts as a change, a
        // repeated one does not: 1, 1, 2, 2.
        int emitted;
    } steps[] = {{"answered", true, NetworkNotifier::CONNECTED, 1},
                 {"answered again", true, NetworkNotifier::CONNECTED, 1},
                 {"refused", false, NetworkNotifier::DISCONNECTED, 2},
                 {"refused again", false, NetworkNotifier::DISCONNECTED, 2}};
    for (const auto& step : steps) {
        if (!step.serverUp)
            server.close();
        observer->testNetworkAccess();
        ASSERT_TRUE(observer->testRunning()) << step.what;
        ASSERT_TRUE(waitIdle(*observer)) << step.what;
        EXPECT_EQ(observer->state(), step.expected) << step.what;
        EXPECT_EQ(spy.size(), step.emitted) << step.what;
    }
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(server.requestLine(0).startsWith(QStringLiteral("HEAD /generate_204 ")));
    EXPECT_EQ(spy.at(0).at(0).value<State>(), NetworkNotifier::CONNECTED);
    EXPECT_EQ(spy.at(1).at(0).value<State>(), NetworkNotifier::DISCONNECTED);
}

TEST_F(NetworkObserverTest, SilentSiteIsGivenUpAfterTheLimitWithoutRetry)
{
    server.setMode(ReachabilityServer::Stall);
    auto observer = makeObserver(150, 3000, 50);
    QSignalSpy spy(observer.get(), &NetworkObserver::networkStateChanged);
    QElapsedTimer clock;
    clock.start();
    observer->testNetworkAccess();
    ASSERT_TRUE(spy.wait(kWaitMs));
    // Slightly under the limit of 150 ms, as a coarse Qt timer may fire up to 5 % early, here 7.5
    // ms.
    EXPECT_GE(clock.elapsed(), 140);
    EXPECT_EQ(spy.at(0).at(0).value<State>(), NetworkNotifier::DISCONNECTED);
    EXPECT_FALSE(observer->testRunning());
    EXPECT_TRUE(log.contains(QStringLiteral("Request got cancelled")));
    // A retry would come 50 ms after the abort; give it several times that.
    QTest::qWait(300);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(observer->testRunning());
    // The count is of aborts, not of retries sent: the one abort at the limit makes it 1 although
    // no second request followed.
    EXPECT_EQ(observer->retryCount(), 1);
}

TEST_F(NetworkObserverTest, NewerTestAbortsTheRunningOneAndTheSixthAbortDisconnects)
{
    server.setMode(ReachabilityServer::Stall);
    constexpr int kRetryDelay = 120;
    // The limit of 4000 ms is far above the roughly 600 ms that the five retries take, so here
    // requests are ended by newer tests and not by the limit.
    auto observer = makeObserver(4000, 3000, kRetryDelay);
    QSignalSpy spy(observer.get(), &NetworkObserver::networkStateChanged);
    observer->testNetworkAccess();
    ASSERT_TRUE(waitForRequests(1));
    observer->testNetworkAccess(); // aborts the first, sends the second at once
    EXPECT_EQ(observer->retryCount(), 1);
    EXPECT_TRUE(observer->testRunning());
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(waitForRequests(3));
    // Request 2 was sent at once, but request 3 is a retry and must wait: at least 108 of the 120
    // ms.
    EXPECT_GE(server.requestTime(2) - server.requestTime(1), kRetryDelay * 9 / 10);
    EXPECT_TRUE(spy.isEmpty()) << "fewer than six aborts keep the state";

    ASSERT_TRUE(spy.wait(kWaitMs));
    EXPECT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<State>(), NetworkNotifier::DISCONNECTED);
    // Abort n makes way for request n + 1: the second call above causes the first, five retries
    // the other five. So six aborts go with seven requests, and the seventh is left outstanding.
    EXPECT_EQ(observer->retryCount(), 6);
    ASSERT_TRUE(waitForRequests(7));
    QTest::qWait(3 * kRetryDelay);
    EXPECT_EQ(server.requestCount(), 7) << "no retry after the sixth abort";
    // Going away with a request outstanding reports nothing.
    observer.reset();
    // The spy outlives the observer and keeps its list, so a signal sent from the destructor would
    // show here.
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(NetworkObserverTest, OfflineDisconnectsAtOnceAndOnlineTestsAfterTheDelay)
{
    constexpr int kDelay = 150;
    auto observer = makeObserver(2000, kDelay, 1000);
    QSignalSpy spy(observer.get(), &NetworkObserver::networkStateChanged);
    // Within one thread invokeMethod() calls the slot directly, so the signal is in the spy before
    // the next line, with no event loop run.
    ASSERT_TRUE(QMetaObject::invokeMethod(observer.get(), "onlineStateChanged", Q_ARG(bool, false)));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<State>(), NetworkNotifier::DISCONNECTED);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QMetaObject::invokeMethod(observer.get(), "onlineStateChanged", Q_ARG(bool, true)));
    EXPECT_EQ(server.requestCount(), 0);
    ASSERT_TRUE(spy.wait(kWaitMs));
    EXPECT_GE(clock.elapsed(), kDelay * 9 / 10);
    EXPECT_EQ(spy.at(1).at(0).value<State>(), NetworkNotifier::CONNECTED);
}

TEST_F(NetworkObserverTest, DelayedTestsCalledInARowMakeOneTestAfterTheLast)
{
    constexpr int kDelay = 150;
    auto observer = makeObserver(2000, kDelay, 1000);
    QSignalSpy spy(observer.get(), &NetworkObserver::networkStateChanged);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        observer->delaydNetworkTest();
        // 50 ms lie between the calls, less than the delay of 150 ms, so each call finds the
        // previous delay still running and must restart it.
        QTest::qWait(kDelay / 3);
    }
    const qint64 last = clock.elapsed() - kDelay / 3;
    ASSERT_TRUE(spy.wait(kWaitMs));
    EXPECT_GE(clock.elapsed() - last, kDelay * 9 / 10);
    // Time for a surplus test to show: separate delays for the calls would end about 50 ms apart
    // and raise the count to 3.
    QTest::qWait(2 * kDelay);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(NetworkObserverTest, NotifierReportsTheFirstTestFromTheEventLoop)
{
    // The notifier is made once per process, for the site of the first run.
    static bool made = false;
    if (made)
        GTEST_SKIP() << "the process-wide notifier was made by an earlier repetition";
    made = true;
    NetworkNotifier* notifier = NetworkNotifier::instance();
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(NetworkNotifier::instance(), notifier);
    QSignalSpy spy(notifier, &NetworkNotifier::networkStateChanged);
    // Nothing is delivered before the event loop runs.
    EXPECT_TRUE(spy.isEmpty());
    ASSERT_TRUE(spy.wait(kWaitMs));
    EXPECT_EQ(spy.at(0).at(0).value<State>(), NetworkNotifier::CONNECTED);
    EXPECT_EQ(server.requestCount(), 1);

    notifier->testNetwork(); // the same result: nothing more
    // The second request shows that the test has begun; only then does an idle observer mean that
    // it has ended.
    ASSERT_TRUE(waitForRequests(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->observer()->testRunning(); }, kWaitMs));
    // Delivers a report that may still be queued, so that a count of 1 really means no second one.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(NetworkObserverTest, NotifierDeletedByTheQuitIsMadeAgainOnTheNextCall)
{
    QPointer<NetworkNotifier> first = NetworkNotifier::instance();
    ASSERT_FALSE(first.isNull());
    first->deleteLater(); // what the application's quit does
    // Deferred deletion waits for an event loop to take it up, so its events are sent by hand;
    // nullptr stands for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    NetworkNotifier* again = NetworkNotifier::instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(NetworkNotifier::instance(), again);
    QSignalSpy spy(again, &NetworkNotifier::networkStateChanged);
    EXPECT_TRUE(spy.wait(kWaitMs));
}

} // namespace
