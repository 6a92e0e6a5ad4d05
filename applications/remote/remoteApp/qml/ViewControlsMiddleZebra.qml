import QtQuick 2.4
import "qrc:/"

// The band of the middle zebra, a lower and an upper limit in whole percent of full scale between
// 40 and 95.. The camera view holds the limits.
FloatingPanel {
    id: root

    // The camera view whose band limits the slider shows and sets.
    required property Item cameraView

    MiddleZebraSlider {
        id: middleExposureSlider

        property int valueMin: sliderComponent.valueMin
        property int valueMax: sliderComponent.valueMax

        y: 0
        width: 200
        anchors.horizontalCenter: parent.horizontalCenter
        label1Text: "ZEBRA"
        label2Text: "%"
        valueText: valueMin + "-" + valueMax
        sliderComponent.isOverlay: true
        sliderComponent.min: 40
        sliderComponent.max: 95
        sliderComponent.valueMin: cameraView.middleZebraValueMin
        sliderComponent.valueMax: cameraView.middleZebraValueMax

        onValueMinChanged: cameraView.middleZebraValueMin = valueMin
        onValueMaxChanged: cameraView.middleZebraValueMax = valueMax
    }
}
