// Tray notifications on a recording tray: ids, the icon's life, the balloon, the click that raises
// the first window, and the element as QML documents declare it.
#include "FakeTrayBackend.h"
#include "RemoteStartup.h"
#include "ShellChild.h"
#include "SorvantaSystemNotification.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kWaitMs = 5000;

class Notifications : public ::testing::Test
{
protected:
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
    auto first = std::make_unique<SorvantaSystemNotification>();
    SorvantaSystemNotification second;
    EXPECT_EQ(first->notificationId(), -1);
    first->present();
    second.present();
    EXPECT_EQ(first->notificationId(), 1);
    EXPECT_EQ(second.notificationId(), 2);
    first->present();
    EXPECT_EQ(first->notificationId(), 3);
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
    empty.present();
    ASSERT_EQ(tray.iconCount(), 2);
    EXPECT_EQ(tray.icon(0).live, nullptr);
    const qint64 shown = tray.icon(1).messages.value(0).shownAtMs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.liveIcons() == 0; }, kWaitMs));
    EXPECT_GE(tray.icon(1).removedAtMs - shown, 400);
    // The notification keeps its id after its icon has gone.
    EXPECT_EQ(empty.notificationIdMap()->value(empty.notificationId()), &empty);
}

TEST_F(Notifications, MarkupInTitleAndTextReachesTheBalloonEscaped)
{
    SorvantaSystemNotification notice;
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
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        SCOPED_TRACE(property.name());
        ASSERT_TRUE(property.hasNotifySignal());
        QSignalSpy changes(&notice, property.notifySignal());
        const QVariant value = property.userType() == QMetaType::Bool ? QVariant(true) : QVariant(QStringLiteral("x"));
        ASSERT_TRUE(property.write(&notice, value));
        EXPECT_EQ(changes.count(), 1);
        ASSERT_TRUE(property.write(&notice, value));
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(property.read(&notice), value);
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}

TEST_F(Notifications, DestroyingANeverPresentedOneLeavesTheMapAlone)
{
    SorvantaSystemNotification shown;
    shown.present();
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
        first = QGuiApplication::allWindows().value(0);
        ASSERT_TRUE(first == &windows[0] || first == &windows[1]) << "another window of this process comes first";
        other = first == &windows[0] ? &windows[1] : &windows[0];
    }
    void focus(QWindow* window)
    {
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

    focus(other);
    first->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(tray.click(0));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_FALSE(first->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == first; }, kWaitMs));

    focus(other);
    ASSERT_TRUE(tray.click(0));
    EXPECT_EQ(activated.count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == first; }, kWaitMs));
    EXPECT_TRUE(first->isVisible());
}

TEST_F(Notifications, DocumentsDeclareThemAsIxaNotificationAndHearTheClick)
{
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
    std::unique_ptr<QObject> notice(component.create());
    ASSERT_TRUE(notice) << component.errorString().toStdString();
    ASSERT_EQ(tray.iconCount(), 1);
    ASSERT_EQ(tray.icon(0).messages.size(), 1);
    EXPECT_EQ(tray.icon(0).messages.first().title, QStringLiteral("Storage low"));
    EXPECT_EQ(tray.icon(0).messages.first().message, QStringLiteral("Less than 5 minutes left on PC01000042"));
    ASSERT_TRUE(tray.click(0));
    EXPECT_EQ(notice->property("clicks").toInt(), 1);
}

} // namespace
