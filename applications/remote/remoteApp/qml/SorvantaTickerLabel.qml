import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The tick counter of a time-lapse: how many ticks of tickInterval frames have passed, as four
// large digits in two pairs about the centre, and beside them the final tick count, or "∞" when
// the series has no end. It keeps no count of its own: between start() and stop() it polls
// callback every millisecond for the elapsed frames.
Item {
    id: rootItem

    property color textColor: Style.color.foregroundDarkT
    property color highlightcolor: Style.color.foregroundDarkT
    property color disabledColor: Style.color.foregroundDarkT
    property int majorDigitFontSizeInPixels: 60
    // Taken for the timer label's sake, which passes the clock's settings to either display.
    property int minorDigitFontSizeInPixels: 36
    property int fontWeight: Font.Light
    property int smallDigitPadding: 0
    property int elapsedFrames: 0
    property int tickInterval: 100
    property int finalTick: 0
    property var callback: undefined

    readonly property bool __isValidCallback: !!callback && typeof callback === "function"
    // No ticks are counted without a positive interval: a division by it would show NaN or
    // Infinity as digits.
    readonly property int __ticks: elapsedFrames > 0 && tickInterval > 0 ? Math.floor(elapsedFrames / tickInterval) : 0
    property color __normalColor: textColor
    property color __highlightColor: enabled ? highlightcolor : __normalColor
    readonly property font __tickerFont: Qt.font({
                                                     family: SorvantaFonts.regularText.name,
                                                     pixelSize: majorDigitFontSizeInPixels,
                                                     weight: fontWeight
                                                 })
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
                rootItem.elapsedFrames = rootItem.callback()
                rootItem.__callbackFailing = false
            } catch (error) {
                if (!rootItem.__callbackFailing)
                    console.warn("SorvantaTickerLabel: the frame callback failed: " + error)
                rootItem.__callbackFailing = true
            }
        }
    }

    Item {
        id: digits

        readonly property int t: rootItem.__ticks

        anchors.centerIn: parent
        width: thousandticks.width + hundredticks.width + tenticks.width + ticks.width
        height: thousandticks.height

        SorvantaText {
            id: thousandticks
            text: Math.floor(digits.t / 1000)
            font: rootItem.__tickerFont
            color: rootItem.__highlightColor
            verticalAlignment: Text.AlignBottom
            anchors.bottom: digits.bottom
            anchors.right: hundredticks.left
        }
        SorvantaText {
            id: hundredticks
            text: Math.floor((digits.t % 1000) / 100)
            font: rootItem.__tickerFont
            color: rootItem.__highlightColor
            verticalAlignment: Text.AlignBottom
            anchors.bottom: digits.bottom
            anchors.right: digits.horizontalCenter
        }
        SorvantaText {
            id: tenticks
            text: Math.floor((digits.t % 100) / 10)
            font: rootItem.__tickerFont
            color: rootItem.__highlightColor
            verticalAlignment: Text.AlignBottom
            anchors.bottom: digits.bottom
            anchors.left: digits.horizontalCenter
        }
        SorvantaText {
            id: ticks
            text: digits.t % 10
            font: rootItem.__tickerFont
            color: rootItem.__highlightColor
            verticalAlignment: Text.AlignBottom
            anchors.bottom: digits.bottom
            anchors.left: tenticks.right
        }
    }

    SorvantaDialogText {
        type: t1
        color: Style.color.foregroundMediumT
        font.weight: Font.Bold
        font.pixelSize: rootItem.finalTick === 0 ? 18 : 14
        verticalAlignment: Text.AlignBottom
        anchors.left: digits.right
        anchors.leftMargin: 5
        anchors.baseline: digits.bottom
        anchors.baselineOffset: -11
        text: qsTr("%1").arg(rootItem.finalTick === 0 ? "∞" : rootItem.finalTick)
    }
}
