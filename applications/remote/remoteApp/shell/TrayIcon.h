#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

// One icon in the desktop's notification area with its balloon message, as the notifications use
// it: the system tray (SystemTrayBackend) or a test's recording tray. GUI thread.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setVisible(bool visible) = 0;
    // title and message may hold markup, which the tray renders.
    virtual void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                             int displayMs) = 0;

signals:
    // The user clicked the balloon.
    void messageClicked();
};
