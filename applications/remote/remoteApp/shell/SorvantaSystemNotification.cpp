/*
 * Shows desktop notifications as balloons of a temporary tray icon. Each present call takes a new
 * id, enters it in a process-wide map, replaces the previous icon and restarts the timer that
 * removes the new one. A click on the balloon raises the application's first window and then emits
 * activated. The state lives in a private object that QObject itself holds, and the destructor
 * takes the notification out of the map before the icon goes.
 */
#include "SorvantaSystemNotification.h"

#include "ShellLogging.h"
#include "ThreadWindows.h"
#include "TrayBackend.h"

#include <QDebug>
#include <QGlobalStatic>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtCore/private/qobject_p.h>
#include <limits>
#include <memory>

namespace {

constexpr int kDisplayMs = 10000;
// Half a second longer than the balloon's display time, so the icon outlasts its balloon.
constexpr int kRemovalMs = 10500;

// Created on first use; the destructor checks isDestroyed because a notification may outlive the
// map at process exit.
Q_GLOBAL_STATIC(SorvantaSystemNotificationMap, notificationMap)
// Shared by every notification of the process; GUI thread only.
int lastId = 0;

int nextId()
{
    // Starts at 1 and goes from 2147483647 back to 1, which avoids signed overflow and never
    // yields -1, the mark for "not presented yet".
    lastId = lastId == std::numeric_limits<int>::max() ? 1 : lastId + 1;
    return lastId;
}

// Restores, raises and activates the application's first window, as a click on its notification asks.
void raiseFirstWindow()
{
    const QWindowList windows = QGuiApplication::allWindows();
    if (windows.isEmpty())
        return;
    QWindow* first = windows.first();
    // winId() would create a native window where there is none yet, so 0 is passed for a window
    // without a platform handle.
    ThreadWindows::bringToFront(first->handle() ? first->winId() : 0);
}

} // namespace

// Derives from QObjectPrivate so that it can serve as QObject's own d-pointer; this is why the
// private Qt header is included.
class SorvantaSystemNotificationPrivate : public QObjectPrivate
{
    Q_DECLARE_PUBLIC(SorvantaSystemNotification)

public:
    SorvantaSystemNotificationPrivate()
    {
        removalTimer.setSingleShot(true);
        // Never before the balloon's 10 s are over, as a coarse timer could be.
        removalTimer.setTimerType(Qt::PreciseTimer);
        // Destroying the icon is what removes it from the tray. The timer is a member, so this
        // connection cannot outlive the object it captures.
        QObject::connect(&removalTimer, &QTimer::timeout, [this] { trayIcon.reset(); });
    }

    // The click on the balloon of the current icon.
    void messageClicked()
    {
        Q_Q(SorvantaSystemNotification);
        // Raised before the signal, so handlers of activated run after the window was asked to the
        // front.
        raiseFirstWindow();
        emit q->activated();
    }

    QString title;
    QString subtitle;
    QString text;
    QString responsePlaceholder;
    // Stays -1 until the first present, and the destructor then skips the map.
    int id = -1;
    QString actionButtonTitle;
    QString otherButtonTitle;
    bool hasActionButton = false;
    bool hasReplyButton = false;
    QTimer removalTimer;
    std::unique_ptr<TrayIcon> trayIcon;
    int removalDelay = kRemovalMs;
};

// QObject takes over the private object and deletes it in its own destructor, so nothing here
// frees it.
SorvantaSystemNotification::SorvantaSystemNotification()
    : QObject(*new SorvantaSystemNotificationPrivate, nullptr)
{
}

SorvantaSystemNotification::~SorvantaSystemNotification()
{
    Q_D(SorvantaSystemNotification);
    // Every id it was given, not only the last: the earlier entries would point at nothing.
    if (d->id != -1 && !notificationMap.isDestroyed()) {
        for (auto it = notificationMap->begin(); it != notificationMap->end();)
            it = it.value() == this ? notificationMap->erase(it) : std::next(it);
    }
    // Timer and icon end while the object is still whole, so neither a timeout nor a click can
    // arrive later.
    d->removalTimer.stop();
    d->trayIcon.reset();
}

void SorvantaSystemNotification::present()
{
    Q_D(SorvantaSystemNotification);
    // Presenting again adds an entry and leaves the earlier ones, so several ids may lead to the
    // same notification.
    d->id = nextId();
    notificationMap->insert(d->id, this);
    qCDebug(lcShell) << "Presenting" << this << "ID" << d->id;

    // The earlier icon goes, and its balloon with it.
    d->trayIcon = TrayBackend::current().createIcon();
    d->trayIcon->setIcon(QIcon(QStringLiteral(":/ixa-kestrova-icon.png")));
    // The connection belongs to this one icon and ends with it, so repeated presenting does not
    // multiply the clicks.
    connect(d->trayIcon.get(), &TrayIcon::messageClicked, this, [d] { d->messageClicked(); });
    d->trayIcon->setVisible(true);
    // Camera names come from Wi-Fi network names, and the balloon renders markup.
    d->trayIcon->showMessage(d->title.toHtmlEscaped(), d->text.toHtmlEscaped(), QSystemTrayIcon::Information,
                             kDisplayMs);
    d->removalTimer.stop();
    // Counts anew for each present: with the default delay, calls at 0 and 4000 ms remove the icon
    // at 14500 ms, not at 10500.
    d->removalTimer.start(d->removalDelay);
}

SorvantaSystemNotificationMap* SorvantaSystemNotification::notificationIdMap()
{
    // The map stays owned by the process-wide static; callers must not delete it.
    return notificationMap();
}

int SorvantaSystemNotification::notificationId() const
{
    Q_D(const SorvantaSystemNotification);
    // The id of the latest present call only; earlier ids remain reachable through the map.
    return d->id;
}

void SorvantaSystemNotification::setRemovalDelay(int milliseconds)
{
    Q_D(SorvantaSystemNotification);
    // Takes effect at the next present; a timer already running keeps its delay.
    d->removalDelay = milliseconds;
}

// Each setter stores and announces only a change.
#define IXA_NOTIFICATION_PROPERTY(Type, getter, setter, field)                                                         \
    Type SorvantaSystemNotification::getter() const                                                                    \
    {                                                                                                                  \
        Q_D(const SorvantaSystemNotification);                                                                         \
        return d->field;                                                                                               \
    }                                                                                                                  \
    void SorvantaSystemNotification::setter(const Type& value)                                                         \
    {                                                                                                                  \
        Q_D(SorvantaSystemNotification);                                                                               \
        if (d->field == value)                                                                                         \
            return;                                                                                                    \
        d->field = value;                                                                                              \
        emit getter##Changed();                                                                                        \
    }

// Each line expands to a getter and a setter, and the getter's name forms the signal: title gives
// titleChanged. The header must therefore declare signals with exactly these names.
IXA_NOTIFICATION_PROPERTY(QString, title, setTitle, title)
IXA_NOTIFICATION_PROPERTY(QString, subtitle, setSubtitle, subtitle)
IXA_NOTIFICATION_PROPERTY(QString, text, setText, text)
IXA_NOTIFICATION_PROPERTY(QString, responsePlaceholder, setResponsePlaceholder, responsePlaceholder)
IXA_NOTIFICATION_PROPERTY(QString, actionButtonTitle, setActionButtonTitle, actionButtonTitle)
IXA_NOTIFICATION_PROPERTY(QString, otherButtonTitle, setOtherButtonTitle, otherButtonTitle)

#undef IXA_NOTIFICATION_PROPERTY

bool SorvantaSystemNotification::hasActionButton() const
{
    Q_D(const SorvantaSystemNotification);
    return d->hasActionButton;
}

// Written out because the macro's setters take a const reference, while the flags are passed by
// value.
void SorvantaSystemNotification::setHasActionButton(bool value)
{
    Q_D(SorvantaSystemNotification);
    if (d->hasActionButton == value)
        return;
    d->hasActionButton = value;
    emit hasActionButtonChanged();
}

bool SorvantaSystemNotification::hasReplyButton() const
{
    Q_D(const SorvantaSystemNotification);
    return d->hasReplyButton;
}

void SorvantaSystemNotification::setHasReplyButton(bool value)
{
    Q_D(SorvantaSystemNotification);
    // Setting true twice emits the signal once, so a binding that writes the value back comes to
    // rest.
    if (d->hasReplyButton == value)
        return;
    d->hasReplyButton = value;
    emit hasReplyButtonChanged();
}
