import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialog file chooser: the dimmed default text, the reset icon's hover and click, Browse
// opening the file dialog in the documents folder, an accepted file left to the owner, the row
// laid out from the right, and file URLs turned into local paths.
Rectangle {
    id: host
    width: 560
    height: 140
    color: Style.color.backgroundDialog

    Item {
        x: 20
        y: 20
        width: 480
        height: 40
        SorvantaDialogFileChooser {
            id: chooser
            label: "Calibration file"
            defaultText: "No file chosen"
            resetable: true
        }
    }
    Item {
        x: 20
        y: 80
        width: 480
        height: 40
        SorvantaDialogFileChooser { id: blank }
    }
    SignalSpy { id: resets; target: chooser; signalName: "reseted" }

    TestCase {
        name: "SorvantaDialogFileChooser"
        when: windowShown

        function resetIcon() {
            for (var k = 0; k < chooser.children.length; ++k)
                if (String(chooser.children[k].source).indexOf("icon-dialog-remove") >= 0)
                    return chooser.children[k]
            return null
        }
        function left(item) { return item.mapToItem(host, 0, 0).x }

        function init() {
            chooser.text = ""
            resets.clear()
            mouseMove(host, 5, host.height - 5)
        }

        function test_default_text_is_dimmed_and_a_set_text_is_not() {
            compare(chooser.textField.text, "No file chosen")
            compare(chooser.textField.opacity, Style.color.disabled)
            verify(chooser.textField.readOnly)
            Screenshots.save(host, "filechooser-default")
            chooser.text = "/tmp/calibration.json"
            compare(chooser.textField.text, "/tmp/calibration.json")
            compare(chooser.textField.opacity, 1)
            compare(blank.textField.text, "")
            compare(blank.textField.opacity, Style.color.disabled)
        }

        function test_row_is_laid_out_from_the_right() {
            compare(left(chooser.button) + chooser.button.width, left(chooser) + chooser.width)
            compare(chooser.button.width, 80)
            compare(chooser.button.height, 20)
            compare(chooser.textField.width, 240)
            compare(left(chooser.textField) + 240 + 10, left(chooser.button))
            compare(left(chooser.labelComponent), left(chooser))
            compare(left(chooser.labelComponent) + chooser.labelComponent.width + 10, left(chooser.textField))
            compare(chooser.labelComponent.horizontalAlignment, Text.AlignRight)
            compare(chooser.labelComponent.verticalAlignment, Text.AlignVCenter)
            compare(chooser.labelComponent.height, chooser.button.height)
            compare(chooser.height, 20)
            chooser.transparentTextFieldBackground = true
            compare(chooser.textField.mapToItem(chooser.button, 0, 0).y, -2)
            chooser.transparentTextFieldBackground = false
            compare(chooser.textField.mapToItem(chooser.button, 0, 0).y, 0)
        }

        function test_reset_icon_shows_with_a_text_and_brightens_on_hover() {
            var icon = resetIcon()
            verify(!icon.visible)
            chooser.text = "/tmp/calibration.json"
            verify(icon.visible)
            compare(icon.opacity, 0.3)
            compare(left(icon), left(chooser) + chooser.width + 10)
            // Moved again while waiting: a window that appears under the pointer takes the hover.
            var step = 0, partial = false
            tryVerify(function () {
                mouseMove(icon, 9 + (step++ % 2), 9)
                partial = partial || (icon.opacity > 0.3 && icon.opacity < 1)
                return icon.opacity === 1
            })
            verify(partial, "rises, does not jump")
            Screenshots.save(host, "filechooser-path-reset-hovered")
            mouseMove(host, 5, host.height - 5)
            tryCompare(icon, "opacity", 0.3)

            mouseClick(icon, 9, 9)
            compare(resets.count, 1)
            compare(chooser.text, "/tmp/calibration.json")
            chooser.resetable = false
            verify(!icon.visible)
            chooser.resetable = true
        }

        function test_browse_opens_the_dialog_in_the_documents_folder() {
            verify(String(chooser.fileDialog.folder).match(/\/filechooser-home\/Documents\/?$/),
                   String(chooser.fileDialog.folder))
            mouseClick(chooser.button, 40, 10)
            tryCompare(chooser.fileDialog, "visible", true)
            chooser.fileDialog.close()
            tryCompare(chooser.fileDialog, "visible", false)
            // Accepting a file is the owner's to act on.
            chooser.fileDialog.accepted()
            compare(chooser.text, "")
            compare(chooser.textField.text, "No file chosen")
        }

        function test_url_to_local_file_data() {
            return [
                { tag: "plain", url: "file:///home/name", path: "/home/name" },
                { tag: "encoded", url: "file:///tmp/a%20b/%C3%A9t%C3%A9.mov", path: "/tmp/a b/été.mov" },
                { tag: "hash", url: "file:///tmp/take%233.mov", path: "/tmp/take#3.mov" },
                { tag: "percent", url: "file:///tmp/100%25.mov", path: "/tmp/100%.mov" },
                { tag: "question mark", url: "file:///tmp/why%3F.mov", path: "/tmp/why?.mov" },
                { tag: "malformed escape", url: "file:///tmp/50%zz.mov", path: "/tmp/50%zz.mov" },
                { tag: "broken UTF-8", url: "file:///tmp/%C3.mov", path: "/tmp/%C3.mov" },
            ]
        }
        function test_url_to_local_file(data) {
            compare(chooser.urlToLocalFile(data.url), data.path)
        }

        // A url value, as the file dialog gives it, in its readable form (the test's home holds
        // "Documents/take#3/a b").
        function test_url_value_to_local_file() {
            var documents = String(chooser.fileDialog.shortcuts.documents)
            chooser.fileDialog.folder = documents + "/take%233/a%20b"
            compare(chooser.urlToLocalFile(chooser.fileDialog.folder), chooser.urlToLocalFile(documents) + "/take#3/a b")
            chooser.fileDialog.folder = documents
        }
    }
}
