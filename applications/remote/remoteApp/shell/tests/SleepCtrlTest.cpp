// Sleep control against python-dbusmock's logind on a private system bus, and against a mocked
// desktop screen saver on a private session bus where logind does not answer.
#include "SleepCtrl.h"
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// No socket is expected at this path, so connecting to it fails and the service behind it counts
// as absent.
const QString kNoBus = QStringLiteral("unix:path=/nonexistent/ixa-test-bus");

using Inhibitor = std::tuple<QString, QString, QString, QString>; // what, who, why, mode

// Each bus points at nowhere unless a case gives it a private one.
class SleepCtrlOnBuses : public ::testing::Test
{
protected:
    // The addresses live in QSettings and would outlast a case, so they are reset both before and
    // after each one. No case then inherits the private bus of another.
    void SetUp() override { useBuses(kNoBus, kNoBus); }
    void TearDown() override { useBuses(kNoBus, kNoBus); }

    // Cases call this before they construct their SleepCtrl, so that the addresses are already in
    // the store when it goes looking for a bus.
    static void useBuses(const QString& logind, const QString& screenSaver)
    {
        QSettings store;
        store.setValue(QStringLiteral("power/logindBus"), logind);
        store.setValue(QStringLiteral("power/screenSaverBus"), screenSaver);
    }

    // Reads the list from logind itself instead of trusting SleepCtrl's own flag. An error reply
    // or a timeout gives an empty list, the same result as no inhibitors.
    static QList<Inhibitor> inhibitors(const PrivateBus& bus)
    {
        const QDBusMessage reply = bus.connection().call(
            QDBusMessage::createMethodCall(kLogind, kLogindPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("ListInhibitors")),
            QDBus::Block, PrivateBus::waitMs);
        QList<Inhibitor> list;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return list;
        // The reply holds one array of structures, which QtDBus leaves undecoded in a
        // QDBusArgument. It has to be walked by hand, with every begin call matched by its end
        // call.
        const QDBusArgument array = reply.arguments().at(0).value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString what, who, why, mode;
            quint32 uid = 0, pid = 0;
            array.beginStructure();
            // The fields must be read in the order of the structure. The user and process ids are
            // read too but left out of the result, because they differ from run to run.
            array >> what >> who >> why >> mode >> uid >> pid;
            array.endStructure();
            list.append(Inhibitor(what, who, why, mode));
        }
        array.endArray();
        return list;
    }
};

TEST_F(SleepCtrlOnBuses, HoldsALogindIdleSleepInhibitorWithItsReasonUntilSleepIsAllowed)
{
    PrivateBus bus;
    if (!bus.skipReason().isEmpty())
        GTEST_SKIP() << bus.skipReason().toStdString();
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), kLogind));
    useBuses(bus.address(), kNoBus);

    SleepCtrl sleep;
    EXPECT_TRUE(sleep.canSleep());
    sleep.preventSleep(QStringLiteral("Live preview"));
    EXPECT_FALSE(sleep.canSleep());
    const Inhibitor expected(QStringLiteral("sleep:idle"), QStringLiteral("Ixa-Remote"), QStringLiteral("Live preview"),
                             QStringLiteral("block"));
    // Comparing the whole list checks the four fields and also that there is no second inhibitor.
    EXPECT_EQ(inhibitors(bus), QList<Inhibitor>{expected});

    // A second request replaces the first: still one inhibitor.
    sleep.preventSleep(QStringLiteral("Live preview"));
    // The descriptor of the replaced request may be noticed as closed only later, so the list can
    // hold two entries for a moment. The wait polls until one is left, and the next line checks
    // that it is the right one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inhibitors(bus).size() == 1; }, PrivateBus::waitMs));
    EXPECT_EQ(inhibitors(bus), QList<Inhibitor>{expected});

    sleep.allowSleep();
    EXPECT_TRUE(sleep.canSleep());
    // logind notices the closed descriptor on its own time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inhibitors(bus).isEmpty(); }, PrivateBus::waitMs));
}

TEST_F(SleepCtrlOnBuses, AllowingWithoutAnEarlierPreventKeepsTheFlagAndHoldsNothing)
{
    PrivateBus bus;
    if (!bus.skipReason().isEmpty())
        GTEST_SKIP() << bus.skipReason().toStdString();
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), kLogind));
    useBuses(bus.address(), kNoBus);

    SleepCtrl sleep;
    sleep.allowSleep();
    EXPECT_TRUE(sleep.canSleep());
    EXPECT_TRUE(inhibitors(bus).isEmpty());
}

TEST_F(SleepCtrlOnBuses, WithoutLogindTheScreenSaverIsInhibitedAndUninhibitedWithItsCookie)
{
    PrivateBus bus;
    if (!bus.skipReason().isEmpty())
        GTEST_SKIP() << bus.skipReason().toStdString();
    ASSERT_TRUE(bus.startObject(kSaver, kSaverPath, kSaver));
    // Each row gives AddMethod the interface, the method name, the input signature, the output
    // signature and the body. Inhibit takes two strings and returns the unsigned number 4242;
    // UnInhibit takes one unsigned number and returns nothing.
    for (const QVariantList& method :
         {QVariantList{kSaver, QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                       QStringLiteral("ret = 4242")},
          QVariantList{kSaver, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString()}}) {
        const QDBusMessage added = bus.mock(kSaver, kSaverPath, QStringLiteral("AddMethod"), method);
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }
    // The session bus has no logind: asking it fails and the screen saver is next.
    useBuses(bus.address(), bus.address());

    SleepCtrl sleep;
    sleep.preventSleep(QStringLiteral("Live preview"));
    EXPECT_FALSE(sleep.canSleep());
    // The mock records its calls, so the arguments can be checked after the fact: the application
    // name first, then the reason.
    const QList<QVariantList> inhibits = bus.calls(kSaver, kSaverPath, QStringLiteral("Inhibit"));
    ASSERT_EQ(inhibits.size(), 1);
    EXPECT_EQ(inhibits.first(), (QVariantList{QStringLiteral("Ixa-Remote"), QStringLiteral("Live preview")}));
    // The inhibition must still be held here; a release that came too early would show up as a
    // call.
    EXPECT_EQ(bus.callCount(kSaver, kSaverPath, QStringLiteral("UnInhibit")), 0);

    sleep.allowSleep();
    EXPECT_TRUE(sleep.canSleep());
    const QList<QVariantList> uninhibits = bus.calls(kSaver, kSaverPath, QStringLiteral("UnInhibit"));
    ASSERT_EQ(uninhibits.size(), 1);
    // 4242 is what the mocked Inhibit returned, so finding it here proves that the cookie was kept
    // between the two calls. A call without arguments would read as 0 and fail.
    EXPECT_EQ(uninhibits.first().value(0).toUInt(), 4242u);
}

TEST_F(SleepCtrlOnBuses, WithNeitherServiceTheFlagStillFollowsTheCalls)
{
    // No bus is started: SetUp has pointed both addresses at nowhere, so only the flag can change.
    SleepCtrl sleep;
    EXPECT_TRUE(sleep.canSleep());
    sleep.preventSleep(QStringLiteral("Live preview"));
    EXPECT_FALSE(sleep.canSleep());
    sleep.allowSleep();
    EXPECT_TRUE(sleep.canSleep());
}

} // namespace
