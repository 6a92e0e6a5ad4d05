import QtQuick 2.4
import "qrc:/"

// A labelled slider specialised in a file of its own, declaring its list of settings, as the
// camera panels do.
SorvantaSliderLabeled {
    property var valueArray: [1, 2, 4, 8]

    label1Text: "Shutter"
    valueUnitText: "s"
    valueText: "1/" + valueArray[sliderComponent.value]
    sliderComponent.max: valueArray.length - 1
    sliderComponent.stepSize: 1
}
