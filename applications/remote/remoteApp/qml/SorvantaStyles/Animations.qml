import QtQuick 2.0

// Blink rhythms of the status lights (how long the light stays on and off, and how long each fade
// takes; 0 switches at once) and the fade into and out of the disabled look, in milliseconds.
QtObject {
    readonly property real blinkingNormalOnDuration: 700
    readonly property real blinkingNormalOffDuration: 500
    readonly property real blinkingNormalOnAnimationDuration: 0
    readonly property real blinkingNormalOffAnimationDuration: 0
    readonly property real blinkingFastOnDuration: 150
    readonly property real blinkingFastOffDuration: 150
    readonly property real blinkingFastOnAnimationDuration: 0
    readonly property real blinkingFastOffAnimationDuration: 0
    readonly property real blinkingSignalOnDuration: 150
    readonly property real blinkingSignalOffDuration: 1700
    readonly property real blinkingSignalOnAnimationDuration: 0
    readonly property real blinkingSignalOffAnimationDuration: 0
    readonly property int disableAnimationDuration: 400
}
