import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The running time display: digits and colours per time, the frame digits and their padding, the
// disabled look while polling goes on, and callbacks that are missing, wrong or throwing.
Rectangle {
    id: host
    width: 520
    height: 260
    color: Style.color.background

    SorvantaClockLabel {
        id: clock
        x: 10
        y: 10
        textColor: "#ff0000"
        highlightcolor: "#00ff00"
        disabledColor: "#0000ff"
    }

    // Counts its calls: the proof that the other displays' timers had time to tick.
    SorvantaClockLabel {
        id: reference
        x: 10
        y: 90
        property int calls: 0
        callback: function() { return ++calls }
    }

    // The screenshots, as the capture panel shows the clock.
    Column {
        id: sheet
        x: 10
        y: 160
        Repeater {
            model: [0, ((123 * 3600 + 45 * 60 + 59) * 30) + 29]
            SorvantaClockLabel {
                majorDigitFontSizeInPixels: 46
                smallDigitPadding: 4
                textColor: Style.color.foregroundT
                highlightcolor: Style.color.foregroundT
                disabledColor: Style.color.foregroundDarkT
                elapsedTime: modelData
            }
        }
    }

    TestCase {
        name: "SorvantaClockLabel"
        when: windowShown

        function digits() { return clock.children[0] }
        function digit(i) { return digits().children[i] }
        function texts() {
            var out = []
            for (var i = 0; i < 9; ++i)
                out.push(digit(i).text)
            return out
        }

        // Lets the reference clock tick a few times, so that a running timer had its chances.
        function letTimersTick() {
            var from = reference.calls
            tryVerify(function() { return reference.calls >= from + 5 }, 2000)
        }

        function init() {
            clock.stop()
            clock.callback = undefined
            clock.enabled = true
            clock.framesVisible = true
            clock.smallDigitPadding = 0
            clock.elapsedTime = 0
            clock.smallfirstdigit = Qt.binding(function() { return qsTr("%1").arg(Math.floor(clock.__frame / 10)) })
            reference.start()
            clearConsoleMessages()
        }

        function cleanup() {
            reference.stop()
        }

        function test_digits_per_time_data() {
            var n = "#ff0000", h = "#00ff00"
            return [
                { tag: "0", t: 0, texts: ["0", "0", "0:", "0", "0:", "0", "0", "0", "0"], hun: false, hours: n, tenMinutes: n },
                { tag: "15", t: 15, texts: ["0", "0", "0:", "0", "0:", "0", "0", "1", "5"], hun: false, hours: n, tenMinutes: n },
                { tag: "29", t: 29, texts: ["0", "0", "0:", "0", "0:", "0", "0", "2", "9"], hun: false, hours: n, tenMinutes: n },
                { tag: "30", t: 30, texts: ["0", "0", "0:", "0", "0:", "0", "1", "0", "0"], hun: false, hours: n, tenMinutes: n },
                { tag: "599 s", t: 17970, texts: ["0", "0", "0:", "0", "9:", "5", "9", "0", "0"], hun: false, hours: n, tenMinutes: n },
                { tag: "600 s", t: 18000, texts: ["0", "0", "0:", "1", "0:", "0", "0", "0", "0"], hun: false, hours: n, tenMinutes: h },
                { tag: "3599 s", t: 107970, texts: ["0", "0", "0:", "5", "9:", "5", "9", "0", "0"], hun: false, hours: n, tenMinutes: h },
                { tag: "3600 s", t: 108000, texts: ["0", "0", "1:", "0", "0:", "0", "0", "0", "0"], hun: false, hours: h, tenMinutes: h },
                { tag: "100 h", t: 10800000, texts: ["1", "0", "0:", "0", "0:", "0", "0", "0", "0"], hun: true, hours: h, tenMinutes: h },
                { tag: "1234 h", t: 1234 * 108000 + 59, texts: ["2", "3", "4:", "0", "0:", "0", "1", "2", "9"], hun: true, hours: h, tenMinutes: h },
                { tag: "-5", t: -5, texts: ["0", "0", "0:", "0", "0:", "0", "0", "0", "0"], hun: false, hours: n, tenMinutes: n }
            ]
        }

        function test_digits_per_time(data) {
            clock.elapsedTime = data.t
            compare(texts(), data.texts)
            compare(digit(0).visible, data.hun)
            for (var i = 0; i < 3; ++i)
                verify(Qt.colorEqual(digit(i).color, data.hours), "hour digit " + i + ": " + digit(i).color)
            verify(Qt.colorEqual(digit(3).color, data.tenMinutes), "ten minutes: " + digit(3).color)
            for (i = 4; i < 9; ++i)
                verify(Qt.colorEqual(digit(i).color, "#00ff00"), "digit " + i + " is highlighted")
            var sum = 0
            for (i = data.hun ? 0 : 1; i < 9; ++i)
                sum += digit(i).width
            compare(digits().width, sum)
            compare(clock.width, sum)
            compare(clock.height, digit(2).height)
        }

        function test_sizes_and_font() {
            compare(digit(6).font.pixelSize, 60)
            compare(digit(7).font.pixelSize, 36)
            compare(digit(6).font.weight, Font.Light)
            compare(digit(6).font.family, SorvantaFonts.regularText.name)
            // The frame digits stand on the seconds' baseline, the large digits on the bottom.
            compare(digit(8).y + digit(8).baselineOffset, digit(6).y + digit(6).baselineOffset)
            compare(digit(6).y + digit(6).height, digits().height)
        }

        function test_hidden_frames_count_nothing_and_take_no_padding() {
            clock.smallDigitPadding = 6
            clock.elapsedTime = 29
            var withFrames = clock.width
            clock.framesVisible = false
            verify(!digit(7).visible && !digit(8).visible)
            compare(clock.width, withFrames - digit(7).width - digit(8).width)
            compare(digit(6).x + digit(6).width, digits().width, "the seconds end at the right edge")
        }

        function test_padding_lies_outside_the_width() {
            var width = clock.width
            clock.smallDigitPadding = 4
            compare(clock.width, width, "the padding is not in the sum")
            compare(digit(7).x - (digit(6).x + digit(6).width), 4)
            compare(digit(1).x, -4, "the leftmost digit starts left of the row")
        }

        function test_writing_a_frame_digit_replaces_its_text() {
            clock.smallfirstdigit = "-"
            clock.elapsedTime = 29
            compare(digit(7).text, "-")
            compare(digit(8).text, "9")
        }

        function test_disabled_colours_while_polling_goes_on() {
            var calls = 0
            clock.callback = function() { return ++calls }
            clock.start()
            tryVerify(function() { return clock.elapsedTime > 0 }, 1000)
            var before = Date.now()
            clock.enabled = false
            verify(!Qt.colorEqual(digit(6).color, "#0000ff"), "not at once")
            tryVerify(function() {
                for (var i = 0; i < 9; ++i) {
                    if (!Qt.colorEqual(digit(i).color, "#0000ff"))
                        return false
                }
                return true
            }, 1000)
            verify(Date.now() - before >= 70, "the colours take 140 ms")
            var shown = clock.elapsedTime
            tryVerify(function() { return clock.elapsedTime > shown + 5 }, 1000, "the digits keep changing")
            clock.enabled = true
            tryVerify(function() { return Qt.colorEqual(digit(6).color, "#00ff00") && Qt.colorEqual(digit(2).color, "#ff0000") }, 1000)
            clock.stop()
            var stopped = clock.elapsedTime
            letTimersTick()
            compare(clock.elapsedTime, stopped, "stop keeps the last time")
        }

        function test_start_does_not_reset() {
            clock.elapsedTime = 900
            clock.callback = function() { return clock.elapsedTime + 1 }
            clock.start()
            tryVerify(function() { return clock.elapsedTime > 905 }, 1000)
        }

        function test_callbacks_that_cannot_be_called_data() {
            return [
                { tag: "missing", callback: undefined },
                { tag: "null", callback: null },
                { tag: "a number", callback: 42 },
                { tag: "a text", callback: "function() { return 1 }" },
                { tag: "an object", callback: { call: 1 } }
            ]
        }

        function test_callbacks_that_cannot_be_called(data) {
            clock.elapsedTime = 45
            clock.callback = data.callback
            verify(!clock.__isValidCallback)
            clock.start()
            letTimersTick()
            compare(clock.elapsedTime, 45)
            compare(texts(), ["0", "0", "0:", "0", "0:", "0", "1", "1", "5"])
        }

        function test_throwing_callback_ends_only_its_tick() {
            var calls = 0
            clock.elapsedTime = 7
            clock.callback = function() {
                ++calls
                if (calls <= 5)
                    throw new Error("no capture time yet")
                return 42
            }
            clock.start()
            tryCompare(clock, "elapsedTime", 42, 1000)
            verify(calls > 5)
            compare(consoleMessageCount("SorvantaClockLabel: the time callback failed: Error: no capture time yet"), 1,
                    "told once: " + consoleMessages())
        }

        function test_screenshots() {
            compare(sheet.children[1].children[0].children[0].text, "1")
            compare(sheet.children[1].children[0].children[8].text, "9")
            verify(Screenshots.save(sheet, "clocks-at-0-and-123-45-59-29").length > 0)
        }
    }
}
