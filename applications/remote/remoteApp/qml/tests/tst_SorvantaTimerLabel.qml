import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The timer wrapper: made on the first showing, sized once, started and stopped with enabled,
// running on while hidden, and the switch between the clock and the tick counter.
Rectangle {
    id: host
    width: 640
    height: 300
    color: Style.color.background

    property int calls: 0
    function count() {
        return 30 * ++calls
    }

    SorvantaTimerLabel {
        id: alwaysVisible
        callback: host.count
    }

    SorvantaTimerLabel {
        id: timer
        y: 100
        visible: false
        enabled: false
        callback: host.count
        textColor: "#ff0000"
        highlightcolor: "#00ff00"
        disabledColor: "#0000ff"
    }

    TestCase {
        name: "SorvantaTimerLabel"
        when: windowShown

        function loader() { return timer.children[0] }
        function display() { return loader().item }

        // Waits for the polled callback to be called again: a running display.
        function polls() {
            var from = host.calls
            tryVerify(function() { return host.calls > from + 3 }, 1000, "the display polls")
        }

        function test_1_visible_from_creation_never_makes_a_display() {
            compare(alwaysVisible.children[0].active, false)
            compare(alwaysVisible.children[0].item, null)
            compare(alwaysVisible.width, 0)
            compare(alwaysVisible.height, 0)
            compare(loader().active, false, "hidden, not yet made")
            compare(timer.width, 0)
        }

        function test_2_shown_while_disabled_it_polls_in_the_disabled_look() {
            timer.visible = true
            verify(loader().status === Loader.Ready)
            verify(display().hasOwnProperty("elapsedTime"), "the clock display")
            compare(timer.height, display().height)
            compare(timer.width, display().width)
            polls()
            tryVerify(function() { return Qt.colorEqual(display().children[0].children[6].color, "#0000ff") }, 1000)
            // The first change of enabled starts or stops it as usual.
            timer.enabled = true
            polls()
            timer.enabled = false
            var stopped = host.calls
            var shown = display().elapsedTime
            timer.enabled = true
            timer.enabled = false
            compare(display().elapsedTime, shown)
            verify(host.calls <= stopped + 1)
        }

        function test_3_height_is_taken_at_load_only() {
            var height = timer.height
            var width = timer.width
            timer.majorDigitFontSizeInPixels = 90
            verify(display().height > height)
            compare(timer.height, height)
            verify(timer.width > width)
            compare(timer.width, display().width)
            timer.majorDigitFontSizeInPixels = 60
        }

        function test_4_hidden_it_runs_on() {
            timer.enabled = true
            timer.visible = false
            verify(display() !== null)
            polls()
            timer.visible = true
        }

        function test_5_settings_reach_the_display() {
            timer.framesVisible = false
            compare(display().framesVisible, false)
            timer.smallDigitPadding = 4
            compare(display().smallDigitPadding, 4)
            verify(Qt.colorEqual(display().highlightcolor, "#00ff00"))
            timer.framesVisible = true
        }

        function test_6_switching_the_kind_replaces_and_starts_the_display() {
            timer.enabled = true
            timer.finalTick = 20
            timer.showTimelapseCounter = true
            verify(display().hasOwnProperty("elapsedFrames"), "the tick counter")
            compare(display().finalTick, 20)
            compare(timer.height, display().height)
            var from = display().elapsedFrames
            tryVerify(function() { return display().elapsedFrames > from }, 1000, "the counter polls")
            // Without a tick interval of its own the counter shows zeros, not NaN.
            compare(display().tickInterval, 0)
            compare(display().children[0].children[3].text, "0")
            timer.tickInterval = 30
            tryVerify(function() { return Number(display().children[0].children[3].text) > 0 }, 1000)
            verify(Screenshots.save(timer, "timer-label-as-tick-counter").length > 0)
            timer.showTimelapseCounter = false
            verify(display().hasOwnProperty("elapsedTime"))
            polls()
            verify(Screenshots.save(timer, "timer-label-as-clock").length > 0)
        }
    }
}
