/*
 * Finds and raises this process's windows, both operations working from one filtered list of the
 * calling thread's windows.
 */
#include "ThreadWindows.h"

#include <QGuiApplication>
#include <QThread>

namespace {

// The top-level windows with a native window, when the caller is the thread that owns them.
QWindowList ownedWindows()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without a GUI application, or on another thread, the list stays empty and topLevelWindows()
    // is not touched.
    if (!qobject_cast<QGuiApplication*>(app) || QThread::currentThread() != app->thread())
        return {};
    QWindowList owned;
    // The handle() test comes first because winId() would create a native window for one that has
    // none.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && window->thread() == QThread::currentThread())
            owned.append(window);
    return owned;
}

} // namespace

WId ThreadWindows::firstThreadWindow()
{
    const QWindowList owned = ownedWindows();
    return owned.isEmpty() ? 0 : owned.first()->winId();
}

bool ThreadWindows::bringToFront(WId handle)
{
    if (handle == 0)
        return false;
    for (QWindow* window : ownedWindows()) {
        if (window->winId() != handle)
            continue;
        // Only the minimised flag is cleared, so a maximised window comes back maximised.
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        if (!window->isVisible())
            window->show();
        window->raise();
        window->requestActivate();
        return true;
    }
    return false;
}
