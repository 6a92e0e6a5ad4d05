import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The audio gain slider: the two placements of the automatic-gain button, the toggle that takes
// the slider out of use, the push button's held look and signal, the listed values and the steps.
Rectangle {
    id: host
    width: 280
    height: 200
    color: Style.color.background

    Column {
        id: column
        x: 10
        y: 30
        width: 260
        spacing: 30

        SorvantaAudioSlider {
            id: autoToggle
            label1Text: "Gain"
            label2Text: "dB"
            valueText: sliderComponent.value.toFixed(1)
            togglableAutoGain: true
            sliderComponent.max: 20
            sliderComponent.value: 10
        }
        SorvantaAudioSlider {
            id: pushed
            property var valueArray: [0, 6, 12]
            label1Text: "Gain"
            label2Text: "dB"
            valueText: sliderComponent.value.toFixed(1)
            valueUnitText: "dB"
            sliderComponent.max: 20
            sliderComponent.value: 10
        }
    }

    SignalSpy {
        id: autoGainClicks
        target: pushed
        signalName: "autoGainClicked"
    }
    SignalSpy {
        id: modified
        target: autoToggle
        signalName: "valueModifiedByUser"
    }

    TestCase {
        name: "SorvantaAudioSlider"
        when: windowShown

        function label2(c) { return c.children[1] }
        function valueTextItem(c) { return c.children[2] }
        function unit(c) { return c.children[3] }
        function toggle(c) { return c.children[4] }
        function button(c) { return c.children[7] }

        function init() {
            mouseMove(host, host.width - 2, host.height - 1)
            mouseMove(host, host.width - 1, host.height - 1)
            if (autoToggle.autoGainToggled)
                mouseClick(toggle(autoToggle))
            autoToggle.sliderComponent.value = 10
            pushed.sliderComponent.value = 10
            autoGainClicks.clear()
            modified.clear()
        }

        function test_the_two_placements() {
            var t = autoToggle.sliderComponent
            compare(t.width, 260, "the toggle placement leaves the slider the whole width")
            verify(toggle(autoToggle).visible && !button(autoToggle).visible)
            compare(toggle(autoToggle).x + toggle(autoToggle).width, 260)
            compare(toggle(autoToggle).y + 17, label2(autoToggle).y + 7, "level with the lower caption")
            var p = pushed.sliderComponent
            compare(p.width, 260 - 34, "the push button takes 34 pixels")
            verify(button(pushed).visible && !toggle(pushed).visible)
            compare(button(pushed).x, p.x + p.width)
            compare(button(pushed).y + 17, p.y + p.height / 2)
            // The read-out stands 4 pixels left of the unit, which ends at the hidden toggle.
            compare(unit(pushed).x + unit(pushed).width, 260 - 34)
            compare(valueTextItem(pushed).x + valueTextItem(pushed).width, unit(pushed).x - 4)
            compare(valueTextItem(autoToggle).x + valueTextItem(autoToggle).width, 260 - 34 - 4, "no unit: 4 pixels left of the toggle")
            Screenshots.save(column, "audio-sliders")
        }

        function test_toggle_disables_the_slider_and_darkens_the_read_out() {
            var icon = toggle(autoToggle)
            compare(String(icon.source), "qrc:/images/icon-auto-34.png")
            mouseClick(icon)
            verify(autoToggle.autoGainToggled)
            compare(String(icon.source), "qrc:/images/icon-auto-34-selected.png")
            verify(!autoToggle.sliderComponent.enabled)
            compare(String(valueTextItem(autoToggle).color), String(Style.color.foregroundDarkT))
            mouseMove(autoToggle.sliderComponent, 30, 6)
            mouseClick(autoToggle.sliderComponent, 30, 6)
            compare(autoToggle.sliderComponent.value, 10, "the slider ignores the press")
            compare(modified.count, 0)
            Screenshots.save(column, "audio-slider-auto-gain")
            mouseClick(icon)
            verify(!autoToggle.autoGainToggled)
            compare(String(icon.source), "qrc:/images/icon-auto-34.png")
            verify(autoToggle.sliderComponent.enabled)
            compare(String(valueTextItem(autoToggle).color), String(Style.color.foregroundT))
            // Written from outside, only the icon follows.
            autoToggle.autoGainToggled = true
            compare(String(icon.source), "qrc:/images/icon-auto-34-selected.png")
            verify(autoToggle.sliderComponent.enabled)
            autoToggle.autoGainToggled = false
        }

        function test_push_button_shows_the_selected_icon_while_held() {
            var b = button(pushed)
            mousePress(b)
            compare(String(b.source), "qrc:/images/icon-auto-34-selected.png")
            compare(autoGainClicks.count, 0)
            mouseRelease(b)
            compare(String(b.source), "qrc:/images/icon-auto-34.png")
            compare(autoGainClicks.count, 1)
        }

        function test_listed_values() {
            pushed.setValue(12)
            compare(pushed.sliderComponent.value, 2)
            pushed.setValue(5)
            compare(pushed.sliderComponent.value, 0)
            compare(pushed.getArrayValue(6), 1)
        }

        function test_presses_move_in_steps_of_a_fifth() {
            var s = autoToggle.sliderComponent
            compare(s.stepSize, 0.2)
            // A press jumps to its share of the rail's width, rounded to a step: 159 of 260 pixels
            // is 12.23, the step 12.2.
            // Each press away from the handle, which would keep the value.
            var offsets = [78, 195, 159]
            var expected = [6, 15, 12.2]
            for (var i = 0; i < offsets.length; ++i) {
                var x = 6 + offsets[i]
                mouseMove(s, x, 6)
                mouseClick(s, x, 6)
                fuzzyCompare(s.value, expected[i], 1e-9)
                compare(valueTextItem(autoToggle).text, expected[i].toFixed(1))
            }
            compare(modified.count, 3)
        }

        function test_mode_follows_after_completion() {
            var dot = autoToggle.sliderComponent.children[0].children[1].children[1].children[1]
            autoToggle.mode = 1
            compare(String(dot.source), "qrc:/images/slider-remote-value-current.png")
            autoToggle.mode = 0
            compare(String(dot.source), "qrc:/images/slider-value-current.png")
        }
    }
}
