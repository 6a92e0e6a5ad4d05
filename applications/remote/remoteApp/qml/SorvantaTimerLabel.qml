import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The screens' time display: the first time it is shown it makes either the clock or, for a
// time-lapse, the tick counter, hands it its settings, takes its size from it and starts it; from
// then on the display runs while the wrapper is enabled. Hiding the wrapper keeps the display and
// its polling alive.
Item {
    id: rootItem

    property bool showTimelapseCounter: false
    property color textColor: Style.color.foregroundDarkT
    property color highlightcolor: Style.color.foregroundDarkT
    property color disabledColor: Style.color.foregroundDarkT
    property int fontWeight: Font.Light
    property int majorDigitFontSizeInPixels: 60
    property int minorDigitFontSizeInPixels: 36
    property int smallDigitPadding: 0
    property var callback: undefined
    property int tickInterval
    property int finalTick: 0
    property bool framesVisible: true

    width: 0
    height: 0

    onVisibleChanged: {
        if (visible)
            loaderRootItem.active = true
    }

    onEnabledChanged: {
        if (loaderRootItem.status !== Loader.Ready)
            return
        if (enabled)
            loaderRootItem.item.start()
        else
            loaderRootItem.item.stop()
    }

    Loader {
        id: loaderRootItem
        active: false
        sourceComponent: rootItem.showTimelapseCounter ? tickerComponent : clockComponent

        // The height is taken once, at load; the width follows the display.
        onLoaded: {
            rootItem.height = item.height
            rootItem.width = Qt.binding(function() { return loaderRootItem.item.width })
            item.start()
        }
    }

    Component {
        id: clockComponent
        SorvantaClockLabel {
            textColor: rootItem.textColor
            highlightcolor: rootItem.highlightcolor
            disabledColor: rootItem.disabledColor
            fontWeight: rootItem.fontWeight
            majorDigitFontSizeInPixels: rootItem.majorDigitFontSizeInPixels
            minorDigitFontSizeInPixels: rootItem.minorDigitFontSizeInPixels
            smallDigitPadding: rootItem.smallDigitPadding
            callback: rootItem.callback
            framesVisible: rootItem.framesVisible
        }
    }

    Component {
        id: tickerComponent
        SorvantaTickerLabel {
            textColor: rootItem.textColor
            highlightcolor: rootItem.highlightcolor
            disabledColor: rootItem.disabledColor
            fontWeight: rootItem.fontWeight
            majorDigitFontSizeInPixels: rootItem.majorDigitFontSizeInPixels
            minorDigitFontSizeInPixels: rootItem.minorDigitFontSizeInPixels
            smallDigitPadding: rootItem.smallDigitPadding
            callback: rootItem.callback
            tickInterval: rootItem.tickInterval
            finalTick: rootItem.finalTick
        }
    }
}
