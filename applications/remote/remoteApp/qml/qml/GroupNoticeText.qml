import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A side-panel group's notice under its gauges: a centred, wrapped line of text that fades in
// while shown is true and out again, taking no room while faded out.
Text {
    id: notice

    property bool shown: false

    anchors.horizontalCenter: parent.horizontalCenter
    width: parent.width * 0.8
    font.pixelSize: 12
    font.family: SorvantaFonts.regularText.name
    horizontalAlignment: Text.AlignHCenter
    color: Style.color.foreground
    wrapMode: Text.WordWrap
    opacity: shown ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }
}
