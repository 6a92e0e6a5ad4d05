import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The status light: its dots by pixel, the cross-fade, the three rhythms and an unknown mode.
Rectangle {
    id: host
    width: 260
    height: 140
    color: Style.color.background

    SorvantaLed {
        id: led
        x: 10
        y: 10
    }

    // The blinking lights, each recording when its lit dot changed.
    Repeater {
        id: blinkers
        model: 3
        SorvantaLed {
            x: 30 + 20 * index
            y: 10
            blinkStyle: index
            property var phases: []
            Connections {
                target: children[1]
                function onOpacityChanged() {
                    phases.push({ opacity: target.opacity, at: Date.now() })
                }
            }
        }
    }

    // The sheet of the screenshots: every mode dark and lit, four times as large.
    Rectangle {
        id: sheet
        x: 10
        y: 40
        width: sheetRow.width + 24
        height: sheetRow.height + 24
        color: Style.color.background
        Row {
            id: sheetRow
            anchors.centerIn: parent
            spacing: 12
            Repeater {
                model: [
                    { on: false, mode: 1, overlay: false },
                    { on: true, mode: 1, overlay: false },
                    { on: true, mode: 2, overlay: false },
                    { on: true, mode: 3, overlay: false },
                    { on: true, mode: 1, overlay: true }
                ]
                Item {
                    width: 24
                    height: 24
                    SorvantaLed {
                        anchors.centerIn: parent
                        scale: 4
                        ledOn: modelData.on
                        mode: modelData.mode
                        isOverlay: modelData.overlay
                    }
                }
            }
        }
    }

    TestCase {
        name: "SorvantaLed"
        when: windowShown

        function dark() { return led.children[0] }
        function lit() { return led.children[1] }

        function init() {
            led.ledOn = false
            led.mode = led.modeActive
            led.blinkStyle = led.blinkOff
            led.isOverlay = false
            clearConsoleMessages()
        }

        function centre(item) {
            var image = grabImage(item)
            return [image.red(3, 3), image.green(3, 3), image.blue(3, 3)]
        }

        function near(actual, expected, what) {
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(actual[i] - expected[i]) <= 3, what + ": " + actual + " against " + expected)
        }

        function test_size_is_the_dots() {
            compare(led.width, 6)
            compare(led.height, 6)
        }

        function test_lit_colour_per_mode_data() {
            return [
                { tag: "active", mode: 1, overlay: false, colour: [0x94, 0xd8, 0x2a] },
                { tag: "attention", mode: 2, overlay: false, colour: [0xed, 0x1f, 0x24] },
                { tag: "remote", mode: 3, overlay: false, colour: [0x46, 0xbe, 0xe9] },
                { tag: "overlay over active", mode: 1, overlay: true, colour: [255, 255, 255] },
                { tag: "overlay over remote", mode: 3, overlay: true, colour: [255, 255, 255] }
            ]
        }

        function test_lit_colour_per_mode(data) {
            led.mode = data.mode
            led.isOverlay = data.overlay
            near(centre(led), [0x1a, 0x1a, 0x1a], "dark while off")
            compare(dark().opacity, 1)
            verify(!lit().visible)

            led.ledOn = true
            near(centre(led), data.colour, "lit")
            compare(lit().opacity, 1)
            verify(!dark().visible, "the dark dot is hidden under the steady light")
            compare(dark().opacity + lit().opacity, 1)
        }

        function test_off_stays_dark_whatever_the_rhythm() {
            led.blinkStyle = led.blinkFast
            led.mode = led.modeAttention
            near(centre(led), [0x1a, 0x1a, 0x1a], "dark")
            compare(lit().opacity, 0)
        }

        function test_overlay_with_unknown_mode_does_not_warn() {
            led.isOverlay = true
            led.mode = 7
            led.ledOn = true
            compare(consoleMessageCount("Unknown led mode asked: 7"), 0)
            near(centre(led), [255, 255, 255], "overlay")
        }

        function test_unknown_mode_logs_and_shows_nothing() {
            led.mode = 7
            verify(consoleMessageCount("Unknown led mode asked: 7") >= 1)
            led.ledOn = true
            compare(lit().source.toString(), "")
            verify(!dark().visible, "the dark dot fades out under the empty lit one")
            near(centre(led), [0x32, 0x32, 0x32], "the background shows")
        }

        // dark, lit, dark... each change no earlier than the durations of the phases before it add
        // up to (lower bounds only). The animation keeps to the clock, so a change seen late on a
        // busy machine makes its phase look longer and the next one shorter; the sums hold either
        // way. The three rhythms run side by side.
        function test_rhythms_start_dark_and_keep_their_durations() {
            var rhythms = [
                { name: "normal", dark: Style.animations.blinkingNormalOffDuration, lit: Style.animations.blinkingNormalOnDuration },
                { name: "fast", dark: Style.animations.blinkingFastOffDuration, lit: Style.animations.blinkingFastOnDuration },
                { name: "signal", dark: Style.animations.blinkingSignalOffDuration, lit: Style.animations.blinkingSignalOnDuration }
            ]
            var start = Date.now()
            for (var r = 0; r < 3; ++r) {
                var blinker = blinkers.itemAt(r)
                blinker.phases = []
                blinker.ledOn = true
                compare(blinker.children[1].opacity, 0, rhythms[r].name + " begins dark")
                compare(blinker.children[0].opacity, 1)
            }
            tryVerify(function() {
                for (var i = 0; i < 3; ++i) {
                    if (blinkers.itemAt(i).phases.length < 3)
                        return false
                }
                return true
            }, 6000)
            for (r = 0; r < 3; ++r) {
                blinker = blinkers.itemAt(r)
                blinker.ledOn = false
                var phases = blinker.phases
                var least = 0
                for (var i = 0; i < 3; ++i) {
                    var what = rhythms[r].name + " phase " + i
                    compare(phases[i].opacity, i % 2 === 0 ? 1 : 0, what)
                    least += i % 2 === 0 ? rhythms[r].dark : rhythms[r].lit
                    var ended = phases[i].at - start
                    // One timer tick of slack between the clocks of the animation and the test.
                    verify(ended >= least - 10, what + " ended after " + ended + " ms, at least " + least)
                }
                compare(blinker.children[0].opacity + blinker.children[1].opacity, 1)
            }
        }

        function test_switching_rhythm_while_lit_starts_the_new_one_dark() {
            led.ledOn = true
            led.blinkStyle = led.blinkNormal
            tryCompare(lit(), "opacity", 1, 1500)
            led.blinkStyle = led.blinkFast
            tryCompare(lit(), "opacity", 0, 100)
            tryCompare(lit(), "opacity", 1, 1000)
            compare(dark().opacity + lit().opacity, 1)
        }

        function test_off_in_a_lit_phase_then_steady_is_lit() {
            led.ledOn = true
            led.blinkStyle = led.blinkFast
            tryCompare(lit(), "opacity", 1, 1000)
            led.ledOn = false
            compare(lit().opacity, 0)
            led.blinkStyle = led.blinkOff
            led.ledOn = true
            compare(lit().opacity, 1)
        }

        function test_screenshots() {
            verify(Screenshots.save(sheet, "leds-dark-and-lit-per-mode").length > 0)
        }
    }
}
