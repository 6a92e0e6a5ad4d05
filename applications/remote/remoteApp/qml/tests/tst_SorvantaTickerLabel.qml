import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The tick counter: ticks per frame count and interval, the two pairs about the centre, the final
// tick text, the disabled look and the polling.
Rectangle {
    id: host
    width: 520
    height: 200
    color: Style.color.background

    SorvantaTickerLabel {
        id: ticker
        x: 60
        y: 10
        highlightcolor: "#00ff00"
        disabledColor: "#0000ff"
    }

    Row {
        id: sheet
        x: 10
        y: 100
        spacing: 10
        Repeater {
            model: [0, 250]
            // Room for the final tick, which lies right of the ticker's own width.
            Item {
                width: shown.width + 40
                height: shown.height
                SorvantaTickerLabel {
                    id: shown
                    textColor: Style.color.foregroundT
                    highlightcolor: Style.color.foregroundT
                    elapsedFrames: 12345
                    finalTick: modelData
                }
            }
        }
    }

    TestCase {
        name: "SorvantaTickerLabel"
        when: windowShown

        function digits() { return ticker.children[0] }
        function finalText() { return ticker.children[1] }
        function texts() {
            var out = []
            for (var i = 0; i < 4; ++i)
                out.push(digits().children[i].text)
            return out
        }

        function init() {
            ticker.stop()
            ticker.callback = undefined
            ticker.enabled = true
            ticker.tickInterval = 100
            ticker.finalTick = 0
            ticker.elapsedFrames = 0
        }

        function test_ticks_data() {
            return [
                { tag: "0", frames: 0, interval: 100, texts: ["0", "0", "0", "0"] },
                { tag: "negative", frames: -300, interval: 100, texts: ["0", "0", "0", "0"] },
                { tag: "99", frames: 99, interval: 100, texts: ["0", "0", "0", "0"] },
                { tag: "100", frames: 100, interval: 100, texts: ["0", "0", "0", "1"] },
                { tag: "123456", frames: 123456, interval: 100, texts: ["1", "2", "3", "4"] },
                { tag: "12345 ticks", frames: 1234500, interval: 100, texts: ["12", "3", "4", "5"] },
                { tag: "interval 7", frames: 70, interval: 7, texts: ["0", "0", "1", "0"] },
                { tag: "interval 0 counts nothing", frames: 5000, interval: 0, texts: ["0", "0", "0", "0"] },
                { tag: "negative interval counts nothing", frames: 5000, interval: -10, texts: ["0", "0", "0", "0"] }
            ]
        }

        function test_ticks(data) {
            ticker.tickInterval = data.interval
            ticker.elapsedFrames = data.frames
            compare(texts(), data.texts)
        }

        function test_pairs_stand_about_the_centre() {
            ticker.elapsedFrames = 1234500
            var d = digits().children
            var centre = digits().width / 2
            compare(d[1].x + d[1].width, centre)
            compare(d[2].x, centre)
            compare(d[3].x, d[2].x + d[2].width)
            compare(d[0].x + d[0].width, d[1].x)
            verify(d[0].x < 0, "the wider left pair reaches past the left edge: " + d[0].x)
            compare(digits().width, d[0].width + d[1].width + d[2].width + d[3].width)
            compare(ticker.width, digits().width)
            for (var i = 0; i < 4; ++i) {
                compare(d[i].font.pixelSize, 60)
                compare(d[i].font.weight, Font.Light)
            }
        }

        function test_final_tick_text() {
            compare(finalText().text, "∞")
            compare(finalText().font.pixelSize, 18)
            compare(finalText().font.weight, Font.Bold)
            compare("" + finalText().color, "" + Style.color.foregroundMediumT, "as the 8-bit colour")
            compare(finalText().x, digits().x + digits().width + 5)
            compare(finalText().y + finalText().baselineOffset, digits().y + digits().height - 11)
            ticker.finalTick = 250
            compare(finalText().text, "250")
            compare(finalText().font.pixelSize, 14)
        }

        function test_disabled_colours_while_polling_goes_on() {
            var calls = 0
            ticker.callback = function() { return 100 * ++calls }
            ticker.start()
            tryVerify(function() { return ticker.elapsedFrames >= 200 }, 1000)
            ticker.enabled = false
            tryVerify(function() {
                for (var i = 0; i < 4; ++i) {
                    if (!Qt.colorEqual(digits().children[i].color, "#0000ff"))
                        return false
                }
                return true
            }, 1000)
            compare("" + finalText().color, "" + Style.color.foregroundMediumT, "the final tick keeps its colour")
            var shown = ticker.elapsedFrames
            tryVerify(function() { return ticker.elapsedFrames > shown + 500 }, 1000, "the count keeps changing")
            ticker.stop()
            ticker.enabled = true
            tryVerify(function() { return Qt.colorEqual(digits().children[3].color, "#00ff00") }, 1000)
        }

        function test_throwing_or_missing_callback() {
            ticker.elapsedFrames = 300
            ticker.callback = 5
            ticker.start()
            var calls = 0
            ticker.callback = function() {
                if (++calls < 4)
                    throw new Error("not yet")
                return 900
            }
            tryCompare(ticker, "elapsedFrames", 900, 1000)
            compare(texts(), ["0", "0", "0", "9"])
        }

        function test_screenshots() {
            verify(Screenshots.save(sheet, "ticker-infinite-and-250").length > 0)
        }
    }
}
