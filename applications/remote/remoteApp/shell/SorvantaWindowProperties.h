#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QWindow>

// Follows the application's focus window for the QML documents: the last Quick window that had
// the focus (popups aside), whether the application has a focus window at all, whether a modal
// window other than a given one is in front, and the geometry of a window's screen. GUI thread.
class SorvantaWindowProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QWindow* focusWindow READ focusWindow NOTIFY focusWindowChanged FINAL)
    Q_PROPERTY(bool active READ active NOTIFY windowActiveChanged FINAL)

public:
    explicit SorvantaWindowProperties(QObject* parent = nullptr);

    QWindow* focusWindow() const { return m_focusWindow; }
    bool active() const { return m_active; }

    Q_INVOKABLE QRect getScreenGeometry(QQuickWindow* parentWindow);

signals:
    void focusWindowChanged(QWindow* window);
    // The recorded window was shown or hidden: a modal one closed without the focus moving on (no
    // window manager hands it back) must stop shading the others.
    void focusWindowVisibleChanged();
    void windowActiveChanged(bool active);

public slots:
    // True when a modal window other than window has the focus and is shown.
    bool modalDialogShown(QQuickWindow* window);

private slots:
    void setFocusWindow(QWindow* window);
    void setWindowActive(bool active);

private:
    // Not owned; never cleared, so it may name a window that has since been hidden. A guarded
    // pointer, so that a destroyed window reads as none.
    QPointer<QWindow> m_focusWindow;
    QMetaObject::Connection m_focusWindowVisibility;
    bool m_active = false;
};
