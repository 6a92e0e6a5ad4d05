import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"
import "RyValueText.js" as RyValueText

// The older kit's value header on its own: name, the value in large type and unit, across its
// parent's width; the value lights while the pointer is over it.
Rectangle {
    id: itemRoot

    property alias label: sliderLabel.text
    property alias units: sliderUnits.text
    property real value: 5.0
    property bool isOverlay: false
    property real decimals: 1.0

    readonly property color _textColor: isOverlay ? Style.color.foregroundBrightT : Style.color.foregroundT

    width: parent ? parent.width : 0
    height: 60
    color: Qt.rgba(1, 1, 0, 0)

    Rectangle {
        id: inputHighlight
        anchors.centerIn: sliderValue
        width: sliderValue.width + 10
        height: sliderValue.height - 20
        color: Style.color.inputFocus
        opacity: inputArea.containsMouse ? 1 : 0

        MouseArea {
            id: inputArea
            anchors.fill: parent
            hoverEnabled: true
        }
    }

    Text {
        id: sliderLabel
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.baseline: sliderValue.baseline
        color: itemRoot._textColor
        font.family: SorvantaFonts.lightText.name
        font.pixelSize: 16
        font.weight: Font.Light
    }

    Text {
        id: sliderValue
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        text: RyValueText.fixed(itemRoot.value, itemRoot.decimals)
        color: itemRoot._textColor
        font.family: SorvantaFonts.lightHeadline.name
        font.pixelSize: 50
        font.weight: Font.Light
    }

    Text {
        id: sliderUnits
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.baseline: sliderValue.baseline
        color: itemRoot._textColor
        font.family: SorvantaFonts.lightText.name
        font.pixelSize: 16
        font.weight: Font.Light
    }
}
