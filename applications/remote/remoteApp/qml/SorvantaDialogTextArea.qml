import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialogs' multi-line text input: no frame and no scroll bar of its own; the dialog scrollbar
// runs inside its right edge. Tab moves the focus on. Invalid content gets the text field's border.
TextArea {
    id: root

    property bool transparentBackground: false
    property bool invalidContent: false

    width: parent ? parent.width : 0
    height: 120
    frameVisible: false
    verticalScrollBarPolicy: Qt.ScrollBarAlwaysOff
    tabChangesFocus: true

    style: TextAreaStyle {
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 12
        textColor: root.transparentBackground ? Style.color.dialogForegroundDarkish : Style.color.dialogForegroundDark
        backgroundColor: root.transparentBackground ? Style.color.transparent : Style.color.dialogForegroundBright
    }

    SorvantaDialogScrollbar {
        id: scrollbar

        flickable: root.flickableItem
        anchors.top: root.top
        anchors.right: root.right
        anchors.rightMargin: 0
    }

    Rectangle {
        id: invalidContentBorder

        anchors.fill: parent
        color: "transparent"
        border.color: Style.color.attention
        border.width: 1
        visible: root.invalidContent
    }
}
