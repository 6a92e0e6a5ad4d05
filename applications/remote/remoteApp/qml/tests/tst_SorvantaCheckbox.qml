import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The panel check box: ticking, the label wrapping within the given width, the clickable area and
// the looks.
Rectangle {
    id: host
    width: 200
    height: 200
    color: Style.color.background

    Column {
        id: column
        x: 10
        y: 10
        width: 180
        spacing: 8

        SorvantaCheckbox {
            id: box
            text: "Short"
        }
        SorvantaCheckbox {
            id: wrapped
            text: "A label much longer than the width this check box is given, so it wraps"
            toggled: true
        }
        SorvantaCheckbox {
            id: disabledBox
            text: "Disabled"
            enabled: false
        }
    }

    SignalSpy {
        id: clicks
        target: box
        signalName: "clicked"
    }

    TestCase {
        name: "SorvantaCheckbox"
        when: windowShown

        function icon(item) { return item.children[0].children[0] }
        function label(item) { return item.children[0].children[1] }

        // A pixel of an item as the window shows it: grabImage crops nested items wrongly.
        function pixel(item, x, y) {
            var at = item.mapToItem(host, x, y)
            return grabImage(host).pixel(at.x, at.y)
        }

        function init() {
            clicks.clear()
            box.toggled = false
            box.manualToggle = false
            box.textColor = ""
            box.enabled = true
            tryCompare(box, "opacity", 1)
        }

        function test_click_flips_and_signals_and_manual_toggle_only_signals() {
            var toggledAtClick = []
            box.clicked.connect(function() { toggledAtClick.push(box.toggled) })
            mouseClick(box, 10, 10)
            verify(box.toggled)
            compare(String(icon(box).source), "qrc:/images/checkbox-selected.png")
            mouseClick(label(box), 5, 5)
            verify(!box.toggled, "a click on the label flips too")
            compare(toggledAtClick, [true, false])
            box.manualToggle = true
            mouseClick(box, 10, 10)
            compare(clicks.count, 3)
            verify(!box.toggled, "with manualToggle the user decides")
            box.toggled = true
            compare(String(icon(box).source), "qrc:/images/checkbox-selected.png")
        }

        function test_ticked_box_is_drawn_in_the_active_colour() {
            var plain = pixel(box, 4, 15)
            box.toggled = true
            var ticked = pixel(box, 4, 15)
            verify(Qt.colorEqual(ticked, "#7aaf26"), "ticked fill " + ticked)
            verify(plain.r < Style.color.background.r && plain.r === plain.g, "empty box " + plain)
        }

        function test_click_right_of_a_short_label_does_nothing() {
            verify(label(box).width < 60)
            mouseClick(box, 150, 10)
            compare(clicks.count, 0)
            verify(!box.toggled)
        }

        function test_long_label_wraps_and_the_height_follows() {
            var text = label(wrapped)
            compare(text.width, 180 - 20 - 20)
            verify(text.lineCount >= 2, "wrapped onto " + text.lineCount + " lines")
            compare(wrapped.height, text.paintedHeight)
            verify(wrapped.height > 20)
            compare(box.height, 20, "a one-line label is lower than the box")
            Screenshots.save(column, "checkboxes")
        }

        // Label pixels drawn in a strong red.
        function redPixels(item) {
            var image = grabImage(host)
            var at = item.mapToItem(host, 0, 0)
            var count = 0
            for (var x = 0; x < item.width; ++x)
                for (var y = 0; y < item.height; ++y)
                    if (image.red(at.x + x, at.y + y) - image.green(at.x + x, at.y + y) > 100)
                        ++count
            return count
        }

        function test_text_colour_set_and_cleared() {
            box.textColor = "red"
            verify(Qt.colorEqual(label(box).color, "red"))
            verify(redPixels(label(box)) > 10, "the glyphs are red")
            box.textColor = ""
            // Text keeps eight bits a channel, the style holds more: compare as written.
            compare(String(label(box).color), String(Style.color.foregroundT))
            compare(redPixels(label(box)), 0)
        }

        function test_pressed_dims_only_the_box() {
            mousePress(box, 10, 10)
            compare(icon(box).opacity, Style.color.pressed)
            compare(box.opacity, 1)
            mouseRelease(box, 10, 10)
            compare(icon(box).opacity, 1)
        }

        function test_disabled_dims_and_ignores_clicks() {
            box.enabled = false
            compare(box.state, "disabled")
            tryCompare(box, "opacity", Style.color.disabled)
            mouseClick(box, 10, 10)
            compare(clicks.count, 0)
            verify(!box.toggled)
            compare(disabledBox.opacity, Style.color.disabled)
        }
    }
}
