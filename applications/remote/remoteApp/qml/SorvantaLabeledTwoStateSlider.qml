import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The two-state slider with a caption at the left and a large read-out with its unit at the
// right, standing on a line 20 pixels above the rail; the secondary value (a setting's default)
// is forwarded to the slider's mark.
Item {
    id: root

    property string label1Text: ""
    property string label2Text: ""
    property string valueText: ""
    property alias valueTextFontPixelSize: valueTextItem.font.pixelSize
    property alias valueTextFontWeight: valueTextItem.font.weight
    property alias secondaryValue: sliderComponent.secondaryValue
    property alias showSecondaryValue: sliderComponent.showSecondaryValue
    property string valueUnitText: ""
    property alias sliderComponent: sliderComponent
    property alias wheelEnabled: sliderComponent.wheelEnabled
    property alias wheelSensitivity: sliderComponent.wheelSensitivity
    property alias sliderTextObjectName: valueTextItem.objectName
    property alias sliderHandleObjectName: sliderComponent.sliderHandleObjectName
    property alias sliderCurrentObjectName: sliderComponent.sliderCurrentObjectName
    readonly property bool _containsSecondaryLabel: label2Text.length > 0

    signal valueModifiedByUser()
    signal pressed()

    function setValue(inValue) {
        sliderComponent.value = inValue
    }

    width: parent ? parent.width : 0
    implicitHeight: valueTextItem.height + anchorline.height + sliderComponent.height

    SorvantaText {
        id: label1TextItem
        text: root.label1Text
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
        anchors.baseline: anchorline.top
    }

    // With a second line the caption stands on it by its bottom; the baseline anchor is let go in
    // the same change, as the two cannot hold together.
    StateGroup {
        states: State {
            name: "secondaryLabel"
            when: root._containsSecondaryLabel
            AnchorChanges {
                target: label1TextItem
                anchors.baseline: undefined
                anchors.bottom: label2TextItem.top
            }
        }
    }

    SorvantaText {
        id: label2TextItem
        text: root.label2Text
        font.pixelSize: 14
        color: enabled ? Style.color.foregroundMediumT : Style.color.foregroundDarkT
        anchors.baseline: anchorline.top
        anchors.left: parent.left
    }

    SorvantaText {
        id: valueTextItem

        function getColorForText() {
            return enabled ? Style.color.foregroundT : Style.color.foregroundDarkT
        }

        text: root.valueText
        font.family: SorvantaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 36
        font.bold: false
        color: getColorForText()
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

    SorvantaTwoStateSlider {
        id: sliderComponent
        width: root.width
        isEditable: true
        anchors.bottom: root.bottom
        anchors.bottomMargin: 14
        onValueModifiedByUser: root.valueModifiedByUser()
        onPressed: root.pressed()
    }
}
