import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/"

// Ctrl+Meta+F toggles the given window between full screen and normal, pressed on the keyboard of
// that window; without a window it does nothing; a caller's own shortcut works beside it.
Item {
    id: top
    width: 200
    height: 100

    property int extraPresses: 0
    SorvantaShortcuts {
        id: shortcuts
        mainWindow: top.Window.window
        Shortcut {
            sequence: "Ctrl+Meta+Shift+S"
            onActivated: ++top.extraPresses
        }
    }

    TestCase {
        name: "SorvantaShortcuts"
        when: windowShown

        function press() {
            keyClick(Qt.Key_F, Qt.ControlModifier | Qt.MetaModifier)
        }

        function test_toggles_full_screen_both_ways() {
            var window = top.Window.window
            compare(window.visibility === Window.FullScreen, false)
            press()
            tryCompare(window, "visibility", Window.FullScreen)
            press()
            tryVerify(function() { return window.visibility !== Window.FullScreen })
        }

        function test_a_callers_shortcut_joins() {
            keyClick(Qt.Key_S, Qt.ControlModifier | Qt.MetaModifier | Qt.ShiftModifier)
            compare(top.extraPresses, 1)
        }

        function test_nothing_without_a_window() {
            var window = top.Window.window
            shortcuts.mainWindow = undefined
            var before = window.visibility
            press()
            wait(0)
            compare(window.visibility, before)
            shortcuts.mainWindow = window
        }
    }
}
