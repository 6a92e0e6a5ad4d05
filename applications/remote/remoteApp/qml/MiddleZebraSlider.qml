import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// Captions and a large read-out above a range slider: the captions at the left, the value with its
// unit at the right, the lower caption, value and unit on one baseline 20 pixels above the slider.
// The host sets the slider's range and values through sliderComponent.
Item {
    id: root

    property string label1Text: ""
    property string label2Text: ""
    property string valueText: ""
    property string valueUnitText: ""
    property int mode: 0
    property alias sliderComponent: sliderComponent

    signal valueModifiedByUser()

    width: parent ? parent.width : 0
    implicitHeight: valueTextItem.height + anchorline.height + sliderComponent.height

    // Set once complete, so that the host's mode replaces the slider's own default binding.
    Component.onCompleted: sliderComponent.mode = Qt.binding(function() { return root.mode })

    SorvantaText {
        id: label1TextItem
        text: root.label1Text
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
        anchors.left: parent.left
        anchors.bottom: label2TextItem.top
    }

    SorvantaText {
        id: label2TextItem
        text: root.label2Text
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
        anchors.left: parent.left
        anchors.baseline: anchorline.top
    }

    SorvantaText {
        id: valueTextItem
        text: root.valueText
        font.family: SorvantaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 42
        font.bold: false
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
        anchors.right: valueUnitTextItem.left
        anchors.rightMargin: 4
        anchors.baseline: anchorline.top
    }

    SorvantaText {
        id: valueUnitTextItem
        text: root.valueUnitText
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
        visible: root.valueUnitText !== ""
        width: visible ? implicitWidth : 0
        anchors.right: sliderComponent.right
        anchors.baseline: valueTextItem.baseline
    }

    Item {
        id: anchorline
        width: root.width
        height: 20
        anchors.bottom: sliderComponent.top
    }

    DoubleSlider {
        id: sliderComponent
        width: root.width
        anchors.bottom: root.bottom
        onValueModifiedByUser: root.valueModifiedByUser()
    }
}
