import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/"

// The Window menu over two real windows: the check mark follows the window activated last and
// leaves a minimised one, Minimize is off for a full-screen main window, Bring All to Front restores
// both, Close closes the window active last, and the preferences item exists only with its window.
Item {
    id: top
    width: 100
    height: 60

    // Made without a parent, so that they are top-level windows as the program's are: a window
    // with a transient parent reads as active while its parent is.
    Component {
        id: standIn
        Window {
            width: 300
            height: 200
            visible: true
        }
    }
    property var mainStandIn: null
    property var preferencesStandIn: null

    SorvantaWindowMenu {
        id: menu
        mainWindow: top.mainStandIn
        preferences: top.preferencesStandIn
    }

    TestCase {
        name: "SorvantaWindowMenu"
        when: windowShown

        function menuItem(name) {
            for (var i = 0; i < menu.items.length; ++i)
                if (menu.items[i].objectName === name)
                    return menu.items[i]
            return null
        }
        function activate(window) {
            tryVerify(function() {
                if (!window.active)
                    window.requestActivate()
                return window.active
            }, 5000, window.title + " becomes active")
        }

        function initTestCase() {
            top.mainStandIn = standIn.createObject(null, { title: "main", x: 50, y: 50 })
            top.preferencesStandIn = standIn.createObject(null, { title: "preferences", x: 400, y: 50 })
        }
        function cleanupTestCase() {
            top.mainStandIn.destroy()
            top.preferencesStandIn.destroy()
        }

        function init() {
            top.mainStandIn.showNormal()
            top.preferencesStandIn.showNormal()
            menu.preferences = top.preferencesStandIn
        }

        function test_check_mark_follows_the_active_window() {
            activate(top.mainStandIn)
            tryCompare(menuItem("mainWindowMenuItem"), "checked", true)
            compare(menuItem("preferencesMenuItem").checked, false)
            activate(top.preferencesStandIn)
            tryCompare(menuItem("preferencesMenuItem"), "checked", true)
            compare(menuItem("mainWindowMenuItem").checked, false)
            top.preferencesStandIn.showMinimized()
            tryCompare(menuItem("preferencesMenuItem"), "checked", false)
        }

        function test_minimize_is_off_for_a_full_screen_main_window() {
            activate(top.mainStandIn)
            tryCompare(menu, "__lastActiveWindow", top.mainStandIn)
            compare(menuItem("minimizeMenuItem").enabled, true)
            top.mainStandIn.showFullScreen()
            tryCompare(top.mainStandIn, "visibility", Window.FullScreen)
            compare(menuItem("minimizeMenuItem").enabled, false)
            top.mainStandIn.showNormal()
            tryCompare(menuItem("minimizeMenuItem"), "enabled", true)
        }

        function test_bring_all_to_front_restores_both() {
            top.mainStandIn.showMinimized()
            top.preferencesStandIn.showMinimized()
            tryCompare(top.preferencesStandIn, "visibility", Window.Minimized)
            menuItem("bringAllToFrontMenuItem").trigger()
            tryCompare(top.mainStandIn, "visibility", Window.Windowed)
            tryCompare(top.preferencesStandIn, "visibility", Window.Windowed)
        }

        function test_close_and_minimize_act_on_the_last_active_window() {
            activate(top.preferencesStandIn)
            tryCompare(menu, "__lastActiveWindow", top.preferencesStandIn)
            menuItem("minimizeMenuItem").trigger()
            tryCompare(top.preferencesStandIn, "visibility", Window.Minimized)
            compare(top.mainStandIn.visibility, Window.Windowed)
            top.preferencesStandIn.showNormal()
            activate(top.preferencesStandIn)
            menu.closeMenuItem.trigger()
            tryCompare(top.preferencesStandIn, "visible", false)
            compare(top.mainStandIn.visible, true)
        }

        function test_preferences_item_only_with_its_window() {
            compare(menuItem("preferencesMenuItem").visible, true)
            compare(menuItem("preferencesMenuItem").text, "\u200CPreferences")
            menu.preferences = null
            compare(menuItem("preferencesMenuItem").visible, false)
            // Bring All to Front then raises the main window alone.
            top.mainStandIn.showMinimized()
            menuItem("bringAllToFrontMenuItem").trigger()
            tryCompare(top.mainStandIn, "visibility", Window.Windowed)
            compare(menuItem("mainWindowMenuItem").text, "Ixa-Remote")
        }
    }
}
