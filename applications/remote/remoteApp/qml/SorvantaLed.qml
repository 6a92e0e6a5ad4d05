import QtQuick 2.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// A round status light: dark, steadily lit, or blinking in the normal, fast or signal rhythm, lit
// in the active, attention or remote colour, or in the overlay look over pictures. The dark and the
// lit dot cross-fade, so their opacities always add up to 1.
Item {
    id: root

    property bool ledOn: false
    property int mode: modeActive
    readonly property int modeActive: 1
    readonly property int modeAttention: 2
    readonly property int modeRemote: 3
    property int blinkStyle: blinkOff
    readonly property int blinkOff: -1
    readonly property int blinkNormal: 0
    readonly property int blinkFast: 1
    readonly property int blinkSignal: 2
    property bool isOverlay: false

    width: ledBackgroundImage.width
    height: ledBackgroundImage.height

    function _getLedForMode(mode) {
        if (mode === modeActive)
            return "images/button-dot-active.png"
        if (mode === modeAttention)
            return "images/button-dot-attention.png"
        if (mode === modeRemote)
            return "images/button-dot-remote.png"
        console.log("Unknown led mode asked: " + mode)
        return ""
    }

    Image {
        id: ledBackgroundImage
        source: "images/button-dot-off.png"
        opacity: 1 - ledImage.opacity
        visible: opacity > 0
    }

    Image {
        id: ledImage

        // Driven by the blink animations; a blink therefore begins dark.
        property real animatedOpacity: 0

        anchors.fill: parent
        source: root.isOverlay ? "images/button-overlay-dot.png" : root._getLedForMode(root.mode)
        opacity: !root.ledOn ? 0 : root.blinkStyle === root.blinkOff ? 1 : animatedOpacity
        visible: opacity > 0
    }

    SequentialAnimation {
        id: blinkAnimation
        loops: Animation.Infinite
        running: root.blinkStyle === root.blinkNormal && root.ledOn

        NumberAnimation {
            target: ledImage
            property: "animatedOpacity"
            to: 0
            duration: Style.animations.blinkingNormalOffAnimationDuration
        }
        PauseAnimation {
            duration: Style.animations.blinkingNormalOffDuration
        }
        NumberAnimation {
            target: ledImage
            property: "animatedOpacity"
            to: 1
            duration: Style.animations.blinkingNormalOnAnimationDuration
        }
        PauseAnimation {
            duration: Style.animations.blinkingNormalOnDuration
        }
    }

    SequentialAnimation {
        id: blinkFastAnimation
        loops: Animation.Infinite
        running: root.blinkStyle === root.blinkFast && root.ledOn

        NumberAnimation {
            target: ledImage
            property: "animatedOpacity"
            to: 0
            duration: Style.animations.blinkingFastOffAnimationDuration
        }
        PauseAnimation {
            duration: Style.animations.blinkingFastOffDuration
        }
        NumberAnimation {
            target: ledImage
            property: "animatedOpacity"
            to: 1
            duration: Style.animations.blinkingFastOnAnimationDuration
        }
        PauseAnimation {
            duration: Style.animations.blinkingFastOnDuration
        }
    }

    SequentialAnimation {
        id: blinkSignalAnimation
        loops: Animation.Infinite
        running: root.blinkStyle === root.blinkSignal && root.ledOn

        NumberAnimation {
            target: ledImage
            property: "animatedOpacity"
            to: 0
            duration: Style.animations.blinkingSignalOffAnimationDuration
        }
        PauseAnimation {
            duration: Style.animations.blinkingSignalOffDuration
        }
        NumberAnimation {
            target: ledImage
            property: "animatedOpacity"
            to: 1
            duration: Style.animations.blinkingSignalOnAnimationDuration
        }
        PauseAnimation {
            duration: Style.animations.blinkingSignalOnDuration
        }
    }
}
