import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The shutter-speed slider: its positions are the active camera's supported shutter speeds, as
// denominators of a second. A camera may run at a speed between two positions; realExposure then
// holds the speed it reports, which the read-out shows in place of the one at the position.
// Without a feature description there is no list and the read-out stays empty.
SorvantaSliderLabeled {
    id: root

    readonly property var valueArray: typeof currentCameraFeatures !== "undefined" && currentCameraFeatures
                                      && currentCameraFeatures.supportedExposureTimes
                                      ? currentCameraFeatures.supportedExposureTimes : []
    readonly property int value: _position >= 0 && _position < valueArray.length ? valueArray[_position] : 0
    // Empty, or the denominator the camera really uses.
    property var realExposure: ""
    readonly property int _position: Math.round(sliderComponent.value)

    label1Text: qsTr("Shutter speed")
    label2Text: qsTr("Seconds")
    valueText: {
        var denominator = realExposure !== "" ? realExposure : value
        return denominator ? qsTr("1/%1").arg(denominator) : ""
    }
    sliderComponent.min: 0
    sliderComponent.max: Math.max(valueArray.length - 1, 0)
    sliderComponent.stepSize: 1
    // 1/640 s with the standard list.
    sliderComponent.value: 13
}
