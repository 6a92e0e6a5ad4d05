import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The labelled sliders: captions and read-out standing on the line above the rail, settings
// found in the user's valueArray, the second caption's change, the read-out's sizes, the slider's
// mode, the disabled colours and the user-change signal.
Rectangle {
    id: host
    width: 280
    height: 420
    color: Style.color.background

    Column {
        id: column
        x: 10
        y: 10
        width: 260
        spacing: 8

        SorvantaSliderLabeled {
            id: labeled
            label1Text: "Exposure"
            valueText: "+1.0"
            valueUnitText: "EV"
            sliderComponent.max: 10
            sliderComponent.stepSize: 1
            sliderComponent.value: 6
        }
        SorvantaLabeledTwoStateSlider {
            id: twoState
            label1Text: "Gamma"
            valueText: "1.20"
            sliderComponent.min: 0.5
            sliderComponent.max: 2
            sliderComponent.stepSize: 0.01
            sliderComponent.value: 1.2
            secondaryValue: 1
        }
        ShutterSlider {
            id: shutter
        }
        SorvantaSliderLabeled {
            id: remoteAtCreation
            property var valueArray: [100, 200, 400]
            label1Text: "Zoom"
            valueText: "100"
            valueUnitText: "%"
            mode: 1
            sliderComponent.max: 2
            sliderComponent.stepSize: 1
        }
    }

    SignalSpy {
        id: labeledModified
        target: labeled
        signalName: "valueModifiedByUser"
    }
    SignalSpy {
        id: labeledPressed
        target: labeled
        signalName: "pressed"
    }
    SignalSpy {
        id: twoStateModified
        target: twoState
        signalName: "valueModifiedByUser"
    }

    TestCase {
        name: "SorvantaSliderLabeled"
        when: windowShown

        function label1(c) { return c.children[0] }
        // Both controls: the StateGroup of the two-state one is no item, so the children agree.
        function label2(c) { return c.children[1] }
        function valueTextItem(c) { return c.children[2] }
        function unit(c) { return c.children[3] }
        function anchorline(c) { return c.children[4] }
        function currentDot(c) { return c.sliderComponent.children[0].children[1].children[1].children[1] }

        function init() {
            // The pointer away from every handle, wherever the display put it.
            mouseMove(host, host.width - 2, host.height - 1)
            mouseMove(host, host.width - 1, host.height - 1)
            for (var i = 0; i < column.children.length; ++i) {
                column.children[i].enabled = true
                column.children[i].label2Text = ""
            }
            labeled.valueUnitText = "EV"
            twoState.valueUnitText = ""
            labeled.valueTextFontPixelSize = 36
            labeled.mode = 0
            labeledModified.clear()
            labeledPressed.clear()
            twoStateModified.clear()
        }

        function bottom(item) { return item.y + item.height }
        function baseline(item) { return item.y + item.baselineOffset }

        function test_caption_stands_on_the_line_or_above_the_second_caption_data() {
            return [
                { tag: "labelled", control: "labeled", second: "", twoState: false },
                { tag: "labelled with second line", control: "labeled", second: "ISO 400", twoState: false },
                { tag: "two-state", control: "twoState", second: "", twoState: true },
                { tag: "two-state with second line", control: "twoState", second: "default 1.00", twoState: true },
            ]
        }
        function test_caption_stands_on_the_line_or_above_the_second_caption(data) {
            var c = data.control === "labeled" ? labeled : twoState
            c.label2Text = data.second
            var line = anchorline(c).y
            compare(line, c.sliderComponent.y - 20)
            compare(c.sliderComponent.y + c.sliderComponent.height, c.height - 14)
            if (data.second === "") {
                if (data.twoState)
                    compare(baseline(label1(c)), line, "the caption's baseline on the line")
                else
                    compare(bottom(label1(c)), line, "the caption's bottom on the line")
            } else {
                compare(bottom(label1(c)), label2(c).y, "the caption above the second line")
                if (data.twoState)
                    compare(baseline(label2(c)), line)
                else
                    compare(bottom(label2(c)), line)
            }
            compare(baseline(valueTextItem(c)), line, "the read-out stands on the line")
            compare(c.implicitHeight, valueTextItem(c).height + 20 + c.sliderComponent.height)
        }

        function test_read_out_without_unit_stands_4_pixels_from_the_edge() {
            compare(valueTextItem(labeled).x + valueTextItem(labeled).width, unit(labeled).x - 4)
            compare(unit(labeled).x + unit(labeled).width, 260)
            compare(baseline(unit(labeled)), baseline(valueTextItem(labeled)))
            labeled.valueUnitText = ""
            verify(!unit(labeled).visible)
            compare(valueTextItem(labeled).x + valueTextItem(labeled).width, 260 - 4)
            compare(valueTextItem(twoState).x + valueTextItem(twoState).width, 260 - 4)
        }

        function test_set_value_finds_the_setting_by_strict_equality() {
            shutter.setValue(4)
            compare(shutter.sliderComponent.value, 2)
            compare(shutter.valueText, "1/4")
            shutter.setValue(8)
            compare(shutter.sliderComponent.value, 3)
            shutter.setValue(3)
            compare(shutter.sliderComponent.value, 0, "an unlisted setting gives the first position")
            shutter.setValue(8)
            shutter.setValue("4")
            compare(shutter.sliderComponent.value, 0, "a text is not the number")
            // valueArray declared on the instance.
            remoteAtCreation.setValue(400)
            compare(remoteAtCreation.sliderComponent.value, 2)
            compare(remoteAtCreation.getArrayValue(200), 1)
            // The two-state control writes the value itself.
            twoState.setValue(1.5)
            compare(twoState.sliderComponent.value, 1.5)
            twoState.setValue(1.2)
        }

        function test_second_caption_slides_in_one_and_changes_at_once_in_the_other() {
            var settled = function() {
                return !label2(labeled).__transitionRunning && label2(labeled).__pendingComponent === undefined
            }
            // An earlier case's caption may still be sliding out.
            tryVerify(settled, 2000)
            labeled.label2Text = "ISO 400"
            tryVerify(settled, 2000)
            compare(label2(labeled)._activeLabel.text, "ISO 400")
            labeled.label2Text = "ISO 800"
            verify(label2(labeled).__transitionRunning, "the label animator slides the new text in")
            tryVerify(function() { return !label2(labeled).__transitionRunning }, 2000)
            compare(label2(labeled)._activeLabel.text, "ISO 800")
            twoState.label2Text = "default 1.00"
            compare(label2(twoState).text, "default 1.00")
            twoState.label2Text = "default 1.10"
            compare(label2(twoState).text, "default 1.10", "no animation")
            Screenshots.save(column, "labelled-sliders")
        }

        function test_read_out_sizes_and_line_heights_data() {
            return [
                { tag: "50", size: 50, mode: Text.FixedHeight, lineHeight: 50 },
                { tag: "36", size: 36, mode: Text.ProportionalHeight, lineHeight: 1 },
            ]
        }
        function test_read_out_sizes_and_line_heights(data) {
            labeled.valueTextFontPixelSize = data.size
            var text = valueTextItem(labeled)
            compare(text.font.pixelSize, data.size)
            compare(text.lineHeightMode, data.mode)
            compare(text.lineHeight, data.lineHeight)
            if (data.size === 50)
                compare(text.height, 50)
            compare(baseline(text), anchorline(labeled).y)
        }

        function test_mode_at_creation_and_later_shows_the_remote_artwork() {
            compare(remoteAtCreation.sliderComponent.mode, 1)
            compare(String(currentDot(remoteAtCreation).source), "qrc:/images/slider-remote-value-current.png")
            compare(String(currentDot(labeled).source), "qrc:/images/slider-value-current.png")
            labeled.mode = 1
            compare(String(currentDot(labeled).source), "qrc:/images/slider-remote-value-current.png")
            // The dot drawn in the remote blue.
            var at = currentDot(labeled).mapToItem(host, 3, 3)
            var image = grabImage(host)
            verify(image.blue(at.x, at.y) > 150 && image.red(at.x, at.y) < 120, "remote dot " + image.pixel(at.x, at.y))
            labeled.mode = 0
            compare(String(currentDot(labeled).source), "qrc:/images/slider-value-current.png")
        }

        function test_disabled_colours_and_input() {
            var controls = [labeled, twoState]
            for (var i = 0; i < controls.length; ++i) {
                var c = controls[i]
                c.label2Text = "second"
                c.valueUnitText = "u"
                c.enabled = false
                var texts = [label1(c), label2(c), valueTextItem(c), unit(c)]
                for (var t = 0; t < texts.length; ++t)
                    compare(String(texts[t].color), String(Style.color.foregroundDarkT), c.label1Text + " text " + t)
                compare(c.sliderComponent.opacity, Style.color.disabled)
                var before = c.sliderComponent.value
                mouseClick(c.sliderComponent, 20, 6)
                compare(c.sliderComponent.value, before)
            }
            Screenshots.save(column, "labelled-sliders-disabled")
            compare(labeledModified.count, 0)
            compare(twoStateModified.count, 0)
            labeled.enabled = true
            compare(String(label1(labeled).color), String(Style.color.foregroundT))
            compare(String(valueTextItem(labeled).color), String(Style.color.foregroundT))
            compare(String(unit(labeled).color), String(Style.color.foregroundMediumT))
        }

        function test_one_user_change_per_release_also_without_a_change() {
            var s = labeled.sliderComponent
            var handleX = 6 + 0.6 * (260 - 12)
            mouseMove(s, handleX, 6)
            mouseClick(s, handleX, 6)
            compare(s.value, 6)
            compare(labeledModified.count, 1)
            compare(labeledPressed.count, 1)
            mouseMove(s, 6 + 0.2 * 248, 6)
            mouseClick(s, 6 + 0.2 * 248, 6)
            compare(s.value, 2)
            compare(labeledModified.count, 2)
            s.value = 6
            var t = twoState.sliderComponent
            mouseMove(t, 6 + 0.9 * 248, 6)
            mouseClick(t, 6 + 0.9 * 248, 6)
            compare(twoStateModified.count, 1)
            twoState.setValue(1.2)
        }
    }
}
