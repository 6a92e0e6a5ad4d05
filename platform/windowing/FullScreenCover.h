#pragma once

#include <QObject>
#include <QRect>

class QWindow;

// Full screen on a desktop without a window manager: X11 leaves a window's full-screen state to the
// window manager, and with none running the state changes while the window stays as it was. The
// covered window takes its screen's geometry when it turns full screen and its earlier geometry back
// when it leaves it; under a window manager both are what the manager gives it anyway. Made as a
// child of the window, it lives as long as the window. GUI thread.
class FullScreenCover : public QObject
{
public:
    explicit FullScreenCover(QWindow* window);

private:
    void follow(Qt::WindowState state);

    QWindow* window;
    QRect normalGeometry;
    bool covering = false;
};
