import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The temperature gauge: both units, the limits, the clockwise arc by pixel, the missing reading,
// the unit switch and two gauges that keep one unit.
Rectangle {
    id: host
    width: 640
    height: 360
    color: "black"

    SorvantaTemperatureBar {
        id: gauge
        x: 10
        y: 10
        label: "Processor"
    }

    SorvantaTemperatureBar {
        id: shell
        x: 10
        y: 130
        label: "Shell"
        temperatureHigh: 41
        temperatureCritical: 43
        temperatureMax: 45
        temperature: 38
        onSwitchFahrenheitMode: processor.triggerFahrenheitModeSwitch(shell.fahrenheitMode)
    }
    SorvantaTemperatureBar {
        id: processor
        x: 110
        y: 130
        label: "Processor"
        temperature: 55
        onSwitchFahrenheitMode: shell.triggerFahrenheitModeSwitch(processor.fahrenheitMode)
    }

    // The screenshots: normal, high, critical and no reading, in both units.
    Grid {
        id: sheet
        x: 220
        y: 10
        columns: 4
        spacing: 8
        Repeater {
            model: 8
            SorvantaTemperatureBar {
                label: ["Normal", "High", "Critical", "No reading"][index % 4]
                temperature: [45, 75, 95, CaptureDevice.InvalidTemperature][index % 4]
                fahrenheitMode: index >= 4
            }
        }
    }

    // The readings wider than two digits.
    Grid {
        id: longReadings
        x: 220
        y: 240
        columns: 4
        spacing: 8
        Repeater {
            model: 4
            SorvantaTemperatureBar {
                label: ["Minus forty", "Hundred", "Minus forty", "Minus hundred"][index]
                temperature: [-40, 100, -40, -100][index]
                fahrenheitMode: index >= 2
            }
        }
    }

    SignalSpy {
        id: switches
        target: gauge
        signalName: "switchFahrenheitMode"
    }

    // What the gauge showed when it emitted.
    property var modeAtSignal: []
    Connections {
        target: gauge
        function onSwitchFahrenheitMode() {
            host.modeAtSignal.push(gauge.fahrenheitMode)
        }
    }

    // The number's opacity when the unit changed.
    property real opacityAtModeChange: -1
    Connections {
        target: gauge
        function onFahrenheitModeChanged() {
            host.opacityAtModeChange = gauge.children[1].children[2].opacity
        }
    }

    // Measures the ink of the gauge's texts.
    FontMetrics {
        id: inkProbe
    }

    TestCase {
        name: "SorvantaTemperatureBar"
        when: windowShown

        readonly property real radius: 43 // the middle of the small ring's line

        // Moves the pointer over the item until the condition holds: a window that appears under
        // the pointer meanwhile takes the hover away.
        function hoverUntil(item, x, y, condition) {
            tryVerify(function() {
                mouseMove(item, x, y)
                return condition()
            }, 2000, "hover")
        }

        function area() { return gauge.children[1] }
        function number() { return area().children[2] }
        function unit() { return number().children[0] }
        function ring() { return area().children[5] }

        function init() {
            gauge.temperature = 40
            gauge.fahrenheitMode = false
            gauge.temperatureHigh = 70
            gauge.temperatureCritical = 90
            gauge.temperatureMax = 100
            number().opacity = 1
            host.modeAtSignal = []
            switches.clear()
        }

        // The gauge area's pixel at the angle (degrees clockwise from 12 o'clock) and radius.
        function at(image, degrees, r) {
            var a = degrees * Math.PI / 180
            return pixel(image, Math.floor(46 + r * Math.sin(a)), Math.floor(46 - r * Math.cos(a)))
        }

        // (x, y) of the gauge area, in a grab of the whole gauge.
        function pixel(image, x, y) {
            y += area().y
            return [image.red(x, y), image.green(x, y), image.blue(x, y)]
        }

        // The whole gauge: a grab of an item inside a positioner comes out shifted.
        function grab() {
            compare(gauge.width, area().width)
            return grabImage(gauge)
        }

        function rgb(colour) {
            return [Math.round(colour.r * 255), Math.round(colour.g * 255), Math.round(colour.b * 255)]
        }

        function near(actual, expected, what) {
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(actual[i] - expected[i]) <= 4, what + ": " + actual + " against " + expected)
        }

        function track(actual, what) {
            near(actual, [51, 51, 51], what + " (the track)")
        }

        function colourSettles(item, colour) {
            tryVerify(function() { return Qt.colorEqual(item.color, colour) }, 1000,
                      item.color + " against " + colour)
        }

        function test_units_data() {
            return [
                { tag: "40", t: 40, c: "40", f: "104" },
                { tag: "-40", t: -40, c: "-40", f: "-40" },
                { tag: "0", t: 0, c: "0", f: "32" },
                { tag: "41 takes the int conversion", t: 41, c: "41", f: "105" },
                { tag: "100", t: 100, c: "100", f: "212" }
            ]
        }

        function test_units(data) {
            gauge.temperature = data.t
            compare(number().text, data.c)
            compare(unit().text, "°C")
            verify(unit().visible)
            gauge.fahrenheitMode = true
            compare(number().text, data.f)
            compare(unit().text, "°F")
            compare(gauge._temperatureFahrenheit, Number(data.f))
        }

        function test_limits_data() {
            return [
                { tag: "69 normal", t: 69, state: 0, colour: Style.color.activeMedium },
                { tag: "70 high", t: 70, state: 1, colour: Style.color.warning },
                { tag: "89 high", t: 89, state: 1, colour: Style.color.warning },
                { tag: "90 critical", t: 90, state: 2, colour: Style.color.attention }
            ]
        }

        function test_limits(data) {
            gauge.temperature = data.t
            compare(gauge.temperatureState, data.state)
            colourSettles(number(), data.colour)
            colourSettles(unit(), data.colour)
            tryVerify(function() { return Qt.colorEqual(area().children[4].selectedColor, data.colour) }, 1000)
        }

        // A tenth of the ring (36 degrees) and 0.04 radians (2.3 degrees) beyond, for 5 as for any
        // reading below a tenth; the strip just right of 12 stays dark.
        function test_low_readings_light_a_tenth_data() {
            return [ { tag: "5", t: 5 }, { tag: "0", t: 0 }, { tag: "-12", t: -12 } ]
        }

        function test_low_readings_light_a_tenth(data) {
            gauge.temperature = data.t
            colourSettles(number(), Style.color.activeMedium)
            var image = grab()
            var lit = rgb(Style.color.activeMedium)
            near(at(image, 10, radius), lit, "10 degrees")
            near(at(image, 33, radius), lit, "33 degrees")
            near(pixel(image, 49, 3), lit, "right of the gap")
            track(at(image, 43, radius), "43 degrees")
            track(at(image, 180, radius), "6 o'clock")
            track(at(image, 300, radius), "10 o'clock")
            track(pixel(image, 46, 3), "the gap right of 12")
            track(pixel(image, 47, 3), "the gap right of 12")
            track(pixel(image, 44, 3), "left of 12")
        }

        function test_half_reaches_6_o_clock() {
            gauge.temperature = 50
            colourSettles(number(), Style.color.activeMedium)
            var image = grab()
            near(at(image, 90, radius), rgb(Style.color.activeMedium), "3 o'clock")
            near(at(image, 178, radius), rgb(Style.color.activeMedium), "6 o'clock")
            track(at(image, 190, radius), "past 6 o'clock")
        }

        // The strip right of 12 lights only within 0.04 radians of a full turn: 99 of 100 leaves
        // the gap; a full ring (150, clamped) lights the strip too as far as 0.04 radians reach,
        // which at the ring's radius is all but its outermost sliver.
        function test_near_and_beyond_the_maximum_data() {
            return [
                { tag: "99 leaves the gap", t: 99, gapLit: false },
                { tag: "150 fills the ring", t: 150, gapLit: true }
            ]
        }

        function test_near_and_beyond_the_maximum(data) {
            gauge.temperature = data.t
            colourSettles(number(), Style.color.attention)
            var image = grab()
            var lit = rgb(Style.color.attention)
            for (var degrees = 15; degrees < 360; degrees += 30)
                near(at(image, degrees, radius), lit, degrees + " degrees")
            near(pixel(image, 44, 3), lit, "left of 12")
            near(pixel(image, 49, 3), lit, "right of the strip")
            for (var x = 46; x <= 47; ++x) {
                if (data.gapLit)
                    near(pixel(image, x, 3), lit, "the strip at " + x)
                else
                    track(pixel(image, x, 3), "the gap at " + x)
            }
        }

        function test_missing_reading_shows_a_dash_and_no_arc_data() {
            return [ { tag: "celsius", fahrenheit: false }, { tag: "fahrenheit", fahrenheit: true } ]
        }

        function test_missing_reading_shows_a_dash_and_no_arc(data) {
            gauge.fahrenheitMode = data.fahrenheit
            gauge.temperature = CaptureDevice.InvalidTemperature
            compare(number().text, "-")
            verify(!unit().visible)
            verify(Math.abs(number().x + number().width / 2 - 46) <= 0.5, "the dash stands centred")
            colourSettles(number(), Style.color.attention)
            compare(ring().sliderValue, 0)
            tryVerify(function() { return Qt.colorEqual(ring().barColor, Style.color.attention) }, 1000)
            // Every pixel of the ring is grey: the dim track, no tinted fragment.
            var image = grab()
            var tinted = 0
            for (var degrees = 0; degrees < 360; degrees += 2) {
                var p = at(image, degrees, radius)
                if (Math.abs(p[0] - p[1]) > 6)
                    ++tinted
            }
            compare(tinted, 0)
            for (var x = 40; x < 52; ++x)
                verify(Math.abs(pixel(image, x, 3)[0] - pixel(image, x, 3)[1]) <= 6, "no lit fragment at 12: " + x)
        }

        function test_a_reading_again_after_none() {
            gauge.temperature = CaptureDevice.InvalidTemperature
            gauge.temperature = 40
            compare(number().text, "40")
            verify(unit().visible)
            verify(Math.abs(number().x + number().width / 2 - (46 - 6)) <= 0.5, "6 pixels left of the centre")
            colourSettles(number(), Style.color.activeMedium)
        }

        // Number and unit side by side inside the ring for every kind of reading: the ordinary
        // two digits keep their sizes and place, longer ones shrink and move just enough. The
        // glyphs' ink is measured, so a unit that crosses the ring or a digit fails.
        function test_number_and_unit_fit_inside_the_ring_data() {
            return [
                { tag: "45 celsius, the ordinary look", t: 45, f: false, ordinary: true },
                { tag: "99 celsius", t: 99, f: false, ordinary: true },
                { tag: "-9 celsius", t: -9, f: false, ordinary: true },
                { tag: "-40 celsius", t: -40, f: false },
                { tag: "100 celsius", t: 100, f: false },
                { tag: "-100 celsius", t: -100, f: false },
                { tag: "113 fahrenheit", t: 45, f: true },
                { tag: "167 fahrenheit", t: 75, f: true },
                { tag: "203 fahrenheit", t: 95, f: true },
                { tag: "-40 fahrenheit", t: -40, f: true },
                { tag: "302 fahrenheit", t: 150, f: true },
                { tag: "-148 fahrenheit", t: -100, f: true },
                { tag: "no reading", t: CaptureDevice.InvalidTemperature, f: true, dash: true }
            ]
        }

        function test_number_and_unit_fit_inside_the_ring(data) {
            gauge.temperatureMax = 1000 // a tenth of the ring lit: its right and left sides stay track
            gauge.fahrenheitMode = data.f
            gauge.temperature = data.t
            tryVerify(function() { return Qt.colorEqual(ring().barColor, number().color) }, 1000)
            inkProbe.font = number().font
            var n = inkProbe.tightBoundingRect(number().text)
            var numberInk = Qt.rect(number().x + n.x, number().y + inkProbe.ascent + n.y, n.width, n.height)
            var inks = [numberInk]
            if (!data.dash) {
                inkProbe.font = unit().font
                var u = inkProbe.tightBoundingRect(unit().text)
                var unitInk = Qt.rect(number().x + unit().x + u.x, number().y + unit().y + inkProbe.ascent + u.y,
                                      u.width, u.height)
                verify(unitInk.x >= numberInk.x + numberInk.width + 1,
                       "a gap between number and unit: " + numberInk + " and " + unitInk)
                inks.push(unitInk)
            }
            // The ring's line lies between the radii 42 and 44 around (46, 46).
            for (var i = 0; i < inks.length; ++i) {
                var r = inks[i]
                var corners = [[r.x, r.y], [r.x + r.width, r.y], [r.x, r.y + r.height],
                               [r.x + r.width, r.y + r.height]]
                for (var c = 0; c < 4; ++c) {
                    var d = Math.sqrt(Math.pow(corners[c][0] - 46, 2) + Math.pow(corners[c][1] - 46, 2))
                    verify(d <= 41, "inside the ring: " + corners[c] + " of " + r + " lies " + d + " out")
                }
            }
            if (data.ordinary) {
                compare(number().font.pixelSize, 36)
                compare(unit().font.pixelSize, 18)
                compare(unit().y, 8)
                verify(Math.abs(number().x + number().width / 2 - 40) <= 0.5, "6 pixels left of the centre")
            } else if (!data.dash) {
                verify(number().font.pixelSize >= 27, "still large: " + number().font.pixelSize)
            }
            // No text colour on the ring's unlit sides, where a long reading would cross it.
            var image = grab()
            for (var degrees = 60; degrees <= 300; degrees += 2) {
                if (degrees > 130 && degrees < 230)
                    continue
                for (var radius = 42; radius <= 44; ++radius) {
                    var p = at(image, degrees, radius + 0.5)
                    verify(Math.abs(p[0] - p[1]) <= 6 && Math.abs(p[1] - p[2]) <= 6,
                           "the track untouched at " + degrees + " degrees, radius " + radius + ": " + p)
                }
            }
        }

        function test_click_emits_before_the_unit_switch() {
            mouseClick(area(), 46, 46)
            compare(switches.count, 1)
            compare(host.modeAtSignal, [false], "a handler still reads the old unit")
            compare(gauge.fahrenheitMode, false)
            compare(area().children[4].initialMode, false, "the indicator moves at once")
            tryCompare(gauge, "fahrenheitMode", true, 1000)
            compare(host.opacityAtModeChange, 0, "the unit changes while the number is faded out")
            compare(unit().text, "°F")
            tryCompare(number(), "opacity", 1, 1000)
            compare(area().children[4].initialMode, false)
        }

        function test_trigger_from_fahrenheit_starts_from_celsius() {
            gauge.fahrenheitMode = true
            compare(unit().text, "°F")
            gauge.triggerFahrenheitModeSwitch(false)
            compare(gauge.fahrenheitMode, false)
            compare(unit().text, "°C")
            tryCompare(gauge, "fahrenheitMode", true, 1000)
            tryCompare(number(), "opacity", 1, 1000)
            compare(unit().text, "°F")
            compare(switches.count, 0, "only a click emits")
        }

        function test_two_wired_gauges_end_in_one_unit() {
            shell.fahrenheitMode = false
            processor.fahrenheitMode = true
            mouseClick(shell.children[1], 46, 46)
            tryCompare(shell, "fahrenheitMode", true, 1000)
            tryCompare(processor, "fahrenheitMode", true, 1000)
            tryCompare(processor.children[1].children[2], "opacity", 1, 1000)
            compare(processor.fahrenheitMode, true)
            mouseClick(processor.children[1], 46, 46)
            tryCompare(processor, "fahrenheitMode", false, 1000)
            tryCompare(shell, "fahrenheitMode", false, 1000)
        }

        function test_caption_and_hover() {
            compare(gauge.children[0].text, "Processor")
            compare(gauge.children[0].font.capitalization, Font.AllUppercase)
            compare(area().width, 92)
            hoverUntil(area(), 46, 46, function() { return area().children[4].opacity === 1 })
            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(area().children[4], "opacity", 0, 1000)
        }

        function test_object_name_reaches_the_text() {
            gauge.temperatureTextObjectName = "processortemp"
            compare(number().objectName, "processortemp")
        }

        function test_screenshots() {
            for (var i = 0; i < 8; ++i)
                tryCompare(sheet.children[i].children[1].children[5], "sliderValue",
                           i % 4 === 3 ? 0 : [0.45, 0.75, 0.95][i % 4])
            wait(250) // the 200 ms colour animations of the gauges shown at creation
            verify(Screenshots.save(sheet, "temperatures-celsius-and-fahrenheit").length > 0)
            verify(Screenshots.save(longReadings, "temperatures-long-readings").length > 0)
        }
    }
}
