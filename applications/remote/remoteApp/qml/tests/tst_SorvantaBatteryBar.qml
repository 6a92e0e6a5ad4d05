import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The battery gauge: minutes and percent with the switch between them, the colours of its levels
// and the error face.
Rectangle {
    id: host
    width: 560
    height: 140
    color: "black"

    SorvantaBatteryBar {
        id: battery
        x: 10
        y: 10
        valueTransitionEnabled: false
    }

    SignalSpy {
        id: clicks
        target: battery
        signalName: "clicked"
    }

    // The screenshots' faces: minutes, percent and the error.
    Row {
        x: 150
        y: 10
        spacing: 10
        Repeater {
            id: faces
            model: [
                { value: 0.62, timeMode: true, error: false },
                { value: 0.12, timeMode: false, error: false },
                { value: 0.4, timeMode: true, error: true }
            ]
            SorvantaBatteryBar {
                valueTransitionEnabled: false
                value: modelData.value
                timeMode: modelData.timeMode
                showError: modelData.error
            }
        }
    }

    TestCase {
        name: "SorvantaBatteryBar"
        when: windowShown

        function indicator() { return battery.children[6] }

        // Moves the pointer over the item until the condition holds: a window that appears under
        // the pointer meanwhile takes the hover away.
        function hoverUntil(item, x, y, condition) {
            tryVerify(function() {
                mouseMove(item, x, y)
                return condition()
            }, 2000, "hover")
        }

        function init() {
            battery.showError = false
            battery.timeMode = true
            battery.fullTime = 85
            battery.value = 0.4
            battery.valueTextItem.opacity = 1
            battery.textTextItem.opacity = 0.3
            mouseMove(host, host.width - 1, host.height - 1)
            clicks.clear()
        }

        function colourSettles(colour) {
            tryVerify(function() { return Qt.colorEqual(battery.valueTextItem.color, colour) }, 1000,
                      battery.valueTextItem.color + " against " + colour)
        }

        // Waits until a switch to the display has run to its end: the texts back at their normal
        // opacity.
        function switchEnds(timeMode) {
            tryCompare(battery, "timeMode", timeMode, 1000)
            tryCompare(battery.valueTextItem, "opacity", 1, 2000)
            tryCompare(battery.textTextItem, "opacity", 0.3, 2000)
        }

        function test_minutes_then_percent_after_a_click() {
            compare(battery.availableTime, 34)
            compare(battery.valueTextItem.text, "34")
            compare(battery.textTextItem.text, "MINS LEFT")
            compare(battery.title, "BATTERY")
            mouseClick(battery, 60, 60)
            compare(clicks.count, 1)
            compare(battery.initialMode, false, "the indicator moves at once")
            compare(battery.timeMode, true, "the texts change only while faded out")
            tryCompare(battery.valueTextItem, "opacity", 0, 1000)
            compare(battery.valueTextItem.text, "34")
            tryCompare(battery, "timeMode", false, 1000)
            compare(battery.valueTextItem.text, "40")
            compare(battery.textTextItem.text, "% LEFT")
            switchEnds(false)
            compare(battery.initialMode, false)
        }

        function test_minutes_are_whole_and_follow_the_full_time() {
            battery.value = 0.55
            compare(battery.availableTime, 46, "0.55 of 85 minutes, cut to whole minutes")
            battery.fullTime = 120
            compare(battery.valueTextItem.text, "66")
        }

        function test_level_colours_data() {
            return [
                { tag: "0.16 ok", value: 0.16, colour: Style.color.activeMedium },
                { tag: "0.15 warning", value: 0.15, colour: Style.color.warning },
                { tag: "0.06 warning", value: 0.06, colour: Style.color.warning },
                { tag: "0.05 critical", value: 0.05, colour: Style.color.attention }
            ]
        }

        function test_level_colours(data) {
            battery.value = data.value
            colourSettles(data.colour)
        }

        function test_error_face_ignores_clicks_and_hover() {
            battery.value = 0.9
            battery.showError = true
            compare(battery.title, "NO BATTERY")
            compare(battery.valueTextItem.text, "-")
            compare(battery.textTextItem.text, "")
            colourSettles(Style.color.attention)
            mouseMove(battery, 60, 60)
            mouseClick(battery, 60, 60)
            compare(clicks.count, 0)
            compare(battery.timeMode, true)
            compare(indicator().opacity, 0)
            // The arc still shows the charge, in the critical colour.
            var image = grabImage(battery)
            var x = Math.floor(60 - 58.5 * Math.sin(Math.PI / 2)), y = 60
            compare(image.red(x, y), 0xC5)
        }

        function test_error_clears_back_to_the_display_before() {
            mouseClick(battery, 60, 60)
            switchEnds(false)
            battery.showError = true
            compare(battery.textTextItem.text, "")
            battery.showError = false
            compare(battery.textTextItem.text, "% LEFT")
            compare(battery.valueTextItem.text, "40")
        }

        function test_second_click_before_the_change_switches_once() {
            mouseClick(battery, 60, 60)
            mouseClick(battery, 60, 60)
            compare(clicks.count, 2)
            compare(battery.timeMode, true)
            switchEnds(false)
            compare(battery.textTextItem.text, "% LEFT")
        }

        function test_second_click_after_the_change_switches_back() {
            mouseClick(battery, 60, 60)
            tryCompare(battery, "timeMode", false, 1000)
            mouseClick(battery, 60, 60)
            switchEnds(true)
            compare(battery.textTextItem.text, "MINS LEFT")
            compare(battery.initialMode, true)
        }

        function test_screenshots() {
            var names = ["battery-minutes", "battery-percent", "battery-error"]
            for (var i = 0; i < 3; ++i) {
                var gauge = faces.itemAt(i)
                if (i < 2)
                    hoverUntil(gauge, 60, 60, function() { return gauge.children[6].opacity === 1 })
                else
                    mouseMove(gauge, 60, 60)
                verify(Screenshots.save(gauge, names[i]).length > 0)
            }
        }
    }
}
