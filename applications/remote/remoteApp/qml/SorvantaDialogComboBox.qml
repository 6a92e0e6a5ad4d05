import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/SorvantaStyles"

// The dialogs' drop-down choice: a white face with the drop-down arrow at its right edge and the
// highlight frame while it has the focus. Label and menu are Qt's own.
ComboBox {
    id: rootItem

    style: ComboBoxStyle {
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 12
        textColor: control.enabled ? Style.color.dialogForegroundDark : Style.color.dialogForegroundMedium
        selectedTextColor: Style.color.dialogForegroundBright
        selectionColor: Style.color.dialogActive

        background: Rectangle {
            implicitWidth: 120
            implicitHeight: 20
            color: Style.color.dialogForegroundBright
            opacity: control.enabled ? 1 : Style.color.disabled

            Image {
                id: arrow

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/images/icon-dialog-dropdown.png"
                opacity: control.pressed ? Style.color.pressed : 1
            }

            Rectangle {
                id: focusFrame

                anchors.fill: parent
                color: "transparent"
                border.width: 2
                border.color: Style.color.dialogHighlight
                visible: control.activeFocus
            }
        }
    }
}
