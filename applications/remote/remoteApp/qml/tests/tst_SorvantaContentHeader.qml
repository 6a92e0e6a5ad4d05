import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The bar above the preview: its title, the mode line's shrink, switch and grow, and the message
// hanging below it.
Rectangle {
    id: host
    width: 400
    height: 110
    color: Style.color.backgroundPreview

    SorvantaContentHeader {
        id: header
    }

    Component {
        id: customLabel
        Item {
            property alias caption: customText.text
            SorvantaText {
                id: customText
                anchors.centerIn: parent
                color: Style.color.warning
            }
        }
    }

    TestCase {
        name: "SorvantaContentHeader"
        when: windowShown

        function line() { return header.children[1] }
        function animator() { return header.children[2] }
        function message() { return header.children[3] }
        function shownLabel() { return animator()._activeLabel }
        function shownProperties() { return animator()._activeLoader.__componentProperties }
        function row(label) { return label.children[1] }

        // The line's colour as drawn, at a point 20 pixels in from its left end.
        function linePixel() {
            return String(grabImage(header).pixel(30, 10))
        }

        // Colours as written: an animated or bound colour is not always the same QColor value.
        function tryColour(item, colour) {
            tryVerify(function() { return String(item.color) === String(colour) }, 2000,
                      "colour " + item.color + ", expected " + colour)
        }

        function init() {
            header.mode = header.modeNone
            tryCompare(line(), "width", 380)
            tryColour(line(), "#00000000")
            header.showMessage("")
            tryCompare(message(), "visible", false)
        }

        function waitForTitle(label) {
            tryVerify(function() { return !animator().__transitionRunning && shownLabel() !== null }, 2000)
        }

        function test_show_label_with_two_texts_hands_only_the_texts() {
            header.showLabel("Camera 1", "Live")
            waitForTitle()
            var keys = Object.keys(shownProperties()).sort()
            compare(keys, ["text1", "text2"])
            var label = shownLabel()
            compare(label.text1, "Camera 1")
            compare(label.text2, "Live")
            compare(String(label.icon), "")
            compare(row(label).children[0].width, 0, "no icon takes no room")
            verify(row(label).children[2].visible, "the separator")
            verify(row(label).children[3].font.bold)
            // Title centred in the bar, over the plate that hides the line behind it.
            var centre = row(label).mapToItem(header, row(label).width / 2, 0).x
            fuzzyCompare(centre, 200, 1)
            header.showLabel("Camera 1", "Playback", "qrc:/images/checkbox.png")
            waitForTitle()
            compare(Object.keys(shownProperties()).sort(), ["icon", "text1", "text2"])
            compare(shownLabel().children[1].children[0].width, 20)
        }

        function test_empty_first_text_hides_the_separator() {
            header.showLabel("", "Preview")
            waitForTitle()
            var label = shownLabel()
            verify(!row(label).children[2].visible)
            // The row leaves out items of no width: the missing icon and the empty first text.
            compare(row(label).width, row(label).children[3].width)
        }

        function test_custom_label_slides_down_and_undefined_takes_the_default() {
            header.showLabelCustom(customLabel, { caption: "Custom" })
            compare(animator()._activeLoader.direction, animator().directions.down)
            // Sliding down: the new label starts above the bar.
            tryVerify(function() { return animator()._activeLoader.y < 0 }, 1000)
            waitForTitle()
            compare(shownLabel().caption, "Custom")
            header.showLabelCustom(undefined, { text1: "Default", text2: "Label" })
            compare(animator()._activeLoader.direction, animator().directions.down)
            waitForTitle()
            compare(shownLabel().text2, "Label")
        }

        function test_messages_with_and_without_duration_and_empty() {
            header.showMessage("Recording to card", 300)
            tryCompare(message(), "visible", true)
            compare(message().y, 20 + 10, "hangs below the bar")
            tryCompare(message(), "visible", false, 2000)
            header.showMessage("Storage full")
            tryCompare(message(), "opacity", 1)
            compare(message().text, "Storage full")
            header.showMessage("")
            tryCompare(message(), "visible", false)
        }

        function test_mode_change_shrinks_switches_and_grows_the_line() {
            header.mode = header.modeActive
            tryColour(line(), Style.color.activeMedium)
            tryCompare(line(), "width", 380)
            compare(linePixel(), String(Style.color.activeMedium))
            var seen = []
            var record = function() { seen.push({ width: line().width, color: String(line().color) }) }
            line().widthChanged.connect(record)
            header.mode = header.modeRemote
            // Between: shrinking in the old colour.
            tryVerify(function() { return line().width < 300 && line().width > 20 }, 1000)
            compare(String(line().color), String(Style.color.activeMedium))
            tryColour(line(), Style.color.remote)
            tryCompare(line(), "width", 380)
            line().widthChanged.disconnect(record)
            compare(linePixel(), String(Style.color.remote))
            var switchedAt = -1
            for (var i = 0; i < seen.length; ++i) {
                if (seen[i].color !== String(Style.color.activeMedium)) {
                    switchedAt = i
                    break
                }
            }
            verify(switchedAt > 0)
            verify(seen[switchedAt].width < 40, "switched near the centre, at width " + seen[switchedAt].width)
            for (i = 0; i < switchedAt; ++i)
                verify(seen[i].width <= 380, "shrinking")
            compare(header.lineWidth, 380)
        }

        function test_screenshots_per_mode() {
            header.showLabel("Camera 1", "Live")
            header.showMessage("Stitching the preview")
            var names = ["none", "active", "attention", "remote"]
            var colours = ["#00000000", Style.color.activeMedium, Style.color.attention, Style.color.remote]
            for (var mode = 0; mode < 4; ++mode) {
                header.mode = mode
                // The colour switches half way, then the line grows back.
                tryColour(line(), colours[mode])
                tryCompare(line(), "width", 380)
                compare(linePixel(), String(Qt.tint(Style.color.immersive, colours[mode])))
                tryCompare(message(), "opacity", 1)
                waitForTitle()
                Screenshots.save(host, "content-header-" + names[mode])
            }
        }
    }
}
