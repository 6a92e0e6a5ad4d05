#include "FullScreenCover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

FullScreenCover::FullScreenCover(QWindow* coveredWindow)
    : QObject(coveredWindow)
    , window(coveredWindow)
{
    // Only X11 hands full screen to a window manager that may be missing.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        connect(window, &QWindow::windowStateChanged, this, &FullScreenCover::follow);
}

void FullScreenCover::follow(Qt::WindowState state)
{
    if (state == Qt::WindowFullScreen && !covering) {
        QScreen* screen = window->screen();
        if (!screen)
            return;
        covering = true;
        normalGeometry = window->geometry();
        window->setGeometry(screen->geometry());
    } else if (state != Qt::WindowFullScreen && covering) {
        covering = false;
        // Minimised from full screen, the window keeps its place for the return.
        if (state != Qt::WindowMinimized)
            window->setGeometry(normalGeometry);
    }
}
