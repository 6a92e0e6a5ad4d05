import QtQuick 2.4
import "qrc:/SorvantaStyles"

// The kit's plain text: the regular face at 12 pixels in the foreground colour, shown as written
// (markup stays literal). A user states only what differs.
Text {
    font.family: SorvantaFonts.regularText.name
    font.pixelSize: 12
    textFormat: Text.PlainText
    color: Style.color.foregroundT
}
