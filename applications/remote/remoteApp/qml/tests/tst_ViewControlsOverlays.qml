import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The extending button of the view-control bar (clicks beside it, the switch that disables it, the
// arrow's rules, the pressed look) and the middle zebra's labelled range slider.
Rectangle {
    id: host
    width: 400
    height: 200
    color: "#304050"

    ExtendingButton {
        id: button
        x: 60
        y: 20
        text: "ZEBRA"
    }

    MiddleZebraSlider {
        id: zebra
        x: 100
        y: 80
        width: 200
        label1Text: "ZEBRA"
        label2Text: "%"
        valueText: "49-52"
        sliderComponent.min: 40
        sliderComponent.max: 95
        sliderComponent.valueMin: 49
        sliderComponent.valueMax: 52
        sliderComponent.isOverlay: true
    }

    SignalSpy { id: clicks; target: button; signalName: "clicked" }
    SignalSpy { id: entries; target: button; signalName: "entered" }
    SignalSpy { id: zebraModified; target: zebra; signalName: "valueModifiedByUser" }

    TestCase {
        name: "ViewControlsOverlays"
        when: windowShown

        function arrow() { return button.children[1] }

        function init() {
            mouseMove(host, host.width - 1, host.height - 1)
            button.extendingEnabled = true
            button.extended = false
            button.externallyPressed = false
            clicks.clear()
            entries.clear()
            tryCompare(button, "opacity", 1, 2000)
        }

        function test_click_beside_the_left_side_toggles() {
            compare(button.implicitHeight, 34)
            mouseMove(button, -6, button.height / 2)
            mouseMove(button, -5, button.height / 2)
            mouseClick(button, -5, button.height / 2)
            verify(button.extended)
            compare(clicks.count, 1)
            mouseClick(button, button.width / 2, button.height / 2)
            verify(!button.extended)
            compare(clicks.count, 2)
        }

        function test_disabled_extending_ignores_clicks_and_hides_the_arrow() {
            button.extendingEnabled = false
            button.extended = true
            mouseMove(button, button.width / 2 - 1, button.height / 2)
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button, button.width / 2, button.height / 2)
            verify(button.extended)
            compare(clicks.count, 0)
            compare(entries.count, 0)
            tryCompare(arrow(), "opacity", 0, 2000)
            tryCompare(button, "opacity", Style.color.disabled, 2000)
            button.externallyPressed = true
            compare(button.state, "disabled")
        }

        function test_arrow_shows_on_hover_or_while_extended_and_turns_on_leaving() {
            compare(arrow().opacity, 0)
            mouseMove(button, button.width / 2 - 1, button.height / 2)
            mouseMove(button, button.width / 2, button.height / 2)
            compare(entries.count, 1)
            tryCompare(arrow(), "opacity", 1, 2000)
            compare(arrow().rotation, 180)
            mouseClick(button, button.width / 2, button.height / 2)
            tryCompare(arrow(), "rotation", 0, 2000)
            Screenshots.save(host, "extending-button-open")
            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(arrow(), "rotation", 180, 2000)
            compare(arrow().opacity, 1)
        }

        function test_externally_pressed_shows_the_pressed_look() {
            button.externallyPressed = true
            compare(button.state, "pressed")
            compare(button.opacity, Style.color.pressed)
            button.externallyPressed = false
            compare(button.opacity, 1)
        }

        function test_zebra_slider_forwards_mode_and_signal_and_dims_its_texts() {
            zebra.mode = 1
            compare(zebra.sliderComponent.mode, 1)
            compare(zebra.sliderComponent.getCurrentValueForMode(), "images/slider-remote-value-current.png")
            zebra.mode = 0
            var range = zebra.sliderComponent
            var x = 6 + (range.width - 12) * range.valuePercentageMin - 3
            mouseMove(range, x - 1, range.height / 2)
            mouseMove(range, x, range.height / 2)
            mousePress(range, x, range.height / 2)
            mouseMove(range, x - 10, range.height / 2)
            mouseMove(range, x - 20, range.height / 2)
            Screenshots.save(host, "middle-zebra-slider-mid-drag")
            mouseRelease(range, x - 20, range.height / 2)
            compare(zebraModified.count, 1)
            // Without a unit the value ends 4 pixels left of the slider's right end.
            var value = zebra.children[2]
            compare(value.x + value.width, zebra.width - 4)
            compare(String(value.color), String(Style.color.foregroundT))
            zebra.enabled = false
            for (var i = 0; i < 4; ++i)
                compare(String(zebra.children[i].color), String(Style.color.foregroundDarkT), "text " + i)
            zebra.enabled = true
        }
    }
}
