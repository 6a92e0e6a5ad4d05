import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The drag-only sliders over the camera picture: only a press on a handle takes it, the drag moves
// by the whole rail's width, the ends and the range slider's gap hold, the handle under the
// pointer is chosen by the midpoint, and the signal says only that a drag changed the value.
Rectangle {
    id: host
    width: 320
    height: 200
    color: "#203040"

    SingleSlider {
        id: single
        x: 40
        y: 40
        width: 212
        isOverlay: true
    }

    DoubleSlider {
        id: range
        x: 40
        y: 120
        width: 212
        isOverlay: true
    }

    SingleSlider { id: unsizedSingle; visible: false }
    DoubleSlider { id: unsizedRange; visible: false }

    SignalSpy { id: singleModified; target: single; signalName: "valueModifiedByUser" }
    SignalSpy { id: singleChanged; target: single; signalName: "valueChanged" }
    SignalSpy { id: rangeModified; target: range; signalName: "valueModifiedByUser" }

    TestCase {
        name: "OverlaySliders"
        when: windowShown

        // The rail is the slider's width; the track, where handle centres run, 6 pixels shorter at
        // each end.
        function centreX(slider, fraction) { return 6 + (slider.width - 12) * fraction }

        function press(slider, x) {
            mouseMove(slider, x - 1, slider.height / 2)
            mouseMove(slider, x, slider.height / 2)
            mousePress(slider, x, slider.height / 2)
        }

        function drag(slider, x, dx) {
            press(slider, x)
            mouseMove(slider, x + dx / 2, slider.height / 2)
            mouseMove(slider, x + dx, slider.height / 2)
            mouseRelease(slider, x + dx, slider.height / 2)
        }

        function init() {
            mouseMove(host, host.width - 1, host.height - 1)
            single.min = 0
            single.max = 100
            single.stepSize = 0
            single.value = 50
            range.min = 40
            range.max = 95
            range.stepSize = 0
            range.valueMin = 49
            range.valueMax = 52
            singleModified.clear()
            singleChanged.clear()
            rangeModified.clear()
        }

        function test_single_drag_data() {
            return [
                // A press 40 pixels beside the handle's centre misses its 44 pixels.
                { tag: "press beside the handle", offset: 40, dx: 50, value: 50, signals: 0 },
                { tag: "left end stops at min", offset: 0, dx: -400, value: 0, signals: 1 },
                { tag: "right end stops at max", offset: 0, dx: 400, value: 100, signals: 1 },
                // 53 pixels of a 212-pixel rail are a quarter, though the track is 200 pixels.
                { tag: "moves by the rail's width", offset: 0, dx: 53, value: 75, signals: 1 },
                { tag: "press off the handle's centre", offset: 15, dx: -53, value: 25, signals: 1 },
            ]
        }

        function test_single_drag(data) {
            drag(single, centreX(single, 0.5) + data.offset, data.dx)
            compare(single.value, data.value)
            compare(singleModified.count, data.signals)
        }

        function test_single_drag_back_to_the_start_emits_nothing() {
            var x = centreX(single, 0.5)
            press(single, x)
            mouseMove(single, x + 30, single.height / 2)
            verify(single.value > 50)
            mouseMove(single, x, single.height / 2)
            mouseRelease(single, x, single.height / 2)
            compare(single.value, 50)
            verify(singleChanged.count >= 2, "the steps notified")
            compare(singleModified.count, 0)
        }

        function test_single_marks_show_old_and_new_value_while_dragging() {
            var x = centreX(single, 0.5)
            var railY = single.y + single.height / 2
            var idle = grabImage(host).red(single.x + x, railY - 4)
            press(single, x)
            mouseMove(single, x + 26, single.height / 2)
            mouseMove(single, x + 53, single.height / 2)
            // The old value's line stays at 50 above the rail; the dot has become a line at 75.
            var shot = grabImage(host)
            var oldLine = shot.red(single.x + x, railY - 4)
            var at = single.x + centreX(single, 0.75)
            var newLine = Math.max(shot.red(Math.floor(at) - 1, railY - 4), shot.red(Math.floor(at), railY - 4))
            verify(oldLine > idle + 60, "old-value line " + oldLine + " over " + idle)
            verify(newLine > idle + 60, "new-value line " + newLine)
            Screenshots.save(host, "single-slider-mid-drag")
            mouseRelease(single, x + 53, single.height / 2)
            compare(single.value, 75)
            compare(grabImage(host).red(single.x + x, railY - 4), idle)
            Screenshots.save(host, "sliders-idle")
            range.valueMin = 60
            range.valueMax = 80
            var rx = centreX(range, 20 / 55)
            press(range, rx)
            mouseMove(range, rx + 20, range.height / 2)
            mouseMove(range, rx + 40, range.height / 2)
            Screenshots.save(host, "double-slider-mid-drag")
            mouseRelease(range, rx + 40, range.height / 2)
            compare(rangeModified.count, 1)
        }

        function test_single_positive_step_writes_whole_steps() {
            single.stepSize = 10
            drag(single, centreX(single, 0.5), 30)
            // 0.5 + 30 / 212 = 0.64 of the track: the nearest step is 60, where the handle stands.
            compare(single.value, 60)
            compare(single.valuePercentage, 0.6)
            drag(single, centreX(single, 0.6), -400)
            compare(single.value, 0)
        }

        function test_single_without_span_moves_and_writes_nothing() {
            single.min = 50
            single.max = 50
            single.value = 50
            compare(single.valuePercentage, 0)
            singleChanged.clear()
            drag(single, centreX(single, 0), 60)
            compare(single.value, 50)
            compare(singleChanged.count, 0)
            compare(singleModified.count, 0)
        }

        function test_range_drag_data() {
            return [
                // 49..52 of 40..95: the handles' centres 11 pixels apart, both under the pointer.
                { tag: "left of the midpoint takes the minimum", vmin: 49, vmax: 52, at: 40, dx: -27,
                  min: 49 - 27 / 212 * 55, max: 52 },
                { tag: "right of the midpoint takes the maximum", vmin: 49, vmax: 52, at: 48, dx: 27,
                  min: 49, max: 52 + 27 / 212 * 55 },
                { tag: "minimum stops 0.04 below the maximum", vmin: 49, vmax: 52, at: 40, dx: 100,
                  min: 52 - 2.2, max: 52 },
                { tag: "maximum stops 0.04 above the minimum", vmin: 49, vmax: 52, at: 48, dx: -100,
                  min: 49, max: 49 + 2.2 },
                { tag: "minimum stops at min", vmin: 50, vmax: 80, at: -1, dx: -300, min: 40, max: 80 },
                { tag: "maximum stops at max", vmin: 50, vmax: 80, at: -2, dx: 300, min: 50, max: 95 },
                // Where the rules collide the gap wins for the minimum, the right end for the maximum.
                { tag: "gap wins over the left end", vmin: 40, vmax: 41, at: -1, dx: -5,
                  min: 40 + (1 / 55 - 0.04) * 55, max: 41 },
                { tag: "right end wins over the gap", vmin: 94, vmax: 95, at: -2, dx: 5, min: 94, max: 95 },
                { tag: "press beside both handles", vmin: 50, vmax: 80, at: 100, dx: 30, min: 50, max: 80 },
            ]
        }

        function test_range_drag(data) {
            range.valueMin = data.vmin
            range.valueMax = data.vmax
            // -1 and -2 stand for the centre of the minimum and of the maximum handle.
            var at = data.at === -1 ? centreX(range, range.valuePercentageMin)
                   : data.at === -2 ? centreX(range, range.valuePercentageMax) : data.at
            drag(range, at, data.dx)
            fuzzyCompare(range.valueMin, data.min, 1e-9)
            fuzzyCompare(range.valueMax, data.max, 1e-9)
            var changed = range.valueMin !== data.vmin || range.valueMax !== data.vmax
            compare(rangeModified.count, changed ? 1 : 0)
        }

        function test_range_never_narrower_than_the_gap() {
            drag(range, centreX(range, range.valuePercentageMin) - 2, 200)
            drag(range, centreX(range, range.valuePercentageMax) + 2, -200)
            verify(range.valueMax - range.valueMin >= 2.2 - 1e-9, range.valueMin + ".." + range.valueMax)
        }

        function test_range_drag_back_to_the_start_emits_nothing() {
            range.valueMin = 50
            range.valueMax = 80
            var x = centreX(range, range.valuePercentageMax)
            press(range, x)
            mouseMove(range, x - 20, range.height / 2)
            verify(range.valueMax < 80)
            mouseMove(range, x, range.height / 2)
            mouseRelease(range, x, range.height / 2)
            compare(range.valueMax, 80)
            compare(rangeModified.count, 0)
        }

        function test_implicit_widths_and_look() {
            compare(unsizedSingle.implicitWidth, 112)
            compare(unsizedRange.implicitWidth, 212)
            compare(unsizedSingle.height, 12)
            unsizedSingle.mode = 5
            clearConsoleMessages()
            compare(unsizedSingle.getCurrentValueForMode(), "")
            compare(consoleMessageCount("Unknown overlay mode asked: 5"), 1)
            unsizedSingle.mode = unsizedSingle.remotemode
            compare(unsizedSingle.getSliderValueForMode(), "images/slider-remote-value-new.png")
            range.enabled = false
            compare(range.opacity, Style.color.disabled)
            range.enabled = true
            compare(range.opacity, 1)
        }
    }
}
