import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// Dialog buttons worked from the keyboard: the key's press shows its button pressed, the release
// triggers it, and nothing triggers without a complete press and release seen here.
Rectangle {
    id: host
    width: 240
    height: 80
    color: Style.color.background

    // What the keys did, in order: "released <key> pressed=<target pressed>", "ok", "cancel".
    property var events: []
    // Keys that travelled past the key tracker to its parent.
    property var passedOn: []

    Keys.onPressed: passedOn.push(event.key)

    SorvantaButton {
        id: okButton
        x: 10
        y: 10
        width: 100
        text: "OK"
        onClicked: host.events.push("ok")
    }
    SorvantaButton {
        id: cancelButton
        x: 120
        y: 10
        width: 100
        text: "Cancel"
        onClicked: host.events.push("cancel")
    }

    PressedKeys {
        id: keys
        anchors.fill: parent
        onKeyReleased: host.events.push("released " + key + " pressed=" + okButton.pressed)
    }

    Window {
        id: otherWindow
        width: 60
        height: 40
        x: 400
        y: 10
    }

    TestCase {
        name: "PressedKeys"
        when: windowShown

        function init() {
            otherWindow.visible = false
            keys.visible = true
            keys.reset()
            keys.targets = []
            keys.addTarget(Qt.Key_Return, okButton)
            keys.addTarget(Qt.Key_Escape, cancelButton)
            okButton.pressed = false
            cancelButton.pressed = false
            host.events = []
            host.passedOn = []
            clearConsoleMessages()
            keys.forceActiveFocus()
            verify(keys.activeFocus)
        }

        function key(code, press, repeat) {
            verify(sendKey(keys, code, press, repeat === true))
        }

        function test_press_shows_pressed_and_release_triggers_once_after_the_signal() {
            key(Qt.Key_Return, true)
            verify(okButton.pressed)
            verify(!cancelButton.pressed)
            verify(keys.keyPressed(Qt.Key_Return))
            compare(host.events, [])
            key(Qt.Key_Return, false)
            verify(!okButton.pressed)
            compare(host.events, ["released " + Qt.Key_Return + " pressed=true", "ok"])
            verify(!keys.keyPressed(Qt.Key_Return))
            compare(host.passedOn, [], "a key with a target stays here")
        }

        function test_held_key_auto_repeat_triggers_once_on_the_real_release() {
            key(Qt.Key_Return, true)
            for (var i = 0; i < 5; ++i) {
                // X11's repeat: a release and a press, both marked as repeated.
                key(Qt.Key_Return, false, true)
                key(Qt.Key_Return, true, true)
                verify(okButton.pressed, "the button stays down while the key is held")
            }
            compare(host.events, [])
            key(Qt.Key_Return, false)
            compare(host.events, ["released " + Qt.Key_Return + " pressed=true", "ok"])
            compare(host.passedOn, [])
        }

        function test_hiding_lets_go_without_triggering() {
            key(Qt.Key_Return, true)
            key(Qt.Key_Escape, true)
            verify(okButton.pressed && cancelButton.pressed)
            keys.visible = false
            verify(!okButton.pressed)
            verify(!cancelButton.pressed)
            compare(keys._pressedKeys, undefined)
            keys.visible = true
            keys.forceActiveFocus()
            key(Qt.Key_Return, false)
            key(Qt.Key_Escape, false)
            compare(host.events, [], "no trigger and no keyReleased after a reset")
        }

        function test_second_window_taking_activation_then_release_does_nothing() {
            key(Qt.Key_Return, true)
            verify(okButton.pressed)
            otherWindow.visible = true
            otherWindow.requestActivate()
            tryCompare(windowProperties, "focusWindow", otherWindow)
            // The key comes up over the other window.
            verify(sendKey(otherWindow.contentItem, Qt.Key_Return, false, false))
            compare(host.events, [])
            otherWindow.visible = false
            // Hiding the focus window leaves the application without one: the tracker lets go.
            if (windowProperties.active)
                tryCompare(windowProperties, "active", false)
            verify(!okButton.pressed)
            compare(keys._pressedKeys, undefined)
            compare(host.events, [])
        }

        function test_key_without_target_is_recorded_and_passed_on() {
            key(Qt.Key_A, true)
            verify(keys.keyPressed(Qt.Key_A))
            compare(host.passedOn, [Qt.Key_A])
            verify(!okButton.pressed && !cancelButton.pressed)
            key(Qt.Key_A, false)
            compare(host.events, ["released " + Qt.Key_A + " pressed=false"])
        }

        function test_invalid_registrations_and_removals_warn() {
            var warning = "Cannot add invalid key or target"
            ignoreWarning(warning)
            keys.addTarget(0, okButton)
            ignoreWarning(warning)
            keys.addTarget(Qt.Key_Space, "button")
            ignoreWarning(warning)
            keys.addTarget(Qt.Key_Space, 7)
            compare(consoleMessageCount(warning), 3)
            compare(keys.targets.length, 2)
            keys.addTarget(Qt.Key_Space, null)
            compare(keys.targets.length, 3, "a null target registers")
            key(Qt.Key_Space, true)
            key(Qt.Key_Space, false)
            compare(host.events, ["released " + Qt.Key_Space + " pressed=false"])

            ignoreWarning("Target not registered " + String(host))
            keys.removeTarget(host)
            compare(consoleMessageCount("Target not registered " + String(host)), 1)
            okButton.pressed = true
            keys.removeTarget(okButton)
            verify(!okButton.pressed, "removing un-presses the target")
            compare(keys.targets.length, 2)
            key(Qt.Key_Return, true)
            key(Qt.Key_Return, false)
            compare(host.events.indexOf("ok"), -1)
        }

        function test_two_targets_for_one_key() {
            keys.addTarget(Qt.Key_Return, cancelButton)
            key(Qt.Key_Return, true)
            verify(okButton.pressed)
            verify(!cancelButton.pressed, "only the first registration is pressed")
            cancelButton.pressed = true
            keys.reset()
            verify(!okButton.pressed && !cancelButton.pressed, "reset un-presses every target of the key")
            key(Qt.Key_Return, true)
            key(Qt.Key_Return, false)
            compare(host.events, ["released " + Qt.Key_Return + " pressed=true", "ok"])
        }

        function test_key_pressed_by_number_and_text() {
            verify(!keys.keyPressed(Qt.Key_Escape))
            key(Qt.Key_Escape, true)
            verify(keys.keyPressed(Qt.Key_Escape))
            verify(keys.keyPressed(String(Qt.Key_Escape)))
            verify(!keys.keyPressed(Qt.Key_Return))
            key(Qt.Key_Escape, false)
            verify(!keys.keyPressed(String(Qt.Key_Escape)))
            compare(host.events, ["released " + Qt.Key_Escape + " pressed=false", "cancel"])
        }
    }
}
