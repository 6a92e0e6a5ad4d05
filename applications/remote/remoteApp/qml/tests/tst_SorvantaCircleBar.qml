import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The circle bar by pixel: the arc at chosen angles of its ring, the start cap, the level ticks,
// the three states and a forced one, the glide, the click and hover, and the two-dot indicator.
Rectangle {
    id: host
    width: 560
    height: 180
    color: "black"

    SorvantaCircleBar {
        id: bar
        x: 10
        y: 10
    }

    CircleBarToggleIndicator {
        id: lone
        x: 10
        y: 150
        selectedColor: "#ff0000"
        unselectedColor: "#20ffffff"
    }

    SignalSpy {
        id: clicks
        target: bar
        signalName: "clicked"
    }

    // The screenshots' gauges, one per state, with both level ticks and their texts.
    Row {
        x: 150
        y: 10
        spacing: 10
        Repeater {
            id: sheet
            model: [
                { value: 0.62, text: "% LEFT", title: "STORAGE" },
                { value: 0.12, text: "% LEFT", title: "STORAGE" },
                { value: 0.03, text: "% LEFT", title: "STORAGE" }
            ]
            SorvantaCircleBar {
                value: modelData.value
                valueTransitionEnabled: false
                valueText: Math.round(modelData.value * 100)
                text: modelData.text
                title: modelData.title
                valueWarningLevel: 0.15
                valueCriticalLevel: 0.05
            }
        }
    }

    TestCase {
        id: testCase
        name: "SorvantaCircleBar"
        when: windowShown

        readonly property real radius: 58.5 // the middle of the ring's line

        // Moves the pointer over the item until the condition holds: a window that appears under
        // the pointer meanwhile takes the hover away.
        function hoverUntil(item, x, y, condition) {
            tryVerify(function() {
                mouseMove(item, x, y)
                return condition()
            }, 2000, "hover")
        }

        function valueText() { return bar.children[2] }
        function mouseArea() { return bar.children[5] }
        function indicator() { return bar.children[6] }
        function ring() { return bar.children[7] }

        function init() {
            bar.valueTransitionEnabled = false
            bar.value = 0
            bar.valueWarningLevel = 0
            bar.valueCriticalLevel = 0
            bar.overrideValueState = bar.valueStateInvalid
            bar.modeToggleEnabled = true
            bar.initialMode = true
            bar.text = ""
            bar.title = ""
            mouseMove(host, host.width - 1, host.height - 1)
            clicks.clear()
        }

        // The pixel of the gauge at the angle (degrees counter-clockwise from 12 o'clock) and
        // radius (from the centre), as [r, g, b].
        function probe(image, degrees, radius) {
            var a = degrees * Math.PI / 180
            var x = Math.floor(60 - radius * Math.sin(a))
            var y = Math.floor(60 - radius * Math.cos(a))
            return [image.red(x, y), image.green(x, y), image.blue(x, y)]
        }

        function rgb(colour) {
            return [Math.round(colour.r * 255), Math.round(colour.g * 255), Math.round(colour.b * 255)]
        }

        function near(actual, expected, what) {
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(actual[i] - expected[i]) <= 4, what + ": " + actual + " against " + expected)
        }

        function dark(actual, what) {
            verify(actual[0] + actual[1] + actual[2] < 12, what + ": " + actual + " is not dark")
        }

        // The dim track on black: a fifth of the white ring.
        function track(actual, what) {
            near(actual, [51, 51, 51], what + " (the track)")
        }

        function colourSettles(item, colour) {
            tryVerify(function() { return Qt.colorEqual(item.color, colour) }, 1000,
                      "colour " + item.color + " against " + colour)
        }

        function test_quarter_lights_the_upper_left_quarter() {
            bar.value = 0.25
            colourSettles(valueText(), Style.color.activeMedium)
            var image = grabImage(bar)
            var lit = rgb(Style.color.activeMedium)
            near(probe(image, 45, radius), lit, "10:30")
            near(probe(image, 85, radius), lit, "just above 9 o'clock")
            near(probe(image, 2, radius), lit, "just left of 12 o'clock")
            track(probe(image, 315, radius), "1:30")
            track(probe(image, 135, radius), "7:30")
            track(probe(image, 100, radius), "just below 9 o'clock")
            dark(probe(image, 45, 40), "inside the ring")
        }

        function test_arc_grows_counter_clockwise_data() {
            return [
                { tag: "0.5 reaches 6 o'clock", value: 0.5, lit: [30, 170], unlit: [190, 330] },
                { tag: "0.75 reaches 3 o'clock", value: 0.75, lit: [100, 260], unlit: [280, 350] },
                { tag: "1 is the whole ring", value: 1, lit: [10, 100, 190, 280, 350], unlit: [] },
                { tag: "1.5 is clamped to the whole ring", value: 1.5, lit: [10, 100, 190, 280, 350], unlit: [] }
            ]
        }

        function test_arc_grows_counter_clockwise(data) {
            bar.value = data.value
            colourSettles(valueText(), Style.color.activeMedium)
            var image = grabImage(bar)
            for (var i = 0; i < data.lit.length; ++i)
                near(probe(image, data.lit[i], radius), rgb(Style.color.activeMedium), data.lit[i] + " degrees")
            for (i = 0; i < data.unlit.length; ++i)
                track(probe(image, data.unlit[i], radius), data.unlit[i] + " degrees")
        }

        // Above the centre and within 0.012 of the width right of the centre line, the ring is lit
        // whenever the arc shows: pixel column 60 (0.504) is in the strip, 62 (0.521) is not.
        function test_start_cap_right_of_12_is_lit_whenever_the_arc_shows() {
            var values = [0.01, 0.25, 0.6]
            for (var i = 0; i < values.length; ++i) {
                bar.value = values[i]
                colourSettles(valueText(), Style.color.activeMedium)
                var image = grabImage(bar)
                var what = "value " + values[i]
                near([image.red(60, 1), image.green(60, 1), image.blue(60, 1)], rgb(Style.color.activeMedium),
                     what + ": the cap")
                near([image.red(59, 1), image.green(59, 1), image.blue(59, 1)], rgb(Style.color.activeMedium),
                     what + ": left of 12")
                track([image.red(62, 1), image.green(62, 1), image.blue(62, 1)], what + ": right of the cap")
            }
        }

        function test_zero_draws_no_arc_yet_the_text_is_critical() {
            bar.value = 0.5
            colourSettles(valueText(), Style.color.activeMedium)
            bar.value = 0
            verify(!ring().visible)
            colourSettles(valueText(), Style.color.attention)
            compare(bar.valueState, bar.valueStateCritical)
            var image = grabImage(bar)
            track([image.red(60, 1), image.green(60, 1), image.blue(60, 1)], "no cap")
            track(probe(image, 45, radius), "10:30")
        }

        function test_negative_value_hides_the_arc() {
            bar.value = -0.3
            verify(!ring().visible)
            compare(ring().sliderValue, 0)
            var image = grabImage(bar)
            track([image.red(60, 1), image.green(60, 1), image.blue(60, 1)], "no cap")
            track(probe(image, 180, radius), "6 o'clock")
        }

        function test_value_glides_and_the_default_text_arrives_at_the_value() {
            bar.valueTransitionEnabled = true
            var before = Date.now()
            bar.value = 1.5
            // The state follows at once; the arc and the default text glide.
            compare(bar.valueState, bar.valueStateOk)
            verify(ring().sliderValue < 0.2, "the arc starts from where it was: " + ring().sliderValue)
            tryCompare(valueText(), "text", "1.5", 5000)
            var took = Date.now() - before
            verify(took >= 1000, "1.5 at 0.7 per second takes about two seconds, not " + took + " ms")
            compare(ring().sliderValue, 1)
        }

        function test_without_transition_the_arc_jumps() {
            bar.value = 0.5
            compare(ring().sliderValue, 0.5)
            compare(valueText().text, "0.5")
            bar.value = 0.1
            compare(ring().sliderValue, 0.1)
        }

        function test_level_ticks_stand_at_their_angles() {
            var image = grabImage(bar)
            for (var degrees = 10; degrees < 360; degrees += 10)
                dark(probe(image, degrees, 55), "no tick at " + degrees + " without levels")
            bar.valueWarningLevel = 0.15
            bar.valueCriticalLevel = 0.05
            image = grabImage(bar)
            var ticks = { 54: "warning", 18: "critical" }
            for (var at in ticks)
                verify(image.red(Math.floor(60 - 55 * Math.sin(at * Math.PI / 180)),
                                 Math.floor(60 - 55 * Math.cos(at * Math.PI / 180))) > 25,
                       "the " + ticks[at] + " tick at " + at + " degrees")
            dark(probe(image, 36, 55), "between the ticks")
            dark(probe(image, 72, 55), "beyond the warning tick")
            dark(probe(image, 342, 55), "clockwise of 12")
        }

        function test_levels_set_the_state_data() {
            return [
                { tag: "0.1500001 is ok", value: 0.1500001, state: 0, colour: Style.color.activeMedium },
                { tag: "0.15 is warning", value: 0.15, state: 1, colour: Style.color.warning },
                { tag: "0.06 is warning", value: 0.06, state: 1, colour: Style.color.warning },
                { tag: "0.05 is critical", value: 0.05, state: 2, colour: Style.color.attention },
                { tag: "0.9 is ok", value: 0.9, state: 0, colour: Style.color.activeMedium }
            ]
        }

        function test_levels_set_the_state(data) {
            bar.valueWarningLevel = 0.15
            bar.valueCriticalLevel = 0.05
            bar.value = data.value
            compare(bar.valueState, data.state)
            colourSettles(valueText(), data.colour)
            tryVerify(function() { return Qt.colorEqual(indicator().selectedColor, data.colour) }, 1000)
            // The selected dot and the arc take the state's colour too.
            tryVerify(function() { return Qt.colorEqual(indicator().selectedIndex0Color, data.colour) }, 1000)
            var image = grabImage(bar)
            near(probe(image, 3, radius), rgb(data.colour), "the arc")
        }

        function test_forced_state() {
            bar.value = 0
            colourSettles(valueText(), Style.color.attention)
            bar.overrideValueState = 0
            compare(bar.valueState, 0)
            colourSettles(valueText(), Style.color.activeMedium)
            bar.overrideValueState = 7
            compare(bar.valueState, 7)
            colourSettles(valueText(), Style.color.attention)
            bar.value = 0.5
            bar.overrideValueState = 1
            colourSettles(valueText(), Style.color.warning)
            bar.overrideValueState = -1
            compare(bar.valueState, bar.valueStateOk)
            colourSettles(valueText(), Style.color.activeMedium)
        }

        function test_colour_changes_over_200_ms() {
            bar.value = 0.5
            colourSettles(valueText(), Style.color.activeMedium)
            var before = Date.now()
            bar.value = 0
            verify(!Qt.colorEqual(valueText().color, Style.color.attention), "not at once")
            colourSettles(valueText(), Style.color.attention)
            verify(Date.now() - before >= 100, "the colour animates")
        }

        function test_hover_shows_the_indicator_and_a_click_only_signals() {
            compare(indicator().opacity, 0)
            hoverUntil(bar, 60, 60, function() { return indicator().opacity === 1 })
            mouseClick(bar, 60, 60)
            compare(clicks.count, 1)
            compare(bar.initialMode, true, "the gauge never changes its mode itself")
            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(indicator(), "opacity", 0, 1000)
        }

        function test_mode_toggle_disabled_ignores_hover_and_click() {
            bar.modeToggleEnabled = false
            mouseMove(bar, 60, 60)
            mouseClick(bar, 60, 60)
            compare(clicks.count, 0)
            verify(!mouseArea().containsMouse)
            wait(0)
            compare(indicator().opacity, 0)
        }

        function test_indicator_dots_follow_the_mode() {
            var selected = Style.color.activeMedium
            bar.value = 0.5
            tryVerify(function() { return Qt.colorEqual(indicator().selectedColor, selected) }, 1000)
            tryVerify(function() { return Qt.colorEqual(indicator().selectedIndex0Color, selected) })
            verify(Qt.colorEqual(indicator().selectedIndex1Color, "#20ffffff"))
            bar.initialMode = false
            tryVerify(function() { return Qt.colorEqual(indicator().selectedIndex1Color, selected) }, 2000)
            verify(Qt.colorEqual(indicator().selectedIndex0Color, "#20ffffff"))
        }

        // Both dots dim, wait and then light the selected one; a second change during that
        // restarts the whole transition from the current colours.
        function test_second_mode_change_restarts_the_transition() {
            var unselected = "#20ffffff"
            lone.initialMode = true
            tryVerify(function() { return Qt.colorEqual(lone.selectedIndex0Color, "#ff0000") }, 1000)
            // The second change comes in the pause itself, from the colour change that begins it: the
            // pause lasts 100 ms, which a poll on a busy machine can miss.
            var second = 0
            var changeInThePause = function() {
                if (second === 0 && Qt.colorEqual(lone.selectedIndex0Color, unselected)
                        && Qt.colorEqual(lone.selectedIndex1Color, unselected)) {
                    second = Date.now()
                    lone.initialMode = true
                }
            }
            lone.selectedIndex0ColorChanged.connect(changeInThePause)
            lone.initialMode = false
            tryVerify(function() { return second !== 0 }, 1000, "the pause: both dots dim")
            lone.selectedIndex0ColorChanged.disconnect(changeInThePause)
            var samples = []
            tryVerify(function() {
                // As texts: a colour read from a property keeps reading the property.
                samples.push({ at: Date.now() - second, dot0: "" + lone.selectedIndex0Color,
                               dot1: "" + lone.selectedIndex1Color })
                return Qt.colorEqual(lone.selectedIndex0Color, "#ff0000")
            }, 2000)
            var lasted = Date.now() - second
            verify(lasted >= 350, "the restarted transition dims, waits and lights: " + lasted + " ms")
            for (var i = 0; i < samples.length; ++i) {
                if (samples[i].at < 200) {
                    verify(Qt.colorEqual(samples[i].dot0, unselected), "dot 0 still dim at " + samples[i].at + " ms")
                    verify(Qt.colorEqual(samples[i].dot1, unselected), "dot 1 never lit again: " + samples[i].at + " ms")
                }
            }
            compare(lone.width, 12)
            compare(lone.height, 4)
        }

        function test_texts_and_size() {
            compare(bar.width, 120)
            compare(bar.height, 120)
            bar.text = "% LEFT"
            bar.title = ""
            verify(!bar.children[4].visible, "no title while empty")
            bar.title = "BATTERY"
            verify(bar.children[4].visible)
            compare(bar.children[3].y + bar.children[3].height / 2, 60 + 28.8)
            compare(bar.children[4].y + bar.children[4].height / 2, 60 - 26.4)
            compare(valueText().font.pixelSize, 42)
        }

        function test_screenshots() {
            var names = ["circle-bar-ok", "circle-bar-warning", "circle-bar-critical"]
            for (var i = 0; i < 3; ++i) {
                var gauge = sheet.itemAt(i)
                hoverUntil(gauge, 60, 60, function() { return gauge.children[6].opacity === 1 })
                verify(Screenshots.save(gauge, names[i]).length > 0)
            }
        }
    }
}
