import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The running time display: hours, minutes and seconds in large digits and two small frame digits,
// read from elapsedTime as frames of 1/30 second. It keeps no time of its own: between start() and
// stop() it polls callback every millisecond. The hour digits take the highlight colour from one
// hour on, the ten-minutes digit from ten minutes on; the hundreds of hours show from 100 hours on.
Item {
    id: rootItem

    property color textColor: Style.color.foregroundDarkT
    property color highlightcolor: Style.color.foregroundDarkT
    property color disabledColor: Style.color.foregroundDarkT
    property int majorDigitFontSizeInPixels: 60
    property int minorDigitFontSizeInPixels: 36
    property int fontWeight: Font.Light
    property alias smallfirstdigit: tenframes.text
    property alias smallseconddigit: frames.text
    property int smallDigitPadding: 0
    property bool framesVisible: true
    property int elapsedTime: 0
    property var callback: undefined

    // Whole seconds and the frame within the second; a negative time shows as zero.
    readonly property int __elapsedTimeShown: elapsedTime >= 0 ? Math.floor(elapsedTime / 30) : 0
    readonly property int __frame: elapsedTime >= 0 ? elapsedTime % 30 : 0
    property color __normalColor: textColor
    property color __highlightColor: highlightcolor
    readonly property bool __isValidCallback: !!callback && typeof callback === "function"
    property bool __callbackFailing: false

    function start() {
        updateTimer.start()
    }

    function stop() {
        updateTimer.stop()
    }

    width: digits.width
    height: digits.height

    Behavior on textColor {
        ColorAnimation {
            duration: 140
        }
    }
    Behavior on highlightcolor {
        ColorAnimation {
            duration: 140
        }
    }
    Behavior on disabledColor {
        ColorAnimation {
            duration: 140
        }
    }

    state: enabled ? "" : "disabled"
    states: State {
        name: "disabled"
        when: !rootItem.enabled
        PropertyChanges {
            target: rootItem
            __highlightColor: rootItem.disabledColor
            __normalColor: rootItem.disabledColor
        }
    }
    transitions: Transition {
        to: "disabled"
        reversible: true
        ColorAnimation {
            target: rootItem
            duration: 140
        }
    }

    // A throwing callback ends only its own tick; the next one calls it again. Its error is told
    // once until a call succeeds again, not a thousand times a second.
    Timer {
        id: updateTimer
        interval: 1
        repeat: true
        running: false
        onTriggered: {
            if (!rootItem.__isValidCallback)
                return
            try {
                rootItem.elapsedTime = rootItem.callback()
                rootItem.__callbackFailing = false
            } catch (error) {
                if (!rootItem.__callbackFailing)
                    console.warn("SorvantaClockLabel: the time callback failed: " + error)
                rootItem.__callbackFailing = true
            }
        }
    }

    Item {
        id: digits

        readonly property int s: rootItem.__elapsedTimeShown

        anchors.centerIn: parent
        height: hours.height
        width: (Math.floor(s / 360000) > 0 ? hunhours.width : 0) + tenhours.width + hours.width + tenminutes.width
               + minutes.width + tenseconds.width + seconds.width
               + (rootItem.framesVisible ? tenframes.width + frames.width : 0)

        SorvantaText {
            id: hunhours
            text: Math.floor(digits.s / 360000) % 10
            color: digits.s > 3599 ? rootItem.__highlightColor : rootItem.__normalColor
            visible: Math.floor(digits.s / 360000) > 0
            anchors.right: tenhours.left
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: tenhours
            text: Math.floor(digits.s / 36000) % 10
            color: digits.s > 3599 ? rootItem.__highlightColor : rootItem.__normalColor
            anchors.right: hours.left
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: hours
            text: Math.floor(digits.s / 3600) % 10 + ":"
            color: digits.s > 3599 ? rootItem.__highlightColor : rootItem.__normalColor
            anchors.right: tenminutes.left
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: tenminutes
            text: Math.floor(digits.s / 600) % 6
            color: digits.s > 599 ? rootItem.__highlightColor : rootItem.__normalColor
            anchors.right: minutes.left
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: minutes
            text: Math.floor(digits.s / 60) % 10 + ":"
            color: rootItem.__highlightColor
            anchors.right: tenseconds.left
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: tenseconds
            text: Math.floor(digits.s / 10) % 6
            color: rootItem.__highlightColor
            anchors.right: seconds.left
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: seconds
            text: digits.s % 10
            color: rootItem.__highlightColor
            anchors.right: rootItem.framesVisible ? tenframes.left : digits.right
            anchors.rightMargin: rootItem.framesVisible ? rootItem.smallDigitPadding : 0
            anchors.bottom: digits.bottom
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.majorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: tenframes
            text: qsTr("%1").arg(Math.floor(rootItem.__frame / 10))
            color: rootItem.__highlightColor
            visible: rootItem.framesVisible
            anchors.right: frames.left
            anchors.baseline: seconds.baseline
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.minorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
        SorvantaText {
            id: frames
            text: qsTr("%1").arg(rootItem.__frame % 10)
            color: rootItem.__highlightColor
            visible: rootItem.framesVisible
            anchors.right: digits.right
            anchors.baseline: seconds.baseline
            verticalAlignment: Text.AlignBottom
            font.pixelSize: rootItem.minorDigitFontSizeInPixels
            font.weight: rootItem.fontWeight
        }
    }
}
