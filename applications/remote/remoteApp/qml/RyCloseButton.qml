import QtQuick 2.4
import "qrc:/SorvantaStyles"

// The older kit's close control: a close icon in the top-right corner of a 50-pixel box, with the
// caption "Close" under it while the pointer is over it. A press dims it until its release, which
// counts as a click wherever it happens.
Item {
    id: itemRoot

    property real buttonOpacity: 1.0

    signal clicked()

    width: 50
    height: 50
    opacity: buttonOpacity

    Image {
        id: iconClose
        width: 26
        height: 26
        anchors.top: parent.top
        anchors.right: parent.right
        source: "images/icon-dialog-close.png"
    }

    Text {
        id: closeButtonLabel
        anchors.horizontalCenter: iconClose.horizontalCenter
        anchors.top: iconClose.bottom
        anchors.topMargin: 4
        text: qsTr("Close")
        color: Style.color.foregroundBrightT
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
        visible: mousearea.containsMouse
    }

    // The dimming is written, not bound, so that it also shows over an opacity the embedding
    // document drives itself.
    MouseArea {
        id: mousearea
        anchors.fill: parent
        hoverEnabled: true
        onPressed: itemRoot.opacity = Style.color.pressed
        onReleased: {
            itemRoot.opacity = Qt.binding(function() { return itemRoot.buttonOpacity })
            itemRoot.clicked()
        }
        // A press taken away (by a grab elsewhere) ends without a click.
        onCanceled: itemRoot.opacity = Qt.binding(function() { return itemRoot.buttonOpacity })
    }
}
