import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The total duration of a time-lapse, from a ladder of durations between one minute and a day, or
// no limit. Positions index the ladder; the value handed on is in frames at 30 frames per second, 0
// for no limit. The shortest duration offered follows the interval, so that a time-lapse never
// ends before its first interval has passed.
SorvantaSliderLabeled {
    id: root

    readonly property var valueArray: {
        var ladder = []
        for (var minute = 1; minute <= 10; ++minute)
            ladder.push(minute * 1800)
        ladder.push(36000, 54000, 72000, 90000)
        for (var hour = 1; hour <= 24; ++hour)
            ladder.push(hour * 108000)
        ladder.push(0)
        return ladder
    }
    property real value: sliderComponent.value < valueArray.length ? valueArray[sliderComponent.value] : 0
    property real minimumInterval: 60
    readonly property real _minimumFrames: 30 * minimumInterval
    property string valueWithUnitText: valueText + " " + label2Text.charAt(0).toLowerCase()

    function convertShots(s) {
        if (s === 0)
            return qsTr("∞")
        if (s >= 108000)
            return s / 108000
        return s / 1800
    }

    function timeFromFrames(frames) {
        if (frames >= 108000)
            return qsTr("Hrs")
        if (frames === 0)
            return qsTr("Infinite")
        return qsTr("Min")
    }

    label1Text: qsTr("Total duration")
    label2Text: timeFromFrames(value)
    valueText: convertShots(value)
    valueTextFontPixelSize: value === 0 ? 50 : 36

    sliderComponent.min: 0
    sliderComponent.max: Math.max(valueArray.length - 1, 0)
    sliderComponent.stepSize: 1
    sliderComponent.value: 2

    on_MinimumFramesChanged: {
        var lowest = getArrayValue(_minimumFrames)
        sliderComponent.min = lowest
        if (value === 0)
            return
        if (value < _minimumFrames)
            setValue(valueArray[lowest])
    }
}
