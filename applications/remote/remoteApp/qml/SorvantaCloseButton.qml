import QtQuick 2.0
import "qrc:/SorvantaStyles"

// The close control of dialogs and notifications: a close icon with the caption "Close" under it
// while the pointer is over it. It dims, and may swap its icon, while held.
Item {
    id: itemRoot

    property real buttonOpacity: 1.0
    property alias iconClose: iconClose.source
    property string iconOnClose: "images/icon-dialog-close.png"

    signal clicked()

    width: 50
    height: 50
    opacity: buttonOpacity

    Image {
        id: iconClose
        anchors.centerIn: parent
        source: "images/icon-dialog-close.png"
    }

    Text {
        id: closeButtonLabel
        anchors.horizontalCenter: iconClose.horizontalCenter
        anchors.top: iconClose.bottom
        anchors.topMargin: itemRoot.height / 10
        text: qsTr("Close")
        color: Style.color.foregroundBrightT
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
        visible: mousearea.containsMouse
    }

    // Takes clicks at any opacity: notifications fade it in from 0 and still close on a click.
    MouseArea {
        id: mousearea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: itemRoot.clicked()
    }

    states: State {
        name: "pressed"
        when: mousearea.pressed
        PropertyChanges {
            target: itemRoot
            opacity: Style.color.pressed
        }
        PropertyChanges {
            target: iconClose
            source: Qt.resolvedUrl(itemRoot.iconOnClose)
        }
    }
}
