#pragma once

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

class SorvantaSystemNotification;
class SorvantaSystemNotificationPrivate;

// Every id a notification was given by present(), to the notification. Process-wide.
using SorvantaSystemNotificationMap = QMap<int, SorvantaSystemNotification*>;

// A desktop notification that QML documents declare (as IxaNotification) and show with present():
// a balloon of a tray icon put up for it, with the title and the text, for 10 s; a click on it
// raises the application's first window and emits activated(). The icon leaves the tray 10.5 s
// after the last present(). The subtitle, the reply field and the buttons are kept and announced
// but not shown: the tray's balloon has no place for them, so their signals never fire. GUI thread.
class SorvantaSystemNotification : public QObject
{
    Q_OBJECT
    Q_DECLARE_PRIVATE(SorvantaSystemNotification)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString responsePlaceholder READ responsePlaceholder WRITE setResponsePlaceholder NOTIFY
                   responsePlaceholderChanged)
    Q_PROPERTY(
        QString actionButtonTitle READ actionButtonTitle WRITE setActionButtonTitle NOTIFY actionButtonTitleChanged)
    Q_PROPERTY(QString otherButtonTitle READ otherButtonTitle WRITE setOtherButtonTitle NOTIFY otherButtonTitleChanged)
    Q_PROPERTY(bool hasActionButton READ hasActionButton WRITE setHasActionButton NOTIFY hasActionButtonChanged)
    Q_PROPERTY(bool hasReplyButton READ hasReplyButton WRITE setHasReplyButton NOTIFY hasReplyButtonChanged)
    // Read after present(), to tell whether a notice went out.
    Q_PROPERTY(int notificationId READ notificationId)

public:
    // No parent: QML gives it one.
    SorvantaSystemNotification();
    // Takes every id it was given out of the map, and its icon out of the tray.
    ~SorvantaSystemNotification() override;

    QString title() const;
    void setTitle(const QString& value);
    QString subtitle() const;
    void setSubtitle(const QString& value);
    QString text() const;
    void setText(const QString& value);
    QString responsePlaceholder() const;
    void setResponsePlaceholder(const QString& value);
    QString actionButtonTitle() const;
    void setActionButtonTitle(const QString& value);
    QString otherButtonTitle() const;
    void setOtherButtonTitle(const QString& value);
    bool hasActionButton() const;
    void setHasActionButton(bool value);
    bool hasReplyButton() const;
    void setHasReplyButton(bool value);

    // The id of the last present(); -1 before the first.
    int notificationId() const;
    // How long the icon stays after present(): 10500 ms unless a test shortens it.
    void setRemovalDelay(int milliseconds);

signals:
    void replied(QString reply = QString());
    void contentsClicked();
    void actionButtonClicked();
    void additionalActionClicked();
    void activated();
    void titleChanged();
    void subtitleChanged();
    void textChanged();
    void responsePlaceholderChanged();
    void actionButtonTitleChanged();
    void otherButtonTitleChanged();
    void hasActionButtonChanged();
    void hasReplyButtonChanged();

public slots:
    // Takes the next process-wide id, puts up a new tray icon in place of an earlier one and shows
    // the balloon. Whether the desktop has a tray is not asked: without one nothing shows.
    void present();
    SorvantaSystemNotificationMap* notificationIdMap();
};

Q_DECLARE_METATYPE(SorvantaSystemNotificationMap*)
