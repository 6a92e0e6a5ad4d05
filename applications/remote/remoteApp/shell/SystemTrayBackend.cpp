/*
 * Forwards each TrayIcon call to a QSystemTrayIcon held as a member and passes its click signal
 * on, so a caller of createIcon() deals only with the TrayIcon interface.
 */
#include "SystemTrayBackend.h"

SystemTrayIcon::SystemTrayIcon()
{
    connect(&icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked);
}

void SystemTrayIcon::setIcon(const QIcon& picture)
{
    icon.setIcon(picture);
}

void SystemTrayIcon::setVisible(bool visible)
{
    icon.setVisible(visible);
}

void SystemTrayIcon::showMessage(const QString& title, const QString& message, QSystemTrayIcon::MessageIcon kind,
                                 int displayMs)
{
    icon.showMessage(title, message, kind, displayMs);
}

std::unique_ptr<TrayIcon> SystemTrayBackend::createIcon()
{
    return std::make_unique<SystemTrayIcon>();
}
