import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The illuminant slider: its positions are the entries of the active camera's illuminant table.
// The read-out shows an entry's nominal temperature and its name, while value is the exact kelvin
// the camera takes for it (D55 reads 5600 K and is 5503 K). Without a feature description there
// is no table and both texts stay empty.
SorvantaSliderLabeled {
    id: root

    readonly property var _table: typeof currentCameraFeatures !== "undefined" && currentCameraFeatures
                                  && currentCameraFeatures.supportedIlluminance
                                  ? currentCameraFeatures.supportedIlluminance : null
    readonly property var valueArray: _listOf("values")
    readonly property var valueUIArray: _listOf("valuesUI")
    readonly property var valueLabelsArray: _listOf("labels")
    readonly property real value: _entry(valueArray, 0)
    readonly property int _position: Math.round(sliderComponent.value)

    // A list of the table, or none when the description lacks it.
    function _listOf(key) {
        return _table && Array.isArray(_table[key]) ? _table[key] : []
    }
    function _entry(list, missing) {
        return _position >= 0 && _position < list.length && list[_position] !== undefined ? list[_position]
                                                                                            : missing
    }

    label1Text: qsTr("Illuminant")
    label2Text: _entry(valueLabelsArray, "").toString()
    valueText: _entry(valueUIArray, "").toString()
    valueUnitText: "K"
    sliderTextObjectName: "illuminantSliderValue"
    sliderHandleObjectName: "illuminantSliderHandle"
    sliderCurrentObjectName: "illuminantSliderCurrent"
    sliderComponent.min: 0
    // Without a table the rail keeps one position, so that the handle stays on it.
    sliderComponent.max: Math.max(valueArray.length - 1, 0)
    sliderComponent.stepSize: 1
    // D50: 5003 K, read as 5000 K.
    sliderComponent.value: 5
}
