import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The time between two shots of a time-lapse, chosen from fixed steps between a tenth of a second
// and an hour and shown in the largest unit that holds it.
SorvantaSliderLabeled {
    id: root

    readonly property var valueArray: [0.1, 0.2, 0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 120, 180, 240,
                                       300, 360, 420, 480, 540, 600, 1200, 1800, 2400, 3000, 3600]
    property real value: sliderComponent.value < valueArray.length ? valueArray[sliderComponent.value] : 0
    property string valueWithUnitText: valueText + " " + label2Text.charAt(0).toLowerCase()

    function timeFromSeconds(sec) {
        if (sec >= 3600)
            return qsTr("Hrs")
        if (sec >= 60)
            return qsTr("Min")
        return qsTr("Sec")
    }

    function secondsToUnits(sec) {
        if (sec >= 3600)
            return Math.round(sec / 3600)
        if (sec >= 60)
            return Math.round(sec / 60)
        if (sec < 1)
            return "1/" + Math.round(1 / sec)
        return sec
    }

    label1Text: qsTr("Interval")
    label2Text: timeFromSeconds(value)
    valueText: secondsToUnits(value)

    sliderComponent.min: 0
    sliderComponent.max: Math.max(valueArray.length - 1, 0)
    sliderComponent.stepSize: 1
    sliderComponent.value: 14
}
