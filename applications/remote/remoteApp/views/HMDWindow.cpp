/*
 * Puts the window on the headset's screen and takes it off again. moveToHmd collects the desktop's
 * screens, lets headsetScreenIndex choose by name, and goes full-screen there with a blank cursor.
 * Both hide and the destructor leave the full-screen state before making the window invisible.
 */
#include "HMDWindow.h"

#include "ViewsLogging.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

HMDWindow::HMDWindow(QWindow* parent)
    : QQuickWindow(parent)
{
    setColor(Qt::black);
    setFlags(Qt::Window);
}

HMDWindow::~HMDWindow()
{
    setWindowState(Qt::WindowNoState);
    setVisible(false);
}

int HMDWindow::headsetScreenIndex(const QStringList& names, int primary)
{
    int found = primary;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] == QLatin1String("Rift DK2")) {
            found = i;
        }
    }
    return found;
}

void HMDWindow::moveToHmd()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    QStringList names;
    for (QScreen* screen : screens) {
        qCDebug(lcViews).noquote() << screen->name() + ":" << screen->geometry()
                                   << (screen == primary ? "PRIMARY" : "");
        names << screen->name();
    }
    const int index = headsetScreenIndex(names, int(screens.indexOf(primary)));
    // The index is -1 when there is no primary screen and no name matches, hence the range check;
    // without a target the window stays as it was.
    QScreen* target = index >= 0 && index < screens.size() ? screens[index] : primary;
    if (!target) {
        return;
    }
    // Geometry and screen come before showFullScreen so that the window fills this screen and not
    // the one it was on.
    setGeometry(target->geometry());
    setScreen(target);
    showFullScreen();
    setCursor(Qt::BlankCursor);
}

void HMDWindow::hide()
{
    setWindowState(Qt::WindowNoState);
    setVisible(false);
}

void HMDWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Ten pixels left of the window, so that the pointer never rests on the headset's picture.
    QCursor::setPos(int(event->screenPos().x() - event->windowPos().x() - 10), int(event->screenPos().y()));
    QQuickWindow::mouseMoveEvent(event);
}
