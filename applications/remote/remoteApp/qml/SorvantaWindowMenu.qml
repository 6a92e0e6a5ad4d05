import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Window 2.2

// The Window menu: Close, Minimize and Bring All to Front act on the window that was active last,
// and one check item per window (the main window and, while it exists, the preferences window)
// brings that window forward.
Menu {
    id: windowMenu

    property var mainWindow
    property var preferences
    property var __lastActiveWindow
    property alias closeMenuItem: closeMenuItem

    function isValid(e) {
        return e !== null && e !== undefined
    }

    function __bringForward(window) {
        if (window.visibility === Window.Minimized)
            window.showNormal()
        window.raise()
    }

    title: qsTr("Window")

    MenuItem {
        id: closeMenuItem
        objectName: "closeMenuItem"
        text: qsTr("Close")
        shortcut: "Ctrl+W"
        onTriggered: {
            if (windowMenu.isValid(windowMenu.__lastActiveWindow))
                windowMenu.__lastActiveWindow.close()
        }
    }
    MenuItem {
        objectName: "minimizeMenuItem"
        text: qsTr("Minimize")
        shortcut: "Ctrl+M"
        enabled: windowMenu.isValid(windowMenu.__lastActiveWindow)
                 && windowMenu.__lastActiveWindow.visibility !== Window.Minimized
                 && (windowMenu.__lastActiveWindow !== windowMenu.mainWindow
                     || windowMenu.mainWindow.visibility !== Window.FullScreen)
        onTriggered: {
            if (windowMenu.isValid(windowMenu.__lastActiveWindow))
                windowMenu.__lastActiveWindow.showMinimized()
        }
    }
    MenuSeparator {}
    MenuItem {
        objectName: "bringAllToFrontMenuItem"
        text: qsTr("Bring All to Front")
        // The main window first, so that the preferences window ends on top.
        onTriggered: {
            windowMenu.__bringForward(windowMenu.mainWindow)
            if (windowMenu.isValid(windowMenu.preferences))
                windowMenu.__bringForward(windowMenu.preferences)
        }
    }
    MenuSeparator {}
    MenuItem {
        objectName: "mainWindowMenuItem"
        text: Qt.application.name
        checkable: true
        exclusiveGroup: windowGroup
        checked: windowMenu.isValid(windowMenu.mainWindow) && windowMenu.__lastActiveWindow === windowMenu.mainWindow
                 && windowMenu.mainWindow.visibility !== Window.Minimized
        onToggled: {
            if (checked)
                windowMenu.__bringForward(windowMenu.mainWindow)
        }
    }
    MenuItem {
        objectName: "preferencesMenuItem"
        text: qsTr("\u200CPreferences")
        checkable: true
        exclusiveGroup: windowGroup
        visible: windowMenu.isValid(windowMenu.preferences) && windowMenu.preferences.visible
        checked: windowMenu.isValid(windowMenu.preferences) && windowMenu.__lastActiveWindow === windowMenu.preferences
                 && windowMenu.preferences.visibility !== Window.Minimized
        onToggled: {
            if (checked && windowMenu.isValid(windowMenu.preferences))
                windowMenu.__bringForward(windowMenu.preferences)
        }
    }

    // Held as properties: a menu keeps only menus and their items among its children.
    property ExclusiveGroup __windowGroup: ExclusiveGroup {
        id: windowGroup
    }
    // Each window's active state, followed through a binding. A window is taken when it becomes
    // active, whichever of the two changes the windowing system reports first; losing the focus to
    // another program leaves the last one.
    readonly property bool __mainWindowActive: isValid(mainWindow) && mainWindow.active
    readonly property bool __preferencesActive: isValid(preferences) && preferences.active
    on__MainWindowActiveChanged: {
        if (__mainWindowActive)
            __lastActiveWindow = mainWindow
    }
    on__PreferencesActiveChanged: {
        if (__preferencesActive)
            __lastActiveWindow = preferences
    }
}
