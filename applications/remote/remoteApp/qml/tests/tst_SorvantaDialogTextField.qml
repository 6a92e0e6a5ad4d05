import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialogs' text field, text area and combo box: the invalid-content border, the transparent
// look switched at run time, the area's dialog scrollbar and Tab, the combo box's disabled,
// pressed and focused looks.
Rectangle {
    id: host
    width: 520
    height: 300
    color: "#A0A0A0"

    SorvantaDialogTextField { id: field; x: 10; y: 10; width: 240; text: "name@example.org" }
    Item {
        x: 10; y: 50; width: 240; height: 80
        SorvantaDialogTextArea {
            id: area
            height: 80
            text: "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten"
        }
    }
    SorvantaDialogTextField { id: next; x: 10; y: 140; width: 240 }
    SorvantaDialogComboBox { id: combo; x: 270; y: 10; width: 200; model: ["DeckLink Mini", "Second card"] }
    SorvantaDialogComboBox { id: off; x: 270; y: 50; width: 200; model: ["Disabled"]; enabled: false }

    TestCase {
        name: "SorvantaDialogTextField"
        when: windowShown

        function rgbAt(image, item, x, y) {
            var p = item.mapToItem(host, x, y)
            return [image.red(p.x, p.y), image.green(p.x, p.y), image.blue(p.x, p.y)]
        }

        function test_invalid_content_border_on_field_and_area_data() {
            return [ { tag: "field", input: field }, { tag: "area", input: area } ]
        }
        function test_invalid_content_border_on_field_and_area(data) {
            var i = data.input
            compare(rgbAt(grabImage(host), i, 0, 10), [255, 255, 255])
            i.invalidContent = true
            var image = grabImage(host)
            compare(rgbAt(image, i, 0, 10), [0xc5, 0x39, 0x31])
            compare(rgbAt(image, i, i.width - 1, 5), [0xc5, 0x39, 0x31])
            compare(rgbAt(image, i, 1, 10), [255, 255, 255])
            Screenshots.save(host, "input-invalid-" + data.tag)
            i.invalidContent = false
            compare(rgbAt(grabImage(host), i, 0, 10), [255, 255, 255])
            verify(i.text.length > 0)
        }

        function test_transparent_background_at_run_time() {
            field.transparentBackground = true
            area.transparentBackground = true
            var image = grabImage(host)
            compare(rgbAt(image, field, 3, 2), [0xa0, 0xa0, 0xa0])
            compare(rgbAt(image, area, 3, 70), [0xa0, 0xa0, 0xa0])
            compare(String(field.__panel.textColor), "#55545c")
            compare(String(area.__style.textColor), "#55545c")
            Screenshots.save(host, "input-transparent")
            field.transparentBackground = false
            area.transparentBackground = false
            image = grabImage(host)
            compare(rgbAt(image, field, 3, 2), [255, 255, 255])
            compare(rgbAt(image, area, 3, 70), [255, 255, 255])
            compare(String(field.__panel.textColor), "#414141")
            compare(String(area.__style.textColor), "#414141")
        }

        function test_area_scrolls_under_the_dialog_scrollbar_and_tab_moves_on() {
            var bar = null
            for (var k = 0; k < area.children.length; ++k)
                if (area.children[k].scrollbarNeeded !== undefined)
                    bar = area.children[k]
            verify(bar !== null)
            verify(bar.scrollbarNeeded)
            area.flickableItem.contentY = 40
            tryCompare(bar, "opacity", 1)
            var pos = bar.mapToItem(area, 0, 0)
            compare(pos.x, area.width - 12)
            compare(pos.y, 0)
            verify(!area.__verticalScrollBar.visible, "never its own")
            Screenshots.save(host, "textarea-scrollbar")
            area.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(!area.activeFocus)
            verify(area.text.indexOf("\t") < 0)
        }

        function test_combo_box_looks() {
            var image = grabImage(host)
            // Disabled: the face at 0.3 over the host, the text in the medium colour.
            var face = rgbAt(image, off, 60, 3)
            verify(Math.abs(face[0] - Math.round(0.3 * 255 + 0.7 * 0xa0)) <= 2, JSON.stringify(face))
            compare(String(off.__style.textColor), "#99979d")
            compare(String(combo.__style.textColor), "#414141")
            Screenshots.save(host, "combobox-disabled")
            // The focus frame only with active focus.
            compare(rgbAt(image, combo, 1, 10), [255, 255, 255])
            combo.forceActiveFocus()
            image = grabImage(host)
            compare(rgbAt(image, combo, 1, 10), [0xa0, 0xca, 0x64])
            Screenshots.save(host, "combobox-focused")
            next.forceActiveFocus()
            compare(rgbAt(grabImage(host), combo, 1, 10), [255, 255, 255])
        }

        function test_combo_box_arrow_dims_while_pressed() {
            var arrow = null
            function walk(x) {
                if (String(x.source).indexOf("icon-dialog-dropdown") >= 0)
                    arrow = x
                for (var k = 0; k < x.children.length; ++k)
                    walk(x.children[k])
            }
            walk(combo)
            verify(arrow !== null)
            compare(arrow.opacity, 1)
            compare(arrow.mapToItem(combo, 0, 0).x + arrow.width, combo.width)
            // A press opens the menu and holds the combo box pressed until the menu closes.
            mousePress(combo, 40, 10)
            tryCompare(arrow, "opacity", Style.color.pressed)
            mouseRelease(combo, 40, 10)
            combo.__popup.__dismissMenu()
            tryCompare(combo, "pressed", false)
            compare(arrow.opacity, 1)
            compare(combo.currentIndex, 0)
        }
    }
}
