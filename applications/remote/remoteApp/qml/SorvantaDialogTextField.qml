import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/SorvantaStyles"

// The dialogs' one-line text field: white, or transparent over a coloured panel, with a thin
// attention-coloured border while its content is invalid.
TextField {
    id: rootItem

    property bool transparentBackground: false
    property bool invalidContent: false

    style: TextFieldStyle {
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 12
        padding.top: 3
        padding.bottom: 3
        textColor: rootItem.transparentBackground ? Style.color.dialogForegroundDarkish : Style.color.dialogForegroundDark

        background: Rectangle {
            implicitWidth: 100
            implicitHeight: 20
            color: rootItem.transparentBackground ? Style.color.transparent : Style.color.dialogForegroundBright
            border.color: Style.color.attention
            border.width: rootItem.invalidContent ? 1 : 0
        }
    }
}
