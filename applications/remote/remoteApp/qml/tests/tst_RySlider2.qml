import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's draggable slider: where creation places the handle, what dragging writes, and
// the marks of the new and the old value.
Rectangle {
    id: host
    width: 280
    height: 64
    // Light enough for the dark rail to show.
    color: "#5c5c5c"

    Component {
        id: sliderComponent
        RySlider2 {
            x: 10
            y: 10
        }
    }

    TestCase {
        name: "RySlider2"
        when: windowShown

        function rail(slider) { return slider.children[0] }
        function oldLine(slider) { return rail(slider).children[0] }
        function handle(slider) { return slider.children[1] }
        function ring(slider) { return handle(slider).children[0] }
        function dot(slider) { return handle(slider).children[1] }
        function newLine(slider) { return handle(slider).children[2] }
        // The old-value line's place in the component.
        function oldLineX(slider) { return rail(slider).x + oldLine(slider).x }

        function init() {
            mouseMove(host, host.width - 1, host.height - 1)
        }

        function make(properties) {
            return createTemporaryObject(sliderComponent, host, properties)
        }

        // Presses the handle at its centre and moves the pointer until the handle stands at x (or
        // as near as the track lets it), keeping the button down unless release is true.
        function dragHandleTo(slider, x, release) {
            var knob = handle(slider)
            var pointer = knob.x + 22
            mousePress(slider, pointer, 22)
            var start = knob.x
            var direction = x >= start ? 1 : -1
            // The drag begins beyond the pointer's threshold; from then on the handle follows it.
            for (var step = 0; step < 40 && knob.x === start && x !== start; ++step) {
                pointer += 2 * direction
                mouseMove(slider, pointer, 22, -1, Qt.LeftButton)
            }
            for (step = 0; step < 3; ++step) {
                pointer += x - knob.x
                mouseMove(slider, pointer, 22, -1, Qt.LeftButton)
            }
            if (release)
                mouseRelease(slider, pointer, 22)
        }

        function test_creation_places_the_handle_data() {
            return [
                { tag: "defaults", properties: {}, value: 50, x: 100, valuePercentage: 50 },
                { tag: "min 20 keeps its value in range", properties: { min: 20 }, value: 40, x: 50, valuePercentage: 25 },
                { tag: "min 60 moves its value into range", properties: { min: 60 }, value: 80, x: 100, valuePercentage: 50 },
                { tag: "150 set at creation", properties: { value: 150 }, value: 50, x: 100, valuePercentage: 50 },
                { tag: "no range", properties: { min: 30, max: 30 }, value: 30, x: 0 },
                { tag: "no track", properties: { width: 40 }, value: 50, x: 0, valuePercentage: 50 }
            ]
        }

        function test_creation_places_the_handle(data) {
            var slider = make(data.properties)
            compare(slider.height, 44)
            compare(slider.value, data.value)
            compare(handle(slider).x, data.x)
            if (data.valuePercentage !== undefined)
                compare(slider.valuePercentage, data.valuePercentage)
            compare(oldLineX(slider), data.x + 22, "the old-value line at the handle's centre")
            verify(!oldLine(slider).visible)
        }

        function test_defaults() {
            var slider = make({})
            compare(slider.width, 244)
            compare([slider.min, slider.max, slider.range, slider.percentage], [0, 100, 100, 1])
            compare(rail(slider).x, 16)
            compare(rail(slider).width, 244 - 32)
            compare(handle(slider).x + 22, slider.width / 2)
            Screenshots.save(host, "at-rest")
        }

        function test_debug_logs_the_properties_before_the_value_check() {
            clearConsoleMessages()
            var slider = make({ min: 60, debug: true })
            compare(slider.value, 80)
            compare(consoleMessageCount("____________\nmin: 60\nmax: 100\nrange: 40\npercentage: 0.4"
                                        + "\nvalue: 20\nvaluePercentage:-100"), 1, consoleMessages().join("|"))
            make({})
            compare(consoleMessages().length, 1, "quiet without debug")
        }

        function test_drags_to_the_ends_give_min_and_max_data() {
            return [
                { tag: "defaults", properties: {}, min: 0, max: 100 },
                { tag: "20 to 60 on a longer track", properties: { min: 20, max: 60, width: 260 }, min: 20, max: 60 }
            ]
        }

        function test_drags_to_the_ends_give_min_and_max(data) {
            var slider = make(data.properties)
            var track = slider.width - slider.height
            dragHandleTo(slider, track + 100, true)
            compare(handle(slider).x, track)
            compare(slider.value, data.max)
            dragHandleTo(slider, -100, true)
            compare(handle(slider).x, 0)
            compare(slider.value, data.min)
        }

        function test_each_pixel_is_half_a_unit() {
            var slider = make({})
            dragHandleTo(slider, 137, false)
            compare(handle(slider).x, 137)
            compare(slider.value, 68.5)
            dragHandleTo(slider, 63, true)
            compare(slider.value, 31.5)
        }

        function test_drag_without_a_track_or_a_range_writes_min_data() {
            return [
                { tag: "no range", properties: { min: 30, max: 30 }, moves: true },
                { tag: "no track", properties: { width: 40, min: 10 }, moves: false }
            ]
        }

        function test_drag_without_a_track_or_a_range_writes_min(data) {
            var slider = make(data.properties)
            slider.value = 33
            mousePress(slider, 22, 22)
            for (var x = 24; x <= 60; x += 4)
                mouseMove(slider, x, 22, -1, Qt.LeftButton)
            mouseRelease(slider, 60, 22)
            compare(handle(slider).x > 0, data.moves)
            compare(slider.value, data.properties.min)
        }

        function test_press_shows_the_new_and_the_old_value() {
            var slider = make({})
            verify(dot(slider).visible)
            verify(!ring(slider).visible)
            mouseMove(slider, 122, 22)
            verify(ring(slider).visible, "hovered: the ring around the dot")
            verify(dot(slider).visible)
            Screenshots.save(host, "hovered")
            mousePress(slider, 122, 22)
            verify(!dot(slider).visible)
            verify(ring(slider).visible)
            verify(newLine(slider).visible)
            verify(oldLine(slider).visible)
            compare(oldLineX(slider), 122)
            compare(newLine(slider).mapToItem(slider, 0, 0).x, oldLineX(slider), "the new line where the old one is")
            Screenshots.save(host, "pressed")
            mouseRelease(slider, 122, 22)
            verify(dot(slider).visible)
            verify(!newLine(slider).visible)
            verify(!oldLine(slider).visible)
        }

        function test_old_value_line_stays_where_the_last_release_left_it() {
            var slider = make({})
            dragHandleTo(slider, 150, true)
            compare(slider.value, 75)
            dragHandleTo(slider, 60, false)
            compare(slider.value, 30)
            verify(oldLine(slider).visible)
            compare(oldLineX(slider), 150 + 22, "at 75 while the handle is at 30")
            Screenshots.save(host, "dragged")
            mouseRelease(slider, 60 + 22, 22)
            compare(oldLineX(slider), 60 + 22)
            mousePress(slider, 60 + 22, 22)
            compare(oldLineX(slider), 60 + 22)
            mouseRelease(slider, 60 + 22, 22)
        }

        function near(image, x, y, rgb, what) {
            var seen = [image.red(x, y), image.green(x, y), image.blue(x, y)]
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(seen[i] - rgb[i]) <= 8, what + ": " + seen + " against " + rgb)
        }

        // The colours of the marks while the handle is held away from the old value.
        function test_looks_data() {
            return [
                { tag: "normal", overlay: false, mark: [0x94, 0xd8, 0x2a], old: [0x9e, 0x9e, 0x9f] },
                { tag: "overlay", overlay: true, mark: [255, 255, 255], old: [255, 255, 255] }
            ]
        }

        function test_looks(data) {
            var slider = make({ isOverlay: data.overlay })
            near(grabImage(slider), 122, 22, data.mark, "the dot")
            dragHandleTo(slider, 40, false)
            var image = grabImage(slider)
            var line = newLine(slider).mapToItem(slider, 0, 5)
            near(image, line.x, line.y, data.mark, "the new-value line")
            near(image, oldLineX(slider), 22, data.old, "the old-value line")
            Screenshots.save(host, "dragged-" + data.tag)
            mouseRelease(slider, 62, 22)
        }
    }
}
