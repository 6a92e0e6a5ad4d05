import QtQuick 2.5
import QtQuick.Window 2.2

// The window-wide keys that belong to no menu: Ctrl+Meta+F toggles the window between full screen and
// normal. A caller adds its own Shortcut children beside it.
Item {
    id: shortcutsRoot

    property var mainWindow

    Shortcut {
        objectName: "fullScreenShortcut"
        sequence: "Ctrl+Meta+F"
        onActivated: {
            if (shortcutsRoot.mainWindow === undefined || shortcutsRoot.mainWindow === null)
                return
            if (shortcutsRoot.mainWindow.visibility === Window.FullScreen)
                shortcutsRoot.mainWindow.showNormal()
            else
                shortcutsRoot.mainWindow.showFullScreen()
        }
    }
}
