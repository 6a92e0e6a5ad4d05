import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The labelled slider of an audio gain: a two-line caption at the left, a large read-out with its
// unit at the right, both standing on a line above the slider, and an automatic-gain button:
// either a toggle at the right edge, level with the lower caption, that disables the slider while
// on, or a push button right of the slider.
Item {
    id: root

    property string label1Text: ""
    property string label2Text: ""
    property string valueText: ""
    property alias valueTextFontPixelSize: valueTextItem.font.pixelSize
    property string valueUnitText: ""
    property bool togglableAutoGain: false
    property alias autoGainToggled: toggleAutoGain.toggled
    property alias sliderComponent: sliderComponent
    property int mode: 0
    property alias showOldValue: sliderComponent.showOldValue
    property alias oldValue: sliderComponent.oldValue
    property alias wheelEnabled: sliderComponent.wheelEnabled
    property alias wheelSensitivity: sliderComponent.wheelSensitivity
    property alias sliderTextObjectName: valueTextItem.objectName
    property alias sliderHandleObjectName: sliderComponent.sliderHandleObjectName
    property alias sliderCurrentObjectName: sliderComponent.sliderCurrentObjectName

    signal valueModifiedByUser()
    signal pressed()
    signal autoGainClicked()

    function setValue(inValue) {
        sliderComponent.value = getArrayValue(inValue)
    }

    // The position of the first listed value strictly equal to inValue; 0 for none. valueArray
    // belongs to the user: a file based on this one, or the instance, declares it.
    function getArrayValue(inValue) {
        for (var i = 0; i < valueArray.length; ++i) {
            if (valueArray[i] === inValue)
                return i
        }
        return 0
    }

    width: parent ? parent.width : 0
    implicitHeight: valueTextItem.height + anchorline.height + sliderComponent.height

    Component.onCompleted: sliderComponent.mode = Qt.binding(function() { return root.mode })

    SorvantaText {
        id: label1TextItem
        text: root.label1Text
        font.pixelSize: 14
        color: Style.color.foregroundT
        anchors.bottom: label2TextItem.top
    }

    SorvantaText {
        id: label2TextItem
        text: root.label2Text
        font: SorvantaFonts.dialogBT2
        height: 14
        color: Style.color.foregroundMediumT
        anchors.bottom: anchorline.top
        anchors.left: parent.left
    }

    SorvantaText {
        id: valueTextItem
        text: root.valueText
        font.family: SorvantaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 36
        font.bold: false
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
        anchors.right: valueUnitTextItem.left
        anchors.rightMargin: 4
        anchors.baseline: font.pixelSize >= 36 ? anchorline.top : undefined
    }

    SorvantaText {
        id: valueUnitTextItem
        text: root.valueUnitText
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
        visible: root.valueUnitText !== ""
        anchors.baseline: valueTextItem.baseline
        anchors.right: toggleAutoGain.left
    }

    // Only a click changes the slider and the read-out; writing autoGainToggled changes the icon.
    SorvantaIconButton {
        id: toggleAutoGain
        toggled: false
        visible: root.togglableAutoGain
        anchors.verticalCenter: label2TextItem.verticalCenter
        anchors.right: root.right
        source: toggled ? "images/icon-auto-34-selected.png" : "images/icon-auto-34.png"
        onClicked: {
            toggled = !toggled
            sliderComponent.enabled = !toggled
            valueTextItem.enabled = !toggled
        }
    }

    Item {
        id: anchorline
        width: root.width
        height: 20
        anchors.bottom: sliderComponent.top
    }

    SorvantaSlider {
        id: sliderComponent
        stepSize: 0.2
        anchors.bottom: root.bottom
        anchors.bottomMargin: 14
        width: root.togglableAutoGain ? root.width : root.width - buttonAutoGain.width
        onValueModifiedByUser: root.valueModifiedByUser()
        onPressed: root.pressed()
    }

    SorvantaIconButton {
        id: buttonAutoGain
        visible: !root.togglableAutoGain
        toggled: false
        source: "images/icon-auto-34.png"
        anchors.verticalCenter: sliderComponent.verticalCenter
        anchors.left: sliderComponent.right
        onClicked: root.autoGainClicked()
        onPressedChanged: source = pressed ? "images/icon-auto-34-selected.png" : "images/icon-auto-34.png"
    }
}
