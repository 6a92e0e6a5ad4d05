import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A form row for choosing a file, laid out from the right: the Browse button, the read-only path
// field (the dimmed default text while no path is set), the right-aligned label, and beside the row
// an optional reset icon. The owner sets the shown path from the file dialog's result; the reset
// icon only reports its click.
FocusScope {
    id: rootItem

    property alias label: label.text
    property string text: ""
    property string defaultText: ""
    property alias fileDialog: fileDialog
    property alias labelComponent: label
    property alias textField: textField
    property alias button: button
    property bool resetable: false
    property alias transparentTextFieldBackground: textField.transparentBackground

    signal reseted

    // The local path of a file URL: the scheme and the slashes before the path are cut (on Windows
    // the slash before the drive too), then the percent escapes of the rest are decoded, so that
    // spaces, "#", "%" and "?" in a name come back as themselves. A malformed escape stays as it is.
    function urlToLocalFile(fileurl) {
        var path = fileurl.toString().substring(Qt.platform.os === "windows" ? 8 : 7)
        return path.replace(/(%[0-9A-Fa-f]{2})+/g, function (escapes) {
            try {
                return decodeURIComponent(escapes)
            } catch (error) {
                return escapes
            }
        })
    }

    width: parent ? parent.width : 0
    height: childrenRect.height

    SorvantaButton {
        id: button

        text: qsTr("Browse")
        implicitWidth: 80
        implicitHeight: 20
        font.pixelSize: 12
        mode: defaultOpaqueMode
        focus: true
        anchors.right: parent.right
        anchors.top: parent.top
        onClicked: fileDialog.open()
    }

    SorvantaDialogTextField {
        id: textField

        width: 240
        anchors.right: button.left
        anchors.rightMargin: 10
        anchors.top: button.top
        anchors.topMargin: transparentBackground ? -2 : 0
        anchors.bottom: button.bottom
        readOnly: true
        text: rootItem.text !== "" ? rootItem.text : rootItem.defaultText
        opacity: rootItem.text !== "" ? 1 : Style.color.disabled
    }

    SorvantaDialogText {
        id: label

        type: bt2
        anchors.left: parent.left
        anchors.right: textField.left
        anchors.rightMargin: 10
        anchors.top: button.top
        anchors.bottom: button.bottom
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
    }

    SorvantaFileDialog {
        id: fileDialog

        folder: shortcuts.documents
    }

    Image {
        id: resetIcon

        source: "qrc:/images/icon-dialog-remove.png"
        anchors.left: parent.right
        anchors.leftMargin: 10
        anchors.top: parent.top
        opacity: 0.3
        visible: rootItem.resetable && rootItem.text !== ""

        states: State {
            name: "pressed"
            when: resetIconMouseArea.pressed || resetIconMouseArea.containsMouse
            PropertyChanges {
                target: resetIcon
                opacity: 1
            }
        }
        transitions: Transition {
            NumberAnimation {
                property: "opacity"
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        MouseArea {
            id: resetIconMouseArea

            anchors.fill: parent
            hoverEnabled: true
            onClicked: rootItem.reseted()
        }
    }
}
