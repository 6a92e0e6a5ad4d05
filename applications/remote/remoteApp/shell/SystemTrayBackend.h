#pragma once

#include "TrayBackend.h"

#include <QSystemTrayIcon>

// A tray icon of the desktop's system tray: Qt's D-Bus status-notifier icon with desktop
// notifications where the session has a status-notifier host, else the X11 tray with Qt's own
// balloon. GUI thread.
class SystemTrayIcon : public TrayIcon
{
    Q_OBJECT

public:
    SystemTrayIcon();

    void setIcon(const QIcon& icon) override;
    void setVisible(bool visible) override;
    void showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon icon,
                     int displayMs) override;

private:
    QSystemTrayIcon icon;
};

// Makes SystemTrayIcons.
class SystemTrayBackend : public TrayBackend
{
public:
    std::unique_ptr<TrayIcon> createIcon() override;
};
