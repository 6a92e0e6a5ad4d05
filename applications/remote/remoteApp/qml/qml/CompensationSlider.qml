import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The exposure-compensation slider: its positions are the active camera's compensation steps, in
// thirds of a stop, read out in EV with two decimals. It only shows values: its host moves it to
// the camera's reported shift and sends what the user chose. Without a feature description there
// is no list and the read-out stays empty.
SorvantaSliderLabeled {
    id: root

    readonly property var valueArray: typeof currentCameraFeatures !== "undefined" && currentCameraFeatures
                                      && currentCameraFeatures.supportedCompensationValues
                                      ? currentCameraFeatures.supportedCompensationValues : []
    readonly property int value: _position >= 0 && _position < valueArray.length ? valueArray[_position] : 0
    readonly property var _evValues: [-2, -1.67, -1.33, -1, -0.67, -0.33, 0, 0.33, 0.67, 1, 1.33, 1.67, 2]
    readonly property int _position: Math.round(sliderComponent.value)

    label1Text: qsTr("Compensation")
    label2Text: qsTr("EV")
    valueText: _position >= 0 && _position < valueArray.length && _position < _evValues.length
               ? qsTr("%1").arg(_evValues[_position].toFixed(2)) : ""
    sliderTextObjectName: "compensationSliderValue"
    sliderComponent.min: 0
    sliderComponent.max: Math.max(valueArray.length - 1, 0)
    sliderComponent.stepSize: 1
    sliderComponent.value: 7
}
