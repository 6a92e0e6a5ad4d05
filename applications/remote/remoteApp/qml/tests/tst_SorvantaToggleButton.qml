import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The on/off switch: clicks, jitter, drags decided by position, clamping and the knob's looks.
Rectangle {
    id: host
    width: 200
    height: 44
    color: Style.color.background

    SorvantaToggleButton {
        id: toggle
        x: 10
        y: 10
        text: "Preview"
    }

    TestCase {
        name: "SorvantaToggleButton"
        when: windowShown

        function track() { return toggle.children[1] }
        function knob() { return track().children[0].children[0] }
        // The knob's middle in the track's coordinates: 2 pixels of margin and 10 of radius.
        function knobCentre() { return knob().x + 12 }

        function init() {
            toggle.toggled = false
            tryCompare(knob(), "x", 0)
        }

        // Colours as drawn, eight bits a channel: an animated colour ends a hair off the style's.
        function knobColourIs(colour) {
            return tryVerify(function() { return String(knob().color) === String(colour) }, 1000,
                             "knob " + knob().color + ", expected " + colour)
        }

        function settle(on) {
            tryCompare(knob(), "x", on ? 24 : 0)
            compare(toggle.toggled, on)
        }

        function test_geometry() {
            compare(toggle.height, 24)
            compare(track().width, 48)
            compare(track().x, toggle.textItem.width + 10)
            compare(toggle.width, track().x + 48)
            compare(knob().width, 20)
            compare(knob().parent.width - knob().width, 24, "the knob travels 24 pixels")
        }

        function test_click_and_jitter_flip_data() {
            return [
                { tag: "click", jitter: 0 },
                { tag: "1 pixel", jitter: 1 },
                { tag: "4 pixels", jitter: 4 },
                { tag: "4 pixels back", jitter: -4 },
            ]
        }
        function test_click_and_jitter_flip(data) {
            var y = 12
            for (var round = 0; round < 2; ++round) {
                var on = toggle.toggled
                var x = knobCentre()
                mousePress(track(), x, y)
                if (data.jitter !== 0)
                    mouseMove(track(), x + data.jitter, y, -1, Qt.LeftButton)
                mouseRelease(track(), x + data.jitter, y)
                settle(!on)
            }
        }

        function test_drag_decides_by_position_data() {
            // The knob let go at startX + distance, against half the travel (12).
            return [
                { tag: "off, to exactly half", start: false, distance: 12, on: false },
                { tag: "off, past half", start: false, distance: 13, on: true },
                { tag: "off, 5 pixels", start: false, distance: 5, on: false },
                { tag: "on, back to exactly half", start: true, distance: -12, on: false },
                { tag: "on, back short of half", start: true, distance: -11, on: true },
                { tag: "on, 5 pixels further", start: true, distance: 5, on: true },
                { tag: "off, far past the end", start: false, distance: 60, on: true },
                { tag: "on, far before the start", start: true, distance: -60, on: false },
            ]
        }
        function test_drag_decides_by_position(data) {
            toggle.toggled = data.start
            settle(data.start)
            var x = knobCentre()
            mousePress(track(), x, 12)
            var steps = 4
            for (var i = 1; i <= steps; ++i)
                mouseMove(track(), x + data.distance * i / steps, 12, -1, Qt.LeftButton)
            var expected = Math.max(0, Math.min(24, (data.start ? 24 : 0) + data.distance))
            tryCompare(knob(), "x", expected)
            mouseRelease(track(), x + data.distance, 12)
            settle(data.on)
        }

        function test_outside_change_glides_with_the_colour() {
            var between = []
            var record = function() {
                if (knob().x > 2 && knob().x < 22)
                    between.push(knob().x)
            }
            knob().xChanged.connect(record)
            toggle.toggled = true
            verify(knob().x < 24, "no jump")
            settle(true)
            knob().xChanged.disconnect(record)
            // A jump leaves no position in between; a glide leaves one on every frame drawn, and a
            // busy machine may draw only one during the glide.
            verify(between.length > 0, "the knob glides through the middle: " + between)
            knobColourIs(Style.color.active)
            Screenshots.save(toggle, "toggle-on")
            toggle.toggled = false
            settle(false)
            knobColourIs(Style.color.background)
            Screenshots.save(toggle, "toggle-off")
        }

        function test_pressed_while_on_shows_the_base_colour_and_follows_the_drag() {
            toggle.toggled = true
            settle(true)
            mousePress(track(), knobCentre(), 12)
            knobColourIs(Style.color.background)
            mouseMove(track(), 36 - 8, 12, -1, Qt.LeftButton)
            mouseMove(track(), 36 - 16, 12, -1, Qt.LeftButton)
            tryCompare(knob(), "x", 8)
            // The knob in the window: the base colour inside its border, where the on knob was green.
            var image = grabImage(toggle)
            var at = knob().mapToItem(toggle, 10, 10)
            compare(String(image.pixel(at.x, at.y)), String(Style.color.background))
            Screenshots.save(toggle, "toggle-dragged")
            mouseRelease(track(), 36 - 16, 12)
            settle(false)
        }
    }
}
