/*
 * Turns each focusWindowChanged signal of the application into two pieces of state: whether a
 * focus window exists, and which Quick window had the focus last. The first is updated ahead of
 * the filters for the second, so a popup or a plain QWindow still counts as activity.
 * modalDialogShown() then answers from the recorded window alone.
 */
#include "SorvantaWindowProperties.h"

#include <QGuiApplication>
#include <QScreen>

SorvantaWindowProperties::SorvantaWindowProperties(QObject* parent)
    : QObject(parent)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::focusWindowChanged, this, &SorvantaWindowProperties::setFocusWindow);
}

void SorvantaWindowProperties::setFocusWindow(QWindow* window)
{
    setWindowActive(window != nullptr);
    if (!window || !qobject_cast<QQuickWindow*>(window))
        return;
    // Qt::Popup contains the Qt::Window bit, so a test for non-zero would drop ordinary windows
    // too.
    if ((window->flags() & Qt::Popup) == Qt::Popup)
        return;
    if (window == m_focusWindow)
        return;
    // Without this an earlier window would go on emitting focusWindowVisibleChanged().
    QObject::disconnect(m_focusWindowVisibility);
    m_focusWindow = window;
    m_focusWindowVisibility =
        QObject::connect(window, &QWindow::visibleChanged, this, &SorvantaWindowProperties::focusWindowVisibleChanged);
    emit focusWindowChanged(window);
}

void SorvantaWindowProperties::setWindowActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit windowActiveChanged(active);
}

bool SorvantaWindowProperties::modalDialogShown(QQuickWindow* window)
{
    // A modal window closed since it had the focus is in front of nothing: the focus may have gone
    // to no window of the program, which leaves it recorded.
    return m_focusWindow && m_focusWindow != window && m_focusWindow->isVisible() &&
           m_focusWindow->modality() != Qt::NonModal;
}

QRect SorvantaWindowProperties::getScreenGeometry(QQuickWindow* parentWindow)
{
    if (parentWindow && parentWindow->screen())
        return parentWindow->screen()->geometry();
    return QRect();
}
