import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A slider with a caption at the left and a large read-out with its unit at the right, both
// standing on a line 20 pixels above the rail. Users run the slider over the positions of a list
// of settings and show the setting as valueText; setValue moves the slider to a setting, found in
// the valueArray that the user declares on this object. A read-out too long for the room beside the
// captions (a shutter speed of 1/32500 in the side panel) is drawn smaller rather than over them.
Item {
    id: root

    property string label1Text: ""
    property string label2Text: ""
    property string valueText: ""
    property alias valueTextFontPixelSize: valueTextItem.font.pixelSize
    property string valueUnitText: ""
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

    function setValue(inValue) {
        sliderComponent.value = getArrayValue(inValue)
    }

    // The position of the first listed setting strictly equal to inValue; 0 for none. valueArray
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
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
        anchors.bottom: root.label2Text !== "" ? label2TextItem.top : anchorline.top
    }

    SorvantaAnimatedText {
        id: label2TextItem
        text: root.label2Text
        font: SorvantaFonts.dialogBT2
        height: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
        anchors.bottom: anchorline.top
        anchors.left: parent.left
    }

    // The caption's second line is animated and has no width of its own to read.
    TextMetrics {
        id: label2Metrics
        font: SorvantaFonts.dialogBT2
        text: root.label2Text
    }

    SorvantaText {
        id: valueTextItem
        // From the captions' right edge, a gap away, to the unit.
        readonly property real room: valueUnitTextItem.x - anchors.rightMargin - captionGap
                                     - Math.max(label1TextItem.implicitWidth, label2Metrics.advanceWidth)
        readonly property int captionGap: 8
        text: root.valueText
        width: Math.max(0, Math.min(implicitWidth, room))
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 14
        horizontalAlignment: Text.AlignRight
        font.family: SorvantaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 36
        font.bold: false
        lineHeightMode: font.pixelSize > 36 ? Text.FixedHeight : Text.ProportionalHeight
        lineHeight: font.pixelSize > 36 ? 50 : 1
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
        anchors.right: sliderComponent.right
    }

    Item {
        id: anchorline
        width: root.width
        height: 20
        anchors.bottom: sliderComponent.top
    }

    SorvantaSlider {
        id: sliderComponent
        width: root.width
        anchors.bottom: root.bottom
        anchors.bottomMargin: 14
        onValueModifiedByUser: root.valueModifiedByUser()
        onPressed: root.pressed()
    }
}
