import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's display slider and its two label strips: the value text, the handle that stays
// put, the looks under the pointer and the overlay looks.
Rectangle {
    id: host
    width: 560
    height: 260
    color: Style.color.immersive

    RySlider {
        id: slider
        x: 10
        y: 10
    }

    RySlider {
        id: overlaySlider
        x: 240
        y: 10
        overlay: true
    }

    Item {
        x: 0
        y: 130
        width: 300
        height: 60
        RySliderTextInputLabel {
            id: inputLabel
            label: "Gain"
            units: "dB"
        }
    }

    Item {
        x: 0
        y: 210
        width: 300
        height: 30
        RySliderLabel {
            id: sliderLabel
            label: "Exposure"
            leftText: "-2"
            rightText: "+2"
        }
    }

    Component {
        id: sliderComponent
        RySlider {}
    }

    TestCase {
        name: "RySlider"
        when: windowShown

        // The header's children: highlight, name, value, unit.
        function header(item) { return item === inputLabel ? inputLabel : item.children[0] }
        function valueText(item) { return header(item).children[2] }
        function highlight(item) { return header(item).children[0] }
        function controls() { return slider.children[1] }
        function rail() { return controls().children[0] }
        function handle() { return controls().children[1] }

        function init() {
            var headers = [slider, overlaySlider, inputLabel]
            for (var i = 0; i < headers.length; ++i) {
                headers[i].value = 5
                headers[i].decimals = 1
            }
            inputLabel.isOverlay = false
            sliderLabel.isOverlay = false
            mouseMove(host, host.width - 1, host.height - 1)
        }

        function test_defaults_and_layout() {
            compare(slider.width, 200)
            compare(slider.height, 100)
            var name = header(slider).children[1], unit = header(slider).children[3]
            compare(name.text, "Label")
            compare(valueText(slider).text, "5.0")
            compare(unit.text, "Units")
            compare(name.x, 3)
            compare(unit.x + unit.width, slider.width - 3)
            compare(name.y + name.baselineOffset, valueText(slider).y + valueText(slider).baselineOffset)
            compare(unit.y + unit.baselineOffset, valueText(slider).y + valueText(slider).baselineOffset)
            fuzzyCompare(valueText(slider).x + valueText(slider).width / 2, slider.width / 2, 1)
            compare(rail().width, 200)
            compare(controls().y, header(slider).height + 7)
            compare(handle().x - rail().x, 60)
            compare(handle().y + handle().height / 2, rail().y + rail().height / 2)
            Screenshots.save(host, "at-rest")
        }

        function test_value_text_data() {
            var values = [
                { name: "one decimal", value: 5, decimals: 1, text: "5.0" },
                { name: "two decimals", value: 7.25, decimals: 2, text: "7.25" },
                { name: "rounded", value: 7.25, decimals: 1, text: "7.3" },
                { name: "a fraction counts by its integer part", value: 7.25, decimals: 1.9, text: "7.3" },
                { name: "no decimals, no point", value: 5, decimals: 0, text: "5" },
                { name: "twenty decimals", value: 0.5, decimals: 20, text: "0.50000000000000000000" }
            ]
            var rows = []
            for (var i = 0; i < values.length; ++i) {
                rows.push(Object.assign({ tag: "slider, " + values[i].name, header: slider }, values[i]))
                rows.push(Object.assign({ tag: "label, " + values[i].name, header: inputLabel }, values[i]))
            }
            return rows
        }

        function test_value_text(data) {
            data.header.decimals = data.decimals
            data.header.value = data.value
            compare(valueText(data.header).text, data.text)
        }

        function test_decimals_out_of_range_keep_the_text_data() {
            return [{ tag: "21", decimals: 21 }, { tag: "-1", decimals: -1 }]
        }

        function test_decimals_out_of_range_keep_the_text(data) {
            slider.value = 2.5
            compare(valueText(slider).text, "2.5")
            clearConsoleMessages()
            slider.decimals = data.decimals
            compare(valueText(slider).text, "2.5")
            verify(consoleMessages().join("\n").indexOf("decimals must lie between 0 and 20") >= 0)
            slider.decimals = 3
            compare(valueText(slider).text, "2.500")

            var fresh = createTemporaryObject(sliderComponent, host, { decimals: data.decimals })
            compare(valueText(fresh).text, "", "empty from the start")
        }

        function test_handle_never_moves() {
            var before = handle().x
            slider.value = 80
            compare(handle().x, before)
            mousePress(handle(), 21, 21)
            for (var d = 5; d <= 60; d += 5)
                mouseMove(slider, handle().x + 21 + d, controls().y + 6, -1, Qt.LeftButton)
            mouseRelease(slider, handle().x + 81, controls().y + 6)
            compare(handle().x, before)
            compare(slider.value, 80)
        }

        function test_hovering_the_value_lights_it_at_once() {
            var spot = highlight(slider)
            compare(spot.opacity, 0)
            var before = grabImage(slider)
            var at = spot.mapToItem(slider, 2, spot.height / 2)
            mouseMove(slider, valueText(slider).x + valueText(slider).width / 2, valueText(slider).y + valueText(slider).height / 2)
            compare(spot.opacity, 1, "no fade")
            var lit = grabImage(slider)
            verify(lit.red(at.x, at.y) > before.red(at.x, at.y) + 20,
                   "the highlight shows, " + lit.red(at.x, at.y) + " against " + before.red(at.x, at.y))
            compare(valueText(slider).text, "5.0")
            Screenshots.save(host, "value-hovered")
            mouseMove(host, host.width - 1, host.height - 1)
            compare(spot.opacity, 0)
        }

        function test_hovering_the_handle_shows_its_large_form_data() {
            return [
                { tag: "normal", slider: slider, colour: [0x94, 0xd8, 0x2a] },
                { tag: "overlay", slider: overlaySlider, colour: [255, 255, 255] }
            ]
        }

        function test_hovering_the_handle_shows_its_large_form(data) {
            var knob = data.slider.children[1].children[1]
            var small = knob.children[0], large = knob.children[1]
            verify(small.visible)
            verify(!large.visible)
            near(knob, 21, 21, data.colour, "the small mark")
            mouseMove(knob, 21, 21)
            verify(large.visible)
            verify(!small.visible)
            // The value line of the large handle reaches beyond the small mark.
            near(knob, 21, 17, data.colour, "the large handle's line")
            Screenshots.save(host, "handle-hovered-" + data.tag)
            mouseMove(host, host.width - 1, host.height - 1)
            verify(small.visible)
        }

        // The colour at (x, y) of the item, read off the whole window: grabImage takes a nested
        // item's place in its parent for its place in the window.
        function near(item, x, y, rgb, what) {
            var image = grabImage(host)
            var at = item.mapToItem(host, x, y)
            var seen = [image.red(at.x, at.y), image.green(at.x, at.y), image.blue(at.x, at.y)]
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(seen[i] - rgb[i]) <= 8, what + ": " + seen + " against " + rgb)
        }

        function test_overlay_slider_draws_the_outline_rail_and_light_captions() {
            overlaySlider.background = "images/slider-rail.png"
            var overlayRail = overlaySlider.children[1].children[0]
            near(overlayRail, 100, 0, [255, 255, 255], "the outline rail")
            near(rail(), 100, 6, [0x41, 0x41, 0x41], "the normal rail")
            compare(String(header(overlaySlider).children[1].color), String(Style.color.foregroundT), "the overlay name")
            compare(String(header(overlaySlider).children[3].color), String(Style.color.foregroundT), "the overlay unit")
            compare(String(header(slider).children[1].color), String(Style.color.foregroundMediumT), "the name")
            compare(String(valueText(overlaySlider).color), String(Style.color.foregroundT), "the overlay value")
            compare(String(valueText(slider).color), String(Style.color.foregroundT), "the value")
        }

        function test_text_input_label_looks_data() {
            return [
                { tag: "normal", overlay: false, colour: Style.color.foregroundT },
                { tag: "overlay", overlay: true, colour: Style.color.foregroundBrightT }
            ]
        }

        function test_text_input_label_looks(data) {
            inputLabel.isOverlay = data.overlay
            compare(inputLabel.width, 300)
            compare(inputLabel.height, 60)
            var name = inputLabel.children[1], value = inputLabel.children[2], unit = inputLabel.children[3]
            compare(name.text, "Gain")
            compare(unit.text, "dB")
            compare(name.x, 18)
            compare(unit.x + unit.width, 300 - 18)
            compare(name.y + name.baselineOffset, value.y + value.baselineOffset)
            for (var text of [name, value, unit])
                compare(String(text.color), String(data.colour), text.text)
            mouseMove(value, value.width / 2, value.height / 2)
            compare(highlight(inputLabel).opacity, 1)
            Screenshots.save(host, "input-label-" + data.tag)
        }

        function test_slider_label_looks_data() {
            return [
                { tag: "normal", overlay: false, centre: Style.color.foregroundT, ends: Style.color.foregroundMediumT },
                { tag: "overlay", overlay: true, centre: Style.color.foregroundBrightT, ends: Style.color.foregroundBrightT }
            ]
        }

        function test_slider_label_looks(data) {
            sliderLabel.isOverlay = data.overlay
            compare(sliderLabel.height, 1)
            var left = sliderLabel.children[0], centre = sliderLabel.children[1], right = sliderLabel.children[2]
            compare(centre.font.capitalization, Font.AllUppercase)
            compare([left.font.pixelSize, centre.font.pixelSize, right.font.pixelSize], [14, 10, 12])
            compare(centre.y, 0)
            compare(left.x, 18)
            compare(right.x + right.width, 300 - 18)
            compare(left.y + left.baselineOffset, centre.y + centre.baselineOffset)
            compare(right.y + right.baselineOffset, centre.y + centre.baselineOffset)
            compare(String(centre.color), String(data.centre), "the centre caption")
            compare(String(left.color), String(data.ends), "the left caption")
            compare(String(right.color), String(data.ends), "the right caption")
            // The captions hang below the strip.
            var image = grabImage(host)
            var brightest = 0
            for (var x = 130; x < 170; ++x)
                for (var y = 212; y < 222; ++y)
                    brightest = Math.max(brightest, image.red(x, y))
            verify(brightest > 100, "the centre caption shows, " + brightest)
            Screenshots.save(host, "slider-label-" + data.tag)
        }
    }
}
