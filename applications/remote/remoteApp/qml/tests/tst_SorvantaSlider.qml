import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The slider: presses at computed positions, the handle press, the old-value mark, drags past the
// ends, the wheel with its stepped accumulation, scroll(), the looks and the disabled control.
Rectangle {
    id: host
    width: 300
    height: 200
    color: Style.color.background

    // What scrolls beneath the slider sees the wheel events the slider leaves.
    MouseArea {
        id: beneath
        anchors.fill: parent
        property int wheels: 0
        onWheel: ++wheels
    }

    SorvantaSlider {
        id: slider
        x: 40
        y: 40
        width: 200
    }

    SorvantaSlider {
        id: remote
        x: 40
        y: 100
        width: 200
        mode: remotemode
        value: 30
        showOldValue: true
        oldValue: 70
    }

    Rectangle {
        id: picture
        x: 20
        y: 140
        width: 240
        height: 50
        color: "#406080"
        SorvantaSlider {
            id: overlay
            x: 20
            y: 19
            width: 200
            isOverlay: true
            value: 60
        }
    }

    SignalSpy {
        id: modified
        target: slider
        signalName: "valueModifiedByUser"
    }
    SignalSpy {
        id: enteredSpy
        target: slider
        signalName: "entered"
    }
    SignalSpy {
        id: exitedSpy
        target: slider
        signalName: "exited"
    }
    SignalSpy {
        id: pressedSpy
        target: slider
        signalName: "pressed"
    }

    TestCase {
        name: "SorvantaSlider"
        when: windowShown

        readonly property real railY: 6

        function init() {
            mouseMove(host, host.width - 1, host.height - 1)
            slider.min = 0
            slider.max = 100
            slider.stepSize = 0
            slider.value = 0
            slider.wheelEnabled = false
            slider.wheelSensitivity = 1
            slider.enabled = true
            slider.isOverlay = false
            slider.mode = slider.activemode
            slider.width = 200
            beneath.wheels = 0
            modified.clear()
            pressedSpy.clear()
        }

        function oldMark(s) { return s.children[0].children[1].children[0] }
        function handle(s) { return s.children[0].children[1].children[1] }

        // A press and release d pixels into the travel area (which begins 6 pixels into the rail),
        // with the handle parked away from the press.
        function pressAt(d) {
            slider.value = d < slider.width / 2 ? slider.max : slider.min
            mouseMove(slider, 6 + d, railY)
            mouseClick(slider, 6 + d, railY)
        }

        function test_press_positions_data() {
            var w = 200
            return [
                { tag: "left end of travel", step: 0, max: 100, d: 0, value: 0 },
                { tag: "quarter", step: 0, max: 100, d: 50, value: 25 },
                { tag: "right end of rail", step: 0, max: 100, d: w - 6, value: 100 * (w - 6) / w },
                { tag: "six beyond the rail", step: 0, max: 100, d: w, value: 100 },
                { tag: "beyond the rail", step: 0, max: 100, d: w + 8, value: 100 },
                { tag: "left of travel", step: 0, max: 100, d: -14, value: 0 },
                { tag: "p 0.94", step: 1, max: 10, d: 0.94 * w, value: 9 },
                { tag: "p 0.95", step: 1, max: 10, d: 0.95 * w, value: 10 },
                { tag: "p 1", step: 1, max: 10, d: w, value: 10 },
                { tag: "p 0.33", step: 1, max: 10, d: 0.33 * w, value: 3 },
            ]
        }
        function test_press_positions(data) {
            slider.stepSize = data.step
            slider.max = data.max
            pressAt(data.d)
            compare(slider.value, data.value)
            compare(modified.count, 1)
            compare(pressedSpy.count, 1)
        }

        function test_press_on_the_handle_changes_nothing() {
            slider.value = 40
            var centre = handle(slider).mapToItem(slider, 22, 22)
            mouseMove(slider, centre.x + 3, railY)
            mousePress(slider, centre.x + 3, railY)
            compare(slider.value, 40)
            compare(pressedSpy.count, 1)
            compare(modified.count, 0)
            mouseRelease(slider, centre.x + 3, railY)
            compare(slider.value, 40)
            compare(pressedSpy.count, 1)
            compare(modified.count, 1)
        }

        function test_old_value_mark_stands_at_the_value_after_the_jump() {
            slider.value = 10
            mouseMove(slider, 6 + 150, railY)
            mousePress(slider, 6 + 150, railY)
            compare(slider.value, 75)
            compare(slider.oldValue, 75)
            verify(oldMark(slider).visible)
            compare(oldMark(slider).x, 0.75 * 188)
            Screenshots.save(host, "slider-dragging")
            mouseRelease(slider, 6 + 150, railY)
            verify(!oldMark(slider).visible)
        }

        function test_drag_follows_the_pointer_and_stops_at_both_ends() {
            slider.value = 50
            var centre = handle(slider).mapToItem(slider, 22, 22)
            mouseMove(slider, centre.x, railY)
            mousePress(slider, centre.x, railY)
            mouseMove(slider, centre.x + 20, railY)
            compare(slider.value, 60)
            mouseMove(slider, centre.x + 400, railY)
            compare(slider.value, 100)
            mouseMove(slider, centre.x - 400, railY)
            compare(slider.value, 0)
            compare(modified.count, 0)
            mouseRelease(slider, centre.x - 400, railY)
            compare(modified.count, 1)
            compare(slider.value, 0)
        }

        function test_wheel_only_when_enabled_and_no_button_is_held() {
            slider.value = 50
            verify(sendWheel(slider, 100, railY, 20))
            compare(slider.value, 50)
            compare(beneath.wheels, 1)
            slider.wheelEnabled = true
            verify(sendWheel(slider, 100, railY, 20))
            compare(slider.value, 60)
            compare(modified.count, 1)
            compare(beneath.wheels, 1)
            // A held button leaves the wheel to what lies beneath.
            mouseWheel(slider, 100, railY, 0, 120, Qt.LeftButton)
            compare(slider.value, 60)
            compare(beneath.wheels, 2)
            // A turn without a pixel delta is taken and changes nothing.
            mouseWheel(slider, 100, railY, 0, 120)
            compare(slider.value, 60)
            compare(beneath.wheels, 2)
            compare(modified.count, 1)
            verify(!slider.scroll(0))
        }

        function test_stepped_wheel_accumulates_to_half_a_step_and_stops_at_max() {
            slider.max = 10
            slider.stepSize = 1
            slider.value = 5
            slider.wheelEnabled = true
            // Half a step is 200 / (2 * 10) = 10 pixels.
            verify(sendWheel(slider, 100, railY, 5))
            compare(slider.value, 5)
            compare(modified.count, 0)
            verify(sendWheel(slider, 100, railY, 5))
            compare(slider.value, 6)
            compare(modified.count, 1)
            verify(sendWheel(slider, 100, railY, 5))
            compare(slider.value, 6)
            verify(sendWheel(slider, 100, railY, -10))
            compare(slider.value, 6)
            slider.wheelSensitivity = 2
            verify(sendWheel(slider, 100, railY, -5))
            compare(slider.value, 5)
            compare(modified.count, 2)
            slider.value = 10
            for (var i = 0; i < 5; ++i)
                verify(!slider.scroll(8))
            compare(slider.value, 10)
            compare(modified.count, 2)
            // The sum did not grow while pinned: just over half a step takes the value back down.
            slider.wheelSensitivity = 1
            verify(slider.scroll(-11))
            compare(slider.value, 9)
        }

        function test_scroll_whatever_the_wheel_setting() {
            slider.width = 212
            slider.value = 50
            verify(slider.scroll(30))
            compare(slider.value, 50 + 100 * 30 / 212)
            compare(modified.count, 1)
        }

        function test_unknown_mode_logs_only_in_the_normal_look() {
            clearConsoleMessages()
            slider.isOverlay = true
            slider.mode = 7
            compare(consoleMessages(), [])
            compare(String(handle(slider).children[0].source), "qrc:/images/slider-overlay-handle.png")
            slider.isOverlay = false
            verify(consoleMessageCount("Unknown overlay mode asked: 7") >= 3)
            compare(String(handle(slider).children[0].source), "")
        }

        function test_disabled_slider_ignores_presses_and_the_wheel() {
            slider.value = 20
            slider.wheelEnabled = true
            slider.enabled = false
            compare(slider.opacity, Style.color.disabled)
            pressAt(150)
            slider.value = 20
            mouseClick(slider, 150, railY)
            compare(slider.value, 20)
            compare(pressedSpy.count, 0)
            verify(sendWheel(slider, 100, railY, 20))
            compare(slider.value, 20)
            compare(modified.count, 0)
        }

        function test_looks() {
            slider.value = 30
            // Idle: the dot at the value, no handle.
            var image = grabImage(slider)
            var dotX = 6 + 0.3 * 188
            verify(image.green(dotX, 6) > 150, "value dot")
            verify(!handle(slider).children[0].visible)
            Screenshots.save(host, "slider-idle")
            var centre = handle(slider).mapToItem(slider, 22, 22)
            enteredSpy.clear()
            exitedSpy.clear()
            mouseMove(slider, centre.x + 2, railY)
            tryVerify(function() { return handle(slider).children[0].visible })
            verify(enteredSpy.count >= 1)
            Screenshots.save(host, "slider-hovered")
            Screenshots.save(remote, "slider-remote")
            Screenshots.save(picture, "slider-overlay")
            var shot = grabImage(remote)
            var remoteDot = 6 + 0.3 * 188
            verify(shot.blue(remoteDot, 6) > 150 && shot.red(remoteDot, 6) < 120, "remote dot")
            verify(oldMark(remote).visible)
            compare(oldMark(remote).x, 0.7 * 188)
            mouseMove(host, host.width - 1, host.height - 1)
            verify(exitedSpy.count >= 1)
            verify(!handle(slider).children[0].visible)
        }
    }
}
