import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialogs' table and separator: fixed row height, the selected row's fill, the thin transient
// handle, empty cells without delegates; the separator reaching into the side margins.
Rectangle {
    id: host
    width: 520
    height: 300
    color: "#EDEDED"

    SorvantaDialogTableView {
        id: table
        x: 10
        y: 10
        width: 220
        height: 150
        model: 12
        TableViewColumn {
            role: "display"
            delegate: Item {
                implicitHeight: 55
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "camera " + styleData.row
                    color: styleData.textColor
                }
            }
        }
    }

    SorvantaDialogTableView {
        id: bare
        x: 250
        y: 10
        width: 220
        height: 150
        model: 3
        TableViewColumn { role: "display" }
    }

    Item {
        id: content
        x: 60
        y: 200
        width: 400
        height: 20
        SorvantaDialogSeparator { id: separator }
    }

    TestCase {
        name: "SorvantaDialogTableView"
        when: windowShown

        function rows(view) {
            var found = []
            function walk(item) {
                if (item.styleData !== undefined && item.rowIndex !== undefined && item.item && item.item.color !== undefined)
                    found.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(view)
            return found
        }
        function rgb(image, x, y) { return [image.red(x, y), image.green(x, y), image.blue(x, y)] }

        function init() {
            separator.sideMargins = 40
            table.selection.clear()
            table.positionViewAtRow(0, ListView.Beginning)
        }

        function test_rows_are_thirty_pixels_and_the_selected_one_is_green() {
            mouseClick(table, 60, 30 + 15)
            compare(table.currentRow, 1)
            var image = grabImage(host)
            var p = table.mapToItem(host, 150, 30 + 15)
            compare(rgb(image, p.x, p.y), [0x5d, 0x8f, 0x3a])
            p = table.mapToItem(host, 150, 15)
            compare(rgb(image, p.x, p.y), [0xed, 0xed, 0xed], "other rows transparent")
            p = table.mapToItem(host, 150, 60 + 15)
            compare(rgb(image, p.x, p.y), [0xed, 0xed, 0xed])
            // The row's edges lie 30 pixels apart although the cells ask for 55.
            p = table.mapToItem(host, 150, 30)
            compare(rgb(image, p.x, p.y), [0x5d, 0x8f, 0x3a])
            p = table.mapToItem(host, 150, 59)
            compare(rgb(image, p.x, p.y), [0x5d, 0x8f, 0x3a])
            p = table.mapToItem(host, 150, 60)
            compare(rgb(image, p.x, p.y), [0xed, 0xed, 0xed])
            compare(table.flickableItem.contentHeight, 12 * 30)
            Screenshots.save(host, "table-selected-row")
        }

        // The handle's pixels in the table's right strip: the columns that differ from the dialog's
        // background, with the colour of the first.
        function handleColumns(image) {
            var columns = [], colour = null
            for (var x = table.width - 10; x < table.width; ++x)
                for (var y = 0; y < table.height; y += 2) {
                    var p = table.mapToItem(host, x, y)
                    var c = rgb(image, p.x, p.y)
                    if (c[0] !== 0xed || c[1] !== 0xed || c[2] !== 0xed) {
                        columns.push(x)
                        colour = colour || c
                        break
                    }
                }
            return { columns: columns, colour: colour }
        }

        function test_a_long_table_shows_the_thin_handle_while_it_scrolls() {
            tryVerify(function () { return handleColumns(grabImage(host)).columns.length === 0 }, 3000, "hidden while still")
            var found
            tryVerify(function () {
                mouseWheel(table, 100, 60, 0, -120)
                found = handleColumns(grabImage(host))
                return found.columns.length > 0
            })
            Screenshots.save(host, "table-scrolling")
            verify(table.flickableItem.contentY > 0)
            // Two pixels wide in the active green, on an undrawn track.
            compare(found.columns.length, 2)
            compare(found.columns[1] - found.columns[0], 1)
            compare(found.colour, [0x5d, 0x8f, 0x3a])
        }

        function test_without_delegates_the_rows_are_empty() {
            var image = grabImage(host)
            for (var y = 2; y < 90; y += 4)
                for (var x = 2; x < 200; x += 6) {
                    var p = bare.mapToItem(host, x, y)
                    compare(rgb(image, p.x, p.y), [0xed, 0xed, 0xed], "at " + x + ", " + y)
                }
        }

        function test_separator_reaches_into_the_side_margins() {
            compare(separator.width, 480)
            compare(separator.height, 1)
            compare(separator.mapToItem(host, 0, 0).x, content.x - 40)
            var image = grabImage(host)
            var y = separator.mapToItem(host, 0, 0).y
            verify(image.red(content.x - 39, y) < 0xed, "drawn in the margin")
            verify(image.red(content.x - 39, y) > 0x41, "at 30 %")
            compare(image.red(content.x - 41, y), 0xed)
            compare(image.red(content.x + 440, y), 0xed)
            separator.sideMargins = 0
            compare(separator.width, 400)
            compare(separator.x, 0)
        }
    }
}
