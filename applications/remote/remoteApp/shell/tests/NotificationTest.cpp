// Tray notifications on a recording tray: ids, the icon's life, the balloon, the click that raises
// the first window, and the element as QML documents declare it.
#include "FakeTrayBackend.h"
#include "PrivateBus.h"
#include "RemoteStartup.h"
#include "ShellChild.h"
#include "SorvantaSystemNotification.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Most of these tests present a notification on a fake tray that records its icons, balloons and
// removal times, then read the record or click an icon and watch for the activated signal and the
// window's focus. The id counter and the id map belong to the process, not to one notification, so
// expectations on exact ids or map sizes need a process in which nothing was presented before. The
// last test uses no fake: it starts a child process on a private bus and follows a notification to
// the daemon and its click back again. The constant is an upper limit for waits, which end as soon
// as their condition holds.
constexpr int kWaitMs = 5000;

class Notifications : public ::testing::Test
{
protected:
    // The map is read through an instance, so a probe is made for it. The probe is never presented
    // and so adds no entry, and the map is returned as a copy that later changes don't touch.
    static SorvantaSystemNotificationMap mapNow()
    {
        SorvantaSystemNotification probe;
        return *probe.notificationIdMap();
    }

    FakeTrayBackend tray;
};

// Ids are process-wide and start in a fresh process (each case runs in its own).
TEST_F(Notifications, TakeIdsOneAndTwoAndAPresentAgainTakesThreeWhileTheMapKeepsEveryId)
{
    // Held by pointer so that it can be destroyed in mid-test while the second one stays to read
    // the map.
    auto first = std::make_unique<SorvantaSystemNotification>();
    SorvantaSystemNotification second;
    EXPECT_EQ(first->notificationId(), -1);
    first->present();
    second.present();
    EXPECT_EQ(first->notificationId(), 1);
    EXPECT_EQ(second.notificationId(), 2);
    first->present();
    EXPECT_EQ(first->notificationId(), 3);
    // Presenting again adds id 3 without dropping id 1, so two keys lead to the same object.
    EXPECT_EQ(*second.notificationIdMap(),
              (SorvantaSystemNotificationMap{{1, first.get()}, {2, &second}, {3, first.get()}}));
    // The second present replaced the first one's icon.
    ASSERT_EQ(tray.iconCount(), 3);
    EXPECT_EQ(tray.icon(0).live, nullptr);
    EXPECT_NE(tray.icon(2).live, nullptr);

    // Both of its ids go with it; nothing is left pointing at it.
    first.reset();
    EXPECT_EQ(*second.notificationIdMap(), (SorvantaSystemNotificationMap{{2, &second}}));
    EXPECT_EQ(tray.icon(2).live, nullptr);
}

TEST_F(Notifications, AnEmptyNotificationPutsUpTheIconWithItsBalloonUntilTheDelayAfterTheLastPresent)
{
    SorvantaSystemNotification empty;
    // The icon's removal delay is separate from the balloon's display time, which is still
    // expected to be 10000 ms below.
    empty.setRemovalDelay(400);
    empty.present();
    ASSERT_EQ(tray.iconCount(), 1);
    const FakeTrayRecord& icon = tray.icon(0);
    EXPECT_TRUE(icon.visible);
    EXPECT_FALSE(icon.picture.isNull());
    ShellChild::saveScreenshot(QStringLiteral("Notification"), QStringLiteral("trayIcon"), icon.picture);
    ASSERT_EQ(icon.messages.size(), 1);
    EXPECT_EQ(icon.messages.first().title, QString());
    EXPECT_EQ(icon.messages.first().message, QString());
    EXPECT_EQ(icon.messages.first().icon, QSystemTrayIcon::Information);
    EXPECT_EQ(icon.messages.first().displayMs, 10000);

    // Presented again before the delay ends: a new icon, whose delay starts anew.
    QTest::qWait(150);
    // Only about 150 of the 400 ms have passed, so the first icon's removal is still pending here.
    empty.present();
    ASSERT_EQ(tray.iconCount(), 2);
    EXPECT_EQ(tray.icon(0).live, nullptr);
    const qint64 shown = tray.icon(1).messages.value(0).shownAtMs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.liveIcons() == 0; }, kWaitMs));
    // If the first present's timer were still running, it would take this icon away after about
    // 250 ms (400 - 150), and the check would fail.
    EXPECT_GE(tray.icon(1).removedAtMs - shown, 400);
    // The notification keeps its id after its icon has gone.
    EXPECT_EQ(empty.notificationIdMap()->value(empty.notificationId()), &empty);
}

TEST_F(Notifications, MarkupInTitleAndTextReachesTheBalloonEscaped)
{
    SorvantaSystemNotification notice;
    // The title covers angle brackets, an ampersand and quotes. The percent sign in the text has
    // to come through unchanged.
    notice.setTitle(QStringLiteral("<b>Cam</b> & \"Co\""));
    notice.setText(QStringLiteral("Battery <img src=x> below 10%"));
    notice.present();
    ASSERT_EQ(tray.iconCount(), 1);
    ASSERT_EQ(tray.icon(0).messages.size(), 1);
    EXPECT_EQ(tray.icon(0).messages.first().title, QStringLiteral("&lt;b&gt;Cam&lt;/b&gt; &amp; &quot;Co&quot;"));
    EXPECT_EQ(tray.icon(0).messages.first().message, QStringLiteral("Battery &lt;img src=x&gt; below 10%"));
}

TEST_F(Notifications, EveryPropertyAnnouncesAChangeAndOnlyAChange)
{
    SorvantaSystemNotification notice;
    const QMetaObject* meta = notice.metaObject();
    int checked = 0;
    // Starting at the offset leaves out the properties inherited from QObject, such as objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // What the notice reports of itself (its last id) is read, never set.
        if (!property.isWritable())
            continue;
        SCOPED_TRACE(property.name());
        ASSERT_TRUE(property.hasNotifySignal());
        QSignalSpy changes(&notice, property.notifySignal());
        // The value must differ from the property's default, or the first write would be no
        // change. A new property that starts as true, or is neither bool nor string, needs its own
        // value here.
        const QVariant value = property.userType() == QMetaType::Bool ? QVariant(true) : QVariant(QStringLiteral("x"));
        ASSERT_TRUE(property.write(&notice, value));
        EXPECT_EQ(changes.count(), 1);
        ASSERT_TRUE(property.write(&notice, value));
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(property.read(&notice), value);
        ++checked;
    }
    // Guards against a loop that skips properties unnoticed, and has to be raised when a writable
    // property is added.
    EXPECT_EQ(checked, 8);
}

TEST_F(Notifications, DestroyingANeverPresentedOneLeavesTheMapAlone)
{
    SorvantaSystemNotification shown;
    shown.present();
    // Taking this snapshot already creates and destroys one unpresented notification, and the
    // later one does so again.
    const SorvantaSystemNotificationMap before = mapNow();
    ASSERT_EQ(before.size(), 1);
    delete new SorvantaSystemNotification;
    EXPECT_EQ(mapNow(), before);
    EXPECT_EQ(tray.iconCount(), 1);
}

// Windows of this process, as the program has its main window and others. Qt lists the newest
// window first.
class NotificationClick : public Notifications
{
protected:
    void SetUp() override
    {
        for (QWindow* window : {&windows[0], &windows[1]}) {
            window->resize(160, 90);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kWaitMs));
        }
        // The test doesn't rely on which of the two windows Qt lists first: it takes that one as
        // the target and uses the other to draw the focus away.
        first = QGuiApplication::allWindows().value(0);
        ASSERT_TRUE(first == &windows[0] || first == &windows[1]) << "another window of this process comes first";
        other = first == &windows[0] ? &windows[1] : &windows[0];
    }
    void focus(QWindow* window)
    {
        // Activation is only a request to the window system, so the focus has to be awaited.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, kWaitMs));
    }

    QWindow windows[2];
    QWindow* first = nullptr;
    QWindow* other = nullptr;
};

TEST_F(NotificationClick, BringsTheFirstWindowToTheFrontMinimisedOrNotAndEmitsActivatedOnce)
{
    SorvantaSystemNotification notice;
    QSignalSpy activated(&notice, &SorvantaSystemNotification::activated);
    notice.setTitle(QStringLiteral("Battery low"));
    notice.present();

    // With the focus on the other window, the first can't pass the check below merely by having
    // had it already.
    focus(other);
    first->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(tray.click(0));
    EXPECT_EQ(activated.count(), 1);
    // The minimised state is checked straight after the click, whereas the focus arrives later and
    // is awaited.
    EXPECT_FALSE(first->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == first; }, kWaitMs));

    focus(other);
    // The same icon takes a second click, this time with the target window not minimised. The spy
    // counts on, hence 2.
    ASSERT_TRUE(tray.click(0));
    EXPECT_EQ(activated.count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == first; }, kWaitMs));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Notifications, DocumentsDeclareThemAsIxaNotificationAndHearTheClick)
{
    // The types must be registered before the document is compiled, or its import of
    // IxaNotification would fail.
    RemoteStartup::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.2\n"
                      "import IxaNotification 1.0\n"
                      "IxaNotification {\n"
                      "  property int clicks: 0\n"
                      "  title: \"Storage low\"\n"
                      "  text: \"Less than 5 minutes left on PC01000042\"\n"
                      "  hasActionButton: true\n"
                      "  onActivated: clicks += 1\n"
                      "  Component.onCompleted: present()\n"
                      "}\n",
                      QUrl(QStringLiteral("file:///notification.qml")));
    // The caller owns the created object, and being declared last it is destroyed before the
    // component and the engine. Component.onCompleted runs inside create(), so the icon is
    // expected on the very next check.
    std::unique_ptr<QObject> notice(component.create());
    ASSERT_TRUE(notice) << component.errorString().toStdString();
    ASSERT_EQ(tray.iconCount(), 1);
    ASSERT_EQ(tray.icon(0).messages.size(), 1);
    EXPECT_EQ(tray.icon(0).messages.first().title, QStringLiteral("Storage low"));
    EXPECT_EQ(tray.icon(0).messages.first().message, QStringLiteral("Less than 5 minutes left on PC01000042"));
    ASSERT_TRUE(tray.click(0));
    EXPECT_EQ(notice->property("clicks").toInt(), 1);
}

// The real QSystemTrayIcon where Qt picks its D-Bus tray: a private session bus with a status
// notifier host and dbusmock's notification daemon, and the notification in a child process, since
// Qt looks for the tray once per process.
TEST(SystemTrayNotification, ReachesTheNotificationDaemonEscapedAndItsDefaultActionActivates)
{
    PrivateBus bus;
    if (!bus.skipReason().isEmpty())
        GTEST_SKIP() << bus.skipReason().toStdString();
    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), notifications));
    ASSERT_TRUE(bus.startObject(watcher, watcherPath, watcher));
    // Each entry is a dbusmock call with its arguments. The watcher has to be complete before the
    // child starts, because a tray lookup that fails there isn't repeated.
    const QList<QPair<QString, QVariantList>> setUp = {
        {QStringLiteral("AddProperty"), {watcher, QStringLiteral("IsStatusNotifierHostRegistered"), true}},
        {QStringLiteral("AddProperty"), {watcher, QStringLiteral("ProtocolVersion"), 0}},
        {QStringLiteral("AddProperty"),
         {watcher, QStringLiteral("RegisteredStatusNotifierItems"), QStringList{QStringLiteral("none")}}},
        {QStringLiteral("AddMethod"),
         {watcher, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString()}},
        {QStringLiteral("AddMethod"),
         {watcher, QStringLiteral("RegisterStatusNotifierHost"), QStringLiteral("s"), QString(), QString()}}};
    for (const auto& call : setUp) {
        const QDBusMessage reply = bus.mock(watcher, watcherPath, call.first, call.second);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Without these two variables, the desktop on which the test happens to run can't steer Qt to
    // another platform theme.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    child.setProcessEnvironment(environment);
    child.start(ShellChild::testExecutable(), {QStringLiteral("--child=tray")});
    ASSERT_TRUE(child.waitForStarted(kWaitMs));
    // Waiting for the exit as well means that a child which dies early ends the wait at once
    // instead of using up the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; },
                                PrivateBus::waitMs));
    const QByteArray report = child.readLine().trimmed();
    // A child that exited without output leaves an empty report and ends up here too. FAIL()
    // returns from the test, so the child is stopped first.
    if (!report.startsWith("tray=1")) {
        child.kill();
        child.waitForFinished(kWaitMs);
        FAIL() << "the tray never registered on the private session bus: " << report.constData();
    }

    QList<QVariantList> notified;
    // The condition also stores the calls it fetched, so after the wait the list holds the result
    // of the last poll.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(notified = bus.calls(notifications, notificationsPath, QStringLiteral("Notify"))).isEmpty(); },
        PrivateBus::waitMs));
    ASSERT_EQ(notified.size(), 1);
    const QVariantList& notify = notified.first(); // app, replaces, icon, summary, body, actions, hints, timeout
    ASSERT_EQ(notify.size(), 8);
    EXPECT_EQ(notify.at(0).toString(), QStringLiteral("Ixa-Remote"));
    EXPECT_EQ(notify.at(3).toString(), QStringLiteral("Battery low"));
    // The markup must be escaped exactly once: a second pass would turn "&lt;" into "&amp;lt;".
    EXPECT_EQ(notify.at(4).toString(), QStringLiteral("&lt;b&gt;PC01000042&lt;/b&gt; &amp; 10%"));
    EXPECT_EQ(notify.at(7).toInt(), 10000);

    // The daemon numbers its notifications from 1.
    const QDBusMessage clicked = bus.mock(notifications, notificationsPath, QStringLiteral("EmitSignal"),
                                          {notifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                           QVariantList{1u, QStringLiteral("default")}});
    ASSERT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    // The child is expected to end by itself after the click, so a lost signal shows up here as a
    // timeout.
    ASSERT_TRUE(child.waitForFinished(PrivateBus::waitMs));
    EXPECT_EQ(child.exitCode(), 0);
    // The tray report was already consumed by readLine(), so this counts in what the child printed
    // after it.
    EXPECT_EQ(child.readAllStandardOutput().count("activated"), 1);
}

} // namespace
