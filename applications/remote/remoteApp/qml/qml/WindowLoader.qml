import QtQuick 2.5
import FreedMemory 1.0

// A window made when it is asked for and destroyed once hidden, for the windows opened now and
// then: every opening starts afresh, and an idle program keeps neither the window nor its scene
// graph and render thread. The heaps are trimmed once it has gone, so its memory goes back.
Loader {
    id: loader

    // Whether the window is on screen: it exists only while it is.
    readonly property bool shown: item !== null && item.visible

    active: false

    // Loading is synchronous: a window that was not there exists and shows by the next line.
    // Returns the window, raised, or null when it could not be made.
    function open() {
        active = true
        if (status !== Loader.Ready)
            return null
        item.raise()
        return item
    }

    onLoaded: {
        FreedMemory.returnAfterDestroyed(item)
        item.show()
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            if (!loader.item.visible)
                loader.active = false
        }
    }
}
