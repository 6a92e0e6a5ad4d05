import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's caption line of a slider: a small upper-case caption in the middle and a caption
// at either end, hanging below a strip one pixel high, so that it takes no room in a layout.
Rectangle {
    id: itemRoot

    property alias label: labelCenter.text
    property alias leftText: labelLeft.text
    property alias rightText: labelRight.text
    property bool isOverlay: false

    readonly property color _endColor: isOverlay ? Style.color.foregroundBrightT : Style.color.foregroundMediumT

    width: parent ? parent.width : 0
    height: 1
    color: Qt.rgba(1, 1, 0, 0)

    Text {
        id: labelLeft
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.baseline: labelCenter.baseline
        color: itemRoot._endColor
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 14
    }

    Text {
        id: labelCenter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        color: itemRoot.isOverlay ? Style.color.foregroundBrightT : Style.color.foregroundT
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 10
        font.capitalization: Font.AllUppercase
    }

    Text {
        id: labelRight
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.baseline: labelCenter.baseline
        color: itemRoot._endColor
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 12
    }
}
