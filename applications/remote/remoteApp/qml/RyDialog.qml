import QtQuick 2.4
import "qrc:/SorvantaStyles"
import "qrc:/"

// The older kit's dialog frame: a title, the items declared inside it stacked below, and a close
// button in the top-right corner. The frame only shows the button; its user decides what a click
// does. The height is the children's bounding box, from the close button's top to the column's
// bottom, so the column's last 14 pixels hang below the frame.
Rectangle {
    id: itemRoot

    property bool isOverlay: false
    property color backgroundColor: Style.color.activeMedium
    property string title: qsTr("Dialog")
    default property alias contentChildren: content.children

    height: childrenRect.height
    color: isOverlay ? "transparent" : backgroundColor
    border.width: isOverlay ? 1 : 0
    border.color: Style.color.foregroundBright

    Column {
        id: column
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.leftMargin: Style.margin.dialogPaddingLeft
        anchors.topMargin: Style.margin.dialogPaddingTop
        anchors.rightMargin: Style.margin.dialogPaddingRight

        Text {
            id: dialogTitle
            text: itemRoot.title
            color: Style.color.foregroundT
            font.family: SorvantaFonts.lightHeadline.name
            font.pixelSize: 40
            lineHeightMode: Text.FixedHeight
            lineHeight: 46
            wrapMode: Text.NoWrap
        }

        Item {
            width: column.width
            height: 50
        }

        Column {
            id: content
            width: column.width
        }

        Item {
            width: column.width
            height: Style.margin.dialogPaddingBottom
        }
    }

    RyCloseButton {
        id: closeButton
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 14
        anchors.rightMargin: 14
    }
}
