import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The two-state slider: the reference mark beside the edited value, the read-only display, the
// wheel that reports every turn, the faint old-value mark during a press and the overlay artwork.
Rectangle {
    id: host
    width: 300
    height: 120
    color: Style.color.background

    // What scrolls beneath the slider sees the wheel events the slider leaves.
    MouseArea {
        id: beneath
        anchors.fill: parent
        property int wheels: 0
        onWheel: ++wheels
    }

    SorvantaTwoStateSlider {
        id: slider
        x: 40
        y: 30
        width: 200
    }

    Rectangle {
        id: picture
        x: 20
        y: 60
        width: 240
        height: 50
        color: "#406080"
        SorvantaTwoStateSlider {
            id: overlay
            x: 20
            y: 19
            width: 200
            isOverlay: true
            max: 2
            value: 1.5
            secondaryValue: 1
        }
    }

    SignalSpy {
        id: modified
        target: slider
        signalName: "valueModifiedByUser"
    }
    SignalSpy {
        id: pressedSpy
        target: slider
        signalName: "pressed"
    }
    SignalSpy {
        id: enteredSpy
        target: slider
        signalName: "entered"
    }

    TestCase {
        name: "SorvantaTwoStateSlider"
        when: windowShown

        readonly property real railY: 6

        function travel(s) { return s.children[0].children[1] }
        function oldMark(s) { return travel(s).children[0] }
        function secondaryMark(s) { return travel(s).children[1] }
        function handle(s) { return travel(s).children[2] }

        // A pixel of the slider as the window shows it.
        function pixel(x, y) {
            return grabImage(host).pixel(slider.x + x, slider.y + y)
        }

        function init() {
            mouseMove(host, host.width - 2, host.height - 1)
            mouseMove(host, host.width - 1, host.height - 1)
            slider.min = 0
            slider.max = 2
            slider.stepSize = 0
            slider.value = 0
            slider.secondaryValue = 0
            slider.isEditable = true
            slider.wheelEnabled = false
            slider.wheelSensitivity = 1
            beneath.wheels = 0
            modified.clear()
            pressedSpy.clear()
            enteredSpy.clear()
        }

        function test_secondary_mark_beside_the_value_only_when_they_differ() {
            slider.value = 1.0
            slider.secondaryValue = 1.0
            verify(!slider.showSecondaryValue)
            verify(!secondaryMark(slider).visible)
            var markX = 6 + 0.5 * 188
            // The grey mark stands above the groove; without it the rail's edge is background.
            var without = pixel(markX, 2)
            slider.value = 1.2
            verify(secondaryMark(slider).visible)
            compare(secondaryMark(slider).x, 0.5 * 188)
            var withMark = pixel(markX, 2)
            verify(withMark.r > without.r + 0.2, "the mark is drawn: " + withMark + " over " + without)
            // The dot at 1.2, in the active green.
            var dotX = 6 + 0.6 * 188
            verify(grabImage(host).green(slider.x + dotX, slider.y + 6) > 150, "value dot at 1.2")
            Screenshots.save(host, "two-state-slider")
        }

        function test_display_ignores_input_and_scroll_still_steps() {
            slider.isEditable = false
            slider.wheelEnabled = true
            slider.value = 1
            mouseMove(slider, 150, railY)
            mouseClick(slider, 150, railY)
            mousePress(slider, 100, railY)
            mouseMove(slider, 160, railY, -1, Qt.LeftButton)
            mouseRelease(slider, 160, railY)
            verify(sendWheel(slider, 100, railY, 20))
            compare(slider.value, 1)
            compare(modified.count, 0)
            compare(pressedSpy.count, 0)
            compare(enteredSpy.count, 0, "no hover either")
            compare(beneath.wheels, 1, "the wheel reaches the item beneath")
            verify(!handle(slider).children[0].visible, "no handle")
            compare(handle(slider).children[1].opacity, 0.3)
            Screenshots.save(host, "two-state-slider-display")
            slider.scroll(10)
            fuzzyCompare(slider.value, 1 + 10 * 2 / 200, 1e-9)
            compare(modified.count, 1)
        }

        function test_wheel_at_max_emits_each_time_and_zero_emits_nothing() {
            slider.wheelEnabled = true
            slider.stepSize = 0.5
            slider.value = 2
            for (var i = 1; i <= 3; ++i) {
                verify(sendWheel(slider, 100, railY, 30))
                compare(slider.value, 2)
                compare(modified.count, i)
            }
            verify(sendWheel(slider, 100, railY, 0))
            compare(modified.count, 3)
            // A stepped turn too small for a step still reports.
            slider.value = 1
            verify(sendWheel(slider, 100, railY, 10))
            compare(slider.value, 1)
            compare(modified.count, 4)
            verify(sendWheel(slider, 100, railY, 40))
            compare(slider.value, 1.5)
            compare(modified.count, 5)
            compare(beneath.wheels, 0)
        }

        function test_old_mark_is_faint_during_a_press_only() {
            slider.value = 0.3
            verify(!oldMark(slider).visible)
            // A press on the handle keeps the value, and the mark stands at it.
            var centre = 6 + 0.15 * 188
            mouseMove(slider, centre, railY)
            mousePress(slider, centre, railY)
            compare(slider.value, 0.3)
            verify(oldMark(slider).visible)
            compare(oldMark(slider).opacity, 0.3)
            fuzzyCompare(oldMark(slider).x, 0.15 * 188, 1e-9)
            mouseMove(slider, centre + 47, railY, -1, Qt.LeftButton)
            // A drag moves by its share of the rail's width.
            fuzzyCompare(slider.value, 0.3 + 47 / 200 * 2, 1e-9)
            fuzzyCompare(oldMark(slider).x, 0.15 * 188, 1e-9, "the mark stays where the press found the value")
            mouseRelease(slider, centre + 47, railY)
            verify(!oldMark(slider).visible)
            compare(modified.count, 1)
            compare(pressedSpy.count, 1)
        }

        function test_overlay_pictures() {
            var images = [overlay.children[0], oldMark(overlay), secondaryMark(overlay),
                          handle(overlay).children[0], handle(overlay).children[1], handle(overlay).children[2]]
            var expected = ["slider-overlay-rail-12", "slider-overlay-value-new", "slider-overlay-value-new",
                            "slider-overlay-handle", "slider-overlay-value-current", "slider-overlay-value-new"]
            for (var i = 0; i < images.length; ++i)
                compare(String(images[i].source), "qrc:/images/" + expected[i] + ".png")
            Screenshots.save(picture, "two-state-slider-overlay")
        }
    }
}
