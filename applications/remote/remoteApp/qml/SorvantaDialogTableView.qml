import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/SorvantaStyles"

// The dialogs' table: no background, header or frame, rows of one fixed height with the selected
// one in the active green, and a thin handle that shows only while the table scrolls. The columns
// bring their own cell delegates.
TableView {
    id: root

    readonly property int rowHeight: 30

    backgroundVisible: false
    headerVisible: false
    frameVisible: false

    style: TableViewStyle {
        id: tableStyle

        textColor: Style.color.dialogForegroundMedium
        highlightedTextColor: Style.color.dialogForegroundBright
        transientScrollBars: true
        handleOverlap: 0

        rowDelegate: Rectangle {
            height: root.rowHeight
            color: styleData.selected ? Style.color.dialogActive : tableStyle.backgroundColor
        }
        itemDelegate: Item {}
        headerDelegate: Item {}
        handle: Rectangle {
            implicitWidth: 2
            color: Style.color.dialogActive
        }
        scrollBarBackground: Item {
            implicitWidth: 7
            implicitHeight: 20
        }
    }
}
