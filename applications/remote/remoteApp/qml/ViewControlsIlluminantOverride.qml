import QtQuick 2.4
import "qrc:/"

// The preview's illuminant override: nine standard illuminants on a slider, shown by their rounded
// kelvin and name, the camera's own illuminant above the slider and a button that makes the
// override the camera's setting.
FloatingPanel {
    id: root

    // The camera view whose override value the slider sets, with the camera's own illuminant and
    // the signal that applies the override to the camera.
    required property Item cameraView

    // The displayed kelvin of a written one; the first illuminant's for a value not in the table.
    function getUIValue(value) {
        return illuminanceSliderRoot.valueUIArray[illuminanceSliderRoot.getArrayValue(value)]
    }

    SorvantaSliderLabeled {
        id: illuminanceSliderRoot

        property real value: valueArray.length > sliderComponent.value ? valueArray[sliderComponent.value] : 0
        property var valueArray: [2856, 3000, 3200, 4000, 4230, 5003, 5503, 6504, 7504]
        property var valueUIArray: [2800, 3000, 3200, 4000, 4200, 5000, 5600, 6500, 7500]
        property var valueLabelsArray: ["HalogenA", "F12", "HalogenT", "F11", "F2", "D50", "D55", "D65", "D75"]

        y: 24
        width: 200
        anchors.horizontalCenter: parent.horizontalCenter
        label1Text: "Illuminant"
        label2Text: valueLabelsArray.length > sliderComponent.value ? valueLabelsArray[sliderComponent.value] : ""
        valueText: valueUIArray.length > sliderComponent.value ? valueUIArray[sliderComponent.value] : ""
        valueUnitText: "K"
        sliderComponent.value: 5
        sliderComponent.min: 0
        sliderComponent.max: valueArray.length > 0 ? valueArray.length - 1 : 0
        sliderComponent.stepSize: 1
        sliderComponent.isOverlay: true

        onValueModifiedByUser: cameraView.illuminantOverrideValue = illuminanceSliderRoot.value
    }

    SorvantaDialogText {
        id: label3TextItem
        type: d1
        font.pixelSize: 12
        anchors.right: illuminanceSliderRoot.right
        anchors.bottom: illuminanceSliderRoot.top
        visible: cameraView.illuminantOriginalValue !== 0
        text: root.getUIValue(cameraView.illuminantOriginalValue) + " K"
    }

    SorvantaButton {
        id: applyToCameraButton
        text: "APPLY TO CAMERA"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        mode: defaultmode
        isOverlay: true
        enabled: cameraView.illuminantOverrideToCameraEnabled
        onClicked: cameraView.applyIlluminantToCamera()
    }
}
