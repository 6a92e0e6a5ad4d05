import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The scroll area moves what is declared inside it into its flickable; the file dialog takes the
// host's main window, and has none without one.
Rectangle {
    id: host
    width: 260
    height: 140
    color: Style.color.backgroundDialog

    SorvantaFlickable {
        id: area
        x: 10
        y: 10
        width: 200
        height: 120
        flickable.contentHeight: column.height
        flickable.clip: true

        Rectangle { id: first; width: 200; height: 100; color: "#5D8F3A" }
        Rectangle { id: second; y: 100; width: 200; height: 100; color: "#A0CA64" }
        Column {
            id: column
            y: 200
            Repeater {
                model: 4
                SorvantaDialogText { type: b2; text: "line " + index }
            }
        }
    }

    SorvantaFileDialog {
        id: plainDialog
    }

    TestCase {
        name: "SorvantaFlickable"
        when: windowShown

        function test_declared_items_end_in_the_flickables_content_in_order() {
            var content = area.flickable.contentItem.children
            compare(content.length, 3)
            compare(content[0], first)
            compare(content[1], second)
            compare(content[2], column)
            compare(area.children[0].children.length, 0)
            compare(area.scrollbar.flickable, area.flickable)
        }

        function test_content_scrolls_with_the_flickable_and_shows_the_bar() {
            area.flickable.contentY = 60
            compare(second.mapToItem(host, 0, 0).y, 10 + 100 - 60)
            compare(area.scrollbar.opacity, 1)
            var shot = grabImage(host)
            compare(shot.pixel(100, 20), Qt.rgba(0x5d / 255, 0x8f / 255, 0x3a / 255, 1))
            compare(shot.pixel(100, 60), Qt.rgba(0xa0 / 255, 0xca / 255, 0x64 / 255, 1))
            Screenshots.save(host, "flickable")
        }

        function test_a_late_item_moves_in_too() {
            var late = createTemporaryQmlObject("import QtQuick 2.5; Item {}", area.children[0])
            compare(late.parent, area.flickable.contentItem)
            compare(area.children[0].children.length, 0)
        }

        function test_file_dialog_takes_the_hosts_main_window() {
            compare(plainDialog.parentWindow, null)
            var hosted = createTemporaryObject(Qt.createComponent("MainWindowHost.qml"), host)
            verify(hosted)
            compare(hosted.dialog.parentWindow, hosted)
            compare(hosted.dialog.title, "Choose a clip")
            verify(!hosted.dialog.visible)
        }
    }
}
