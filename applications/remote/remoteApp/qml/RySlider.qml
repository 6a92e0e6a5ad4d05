import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"
import "RyValueText.js" as RyValueText

// The older kit's display slider: a value header (name, the value in large type, unit) over a rail
// with a handle. It only shows: the handle keeps its place whatever the value, and the pointer
// changes looks alone, lighting the value under it and enlarging the handle under it.
Item {
    id: itemRoot

    property string background: "images/slider-rail.png"
    property string label: qsTr("Label")
    property string units: qsTr("Units")
    property real value: 5.0
    property bool overlay: false
    property real decimals: 1.0

    implicitWidth: 200
    implicitHeight: 100

    Item {
        id: sliderText
        width: itemRoot.width
        height: sliderValue.height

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
            anchors.leftMargin: 3
            anchors.baseline: sliderValue.baseline
            text: itemRoot.label
            color: itemRoot.overlay ? Style.color.foregroundT : Style.color.foregroundMediumT
            font.family: SorvantaFonts.lightText.name
            font.pixelSize: 16
            font.weight: Font.Light
        }

        Text {
            id: sliderValue
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            text: RyValueText.fixed(itemRoot.value, itemRoot.decimals)
            color: Style.color.foregroundT
            font.family: SorvantaFonts.lightHeadline.name
            font.pixelSize: 50
            font.weight: Font.Light
        }

        Text {
            id: sliderUnit
            anchors.right: parent.right
            anchors.rightMargin: 3
            anchors.baseline: sliderValue.baseline
            text: itemRoot.units
            color: itemRoot.overlay ? Style.color.foregroundT : Style.color.foregroundMediumT
            font.family: SorvantaFonts.lightText.name
            font.pixelSize: 16
            font.weight: Font.Light
        }
    }

    Item {
        id: sliderControls
        anchors.top: sliderText.bottom
        anchors.topMargin: 7
        anchors.left: parent.left
        width: 232
        height: 43

        BorderImage {
            id: sliderRail
            width: 200
            height: 13
            source: itemRoot.overlay ? "images/slider-overlay-rail.png" : itemRoot.background
            border.left: 7
            border.right: 7
            border.top: 0
            border.bottom: 0
        }

        // Its centre on the rail's centre line.
        Item {
            id: handle
            x: sliderRail.x + 60
            y: sliderRail.y - 15
            width: 43
            height: 43

            Image {
                id: handleImageCurrent
                anchors.centerIn: parent
                source: itemRoot.overlay ? "images/slider-overlay-handle-current.png" : "images/slider-handle-current.png"
                visible: !handleArea.containsMouse
            }
            Image {
                id: handleImageNew
                anchors.centerIn: parent
                source: itemRoot.overlay ? "images/slider-overlay-handle-new.png" : "images/slider-handle-new.png"
                visible: handleArea.containsMouse
            }
            MouseArea {
                id: handleArea
                anchors.fill: parent
                hoverEnabled: true
            }
        }
    }
}
