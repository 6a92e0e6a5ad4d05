import QtQuick 2.4
import "qrc:/SorvantaStyles"

// A list's caption row of the older kit: a shaded 20-pixel band with the caption at its left.
Item {
    id: itemRoot

    property string label: qsTr("Title")

    width: parent ? parent.width : 0
    height: 20

    Rectangle {
        anchors.fill: parent
        color: Style.color.listGroupheader
    }

    Text {
        id: listGroupheaderLabel
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 1
        text: itemRoot.label
        color: Style.color.foregroundT
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
    }
}
