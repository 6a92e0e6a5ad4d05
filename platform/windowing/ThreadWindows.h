#pragma once

#include <QWindow>

// The window operations of the single-instance guard. Window handles are the native window ids
// of this process's top-level windows (X11 window ids here). Call from the GUI thread; other
// threads own no windows and get 0.
class ThreadWindows
{
public:
    // The handle of the first top-level window the calling thread owns that has a native window,
    // in creation order; 0 when it owns none.
    static WId firstThreadWindow();

    // Restores, raises and activates the window of this process with that handle. False for 0 and
    // for a handle this process does not own: X11 lets no process raise another's window, so the
    // owner raises its own when asked.
    static bool bringToFront(WId handle);
};
