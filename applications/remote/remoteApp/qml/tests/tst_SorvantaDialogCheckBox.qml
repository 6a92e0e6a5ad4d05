import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialogs' check box and radio button: label lines and the informative text, the box level
// with a wrapped label's first line, Space on its release (and X11's auto-repeat), the pressed and
// disabled looks, the radio ring's pressed look and the click on its label.
Rectangle {
    id: host
    width: 480
    height: 320
    color: "#EDEDED"

    Column {
        id: column
        x: 10
        y: 10
        spacing: 10
        // The check box leaves Space to its parents too.
        property int spaces: 0
        Keys.onReleased: if (event.key === Qt.Key_Space) ++spaces
        SorvantaDialogCheckBox {
            id: box
            width: 300
            text: "Automatically connect to this camera in the future"
            informativeText: "(you can change this in Network Settings)"
        }
        SorvantaDialogCheckBox {
            id: plain
            width: 300
            text: "Plain"
        }
        SorvantaDialogCheckBox {
            id: wrapped
            width: 120
            text: "A label long enough to wrap onto more lines"
        }
        SorvantaDialogCheckBox {
            id: ticked
            width: 300
            text: "Ticked and disabled"
            checked: true
            enabled: false
        }
        ExclusiveGroup { id: group }
        SorvantaDialogRadioButton {
            id: radio
            width: 300
            text: "Eight sensors"
            informativeText: "All sensors at the full rate, which the camera's fan keeps up with"
            exclusiveGroup: group
        }
        SorvantaDialogRadioButton {
            id: radio2
            width: 300
            text: "Four sensors"
            exclusiveGroup: group
            checked: true
        }
    }
    SignalSpy { id: clicks; target: box; signalName: "clicked" }

    TestCase {
        name: "SorvantaDialogCheckBox"
        when: windowShown

        function part(item, name) {
            var found = null
            function walk(x) {
                if (x.objectName === name || (name === "labelText" && x.text === item.text && x.wrapMode !== undefined)
                        || (name === "informative" && x.text === item.informativeText && x.wrapMode !== undefined))
                    found = found || x
                for (var k = 0; k < x.children.length; ++k)
                    walk(x.children[k])
            }
            walk(item)
            return found
        }
        function indicator(b) { return b.children[0] }
        function labelRoot(b) { return b.children[1] }

        function init() {
            box.enabled = true
            box.checked = false
            box.focus = false
            clicks.clear()
            tryCompare(indicator(box), "opacity", 1)
        }

        function test_label_lines_and_informative_text() {
            compare(plain.height, 14)
            compare(part(plain, "labelText").height, 14)
            var label = part(box, "labelText"), info = part(box, "informative")
            compare(info.y, label.y + label.height + 3)
            compare(box.height, label.height + 3 + info.height)
            compare(box.implicitWidth, 14 + 6 + label.implicitWidth)
            compare(part(wrapped, "labelText").lineCount > 1, true)
            compare(part(wrapped, "labelText").height, 14 * part(wrapped, "labelText").lineCount)
            compare(wrapped.height, 14 * part(wrapped, "labelText").lineCount)
            compare(indicator(wrapped).y, 0, "the box is level with the first line")
            Screenshots.save(host, "checkboxes-and-radios")
        }

        function test_click_toggles_on_release_inside_and_dims_while_held() {
            mousePress(indicator(box), 7, 7)
            compare(indicator(box).opacity, Style.color.pressed)
            compare(box.checked, false)
            mouseRelease(indicator(box), 7, 7)
            compare(box.checked, true)
            compare(clicks.count, 1)
            compare(indicator(box).color, Style.color.dialogActive)
            // Pressed on the label, released outside: nothing.
            var label = part(box, "labelText")
            mousePress(label, 10, 5)
            compare(indicator(box).opacity, Style.color.pressed)
            mouseMove(host, host.width - 5, host.height - 5)
            mouseRelease(host, host.width - 5, host.height - 5)
            compare(box.checked, true)
            compare(clicks.count, 1)
            mouseClick(label, 10, 5)
            compare(box.checked, false)
            compare(clicks.count, 2)
            // The informative text takes no clicks.
            mouseClick(part(box, "informative"), 10, 5)
            compare(clicks.count, 2)
        }

        function test_space_toggles_on_its_release_and_ignores_repeats() {
            box.forceActiveFocus()
            verify(sendKey(box, Qt.Key_Space, true, false))
            compare(box._spacePressed, true)
            compare(box.checked, false)
            for (var i = 0; i < 3; ++i) {
                verify(sendKey(box, Qt.Key_Space, false, true))
                verify(sendKey(box, Qt.Key_Space, true, true))
            }
            compare(box.checked, false)
            verify(sendKey(box, Qt.Key_Space, false, false))
            compare(box.checked, true)
            compare(clicks.count, 1)
            verify(column.spaces > 0, "the key travels on")
            // A release alone toggles too.
            verify(sendKey(box, Qt.Key_Space, false, false))
            compare(box.checked, false)
            compare(clicks.count, 2)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(box.checked, false)
            compare(clicks.count, 2)
            // The focus frame.
            compare(indicator(box).border.color, Style.color.dialogHighlight)
        }

        function test_disabled_box_ignores_input_and_fades() {
            box.forceActiveFocus()
            box.enabled = false
            tryVerify(function () { return indicator(box).opacity < 1 && indicator(box).opacity > 0.3 })
            verify(labelRoot(box).opacity < 1)
            tryCompare(indicator(box), "opacity", Style.color.disabled)
            tryCompare(labelRoot(box), "opacity", Style.color.disabled)
            mouseClick(indicator(box), 7, 7)
            verify(sendKey(box, Qt.Key_Space, true, false))
            verify(sendKey(box, Qt.Key_Space, false, false))
            compare(box.checked, false)
            compare(clicks.count, 0)
            box.enabled = true
            tryCompare(labelRoot(box), "opacity", 1)
        }

        function test_checked_from_code_emits_nothing() {
            var image = grabImage(host)
            var p = indicator(box).mapToItem(host, 2, 2)
            compare(image.pixel(p.x, p.y), Style.color.dialogForegroundBright)
            box.checked = true
            compare(clicks.count, 0)
            image = grabImage(host)
            compare(image.pixel(p.x, p.y), Style.color.dialogActive)
            // The white tick in the middle of the green box.
            var c = indicator(box).mapToItem(host, 7, 7)
            verify(image.red(c.x, c.y) > 0xd0 || image.red(c.x - 1, c.y + 1) > 0xd0, "tick drawn")
            box.checked = false
            compare(clicks.count, 0)
        }

        function test_focus_frame_only_with_active_focus() {
            var p = indicator(box).mapToItem(host, 0, 7)
            compare(grabImage(host).pixel(p.x, p.y), Style.color.dialogForegroundBright)
            box.forceActiveFocus()
            compare(grabImage(host).pixel(p.x, p.y), Style.color.dialogHighlight)
            Screenshots.save(host, "checkbox-focused")
            plain.forceActiveFocus()
            compare(grabImage(host).pixel(p.x, p.y), Style.color.dialogForegroundBright)
        }

        function ringImage(r) {
            var found = null
            function walk(x) {
                if (x.source !== undefined && String(x.source).indexOf("radiobutton") >= 0)
                    found = x
                for (var k = 0; k < x.children.length; ++k)
                    walk(x.children[k])
            }
            walk(r)
            return found
        }

        function test_radio_ring_pressed_and_the_label_click_data() {
            return [ { tag: "unselected", button: radio }, { tag: "selected", button: radio2 } ]
        }
        function test_radio_ring_pressed_and_the_label_click(data) {
            var r = data.button
            mousePress(r, 8, 8)
            compare(String(ringImage(r).source), "qrc:/images/icon-dialog-radiobutton-on.png")
            compare(ringImage(r).opacity, Style.color.pressed)
            mouseRelease(r, 8, 8)
            verify(r.checked)
            compare(ringImage(r).opacity, 1)
        }

        // The ring's frame shows one pixel round the 16-pixel image, anti-aliased: probe its top.
        function highlighted(r) {
            var ring = ringImage(r).parent
            var p = ring.mapToItem(host, ring.width / 2, 0)
            var image = grabImage(host)
            var c = [image.red(p.x, p.y), image.green(p.x, p.y), image.blue(p.x, p.y)]
            return Math.abs(c[0] - 0xa0) + Math.abs(c[1] - 0xca) + Math.abs(c[2] - 0x64) < 30
        }
        function test_radio_focus_ring_only_with_active_focus() {
            verify(!highlighted(radio))
            radio.forceActiveFocus()
            verify(highlighted(radio))
            plain.forceActiveFocus()
            verify(!highlighted(radio))
        }

        function test_radio_informative_text_and_label_click() {
            var info = part(radio, "informative")
            verify(info.visible)
            compare(info.lineHeight, 14)
            verify(info.lineCount > 1)
            compare(info.height, 14 * info.lineCount)
            verify(!part(radio2, "informative").visible)
            compare(radio2.height, 16, "no informative text, no height for it")
            verify(radio.height >= 16 + info.height)
            radio2.checked = true
            var label = part(radio, "labelText")
            compare(label.height, 16)
            mouseClick(label, 20, 8)
            verify(radio.checked)
            verify(!radio2.checked)
            compare(String(ringImage(radio2).source), "qrc:/images/icon-dialog-radiobutton.png")
        }
    }
}
