import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's draggable slider: a handle on a rail maps its place linearly onto value between
// min and max. At rest a dot marks the value; while the handle is held, a line at the handle marks
// the new value and a line on the rail the old one, where the last release left the handle. The
// handle is placed once at creation and then moves only by dragging.
Rectangle {
    id: itemRoot

    property bool isOverlay: false
    property real min: 0
    property real max: 100
    property real value: (max - min) / 2
    property real range: max - min
    property real percentage: range / 100
    property real valuePercentage: (value - min) / percentage
    property bool debug: false

    // The handle's left edge runs from 0 to here.
    readonly property real _trackLength: width - height

    // The value at the handle's place; without a track or a range every place is min.
    function _valueAt(x) {
        if (_trackLength <= 0 || range === 0)
            return min
        return min + x / _trackLength * range
    }

    // The handle's place for the value; without a track or a range it is the track's start.
    function _placeOf(value) {
        if (_trackLength <= 0 || range === 0)
            return 0
        return (value - min) / range * _trackLength
    }

    function _markOldValue() {
        // The handle's centre, in the rail's coordinates.
        sliderOldValue.x = handle.x + sliderRail.height / 2
    }

    height: handle.height
    implicitWidth: 200 + height
    color: Qt.rgba(1, 0, 1, 0)

    Component.onCompleted: {
        if (debug) {
            console.debug("____________\n" + "min: " + min + "\nmax: " + max + "\nrange: " + range
                          + "\npercentage: " + percentage + "\nvalue: " + value + "\nvaluePercentage:"
                          + valuePercentage)
        }
        if (value < min || value > max)
            value = min + range / 2
        handle.x = _placeOf(value)
        _markOldValue()
    }

    BorderImage {
        id: sliderRail
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: (itemRoot.height - height) / 2
        anchors.rightMargin: (itemRoot.height - height) / 2
        source: itemRoot.isOverlay ? "images/slider-overlay-rail-12.png" : "images/slider-rail-12.png"
        border.left: 7
        border.right: 7
        border.top: 0
        border.bottom: 0

        Image {
            id: sliderOldValue
            anchors.verticalCenter: parent.verticalCenter
            source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-old.png"
            visible: handleArea.pressed
        }
    }

    Item {
        id: handle
        width: 44
        height: 44
        anchors.verticalCenter: parent.verticalCenter

        Drag.active: handleArea.drag.active

        onXChanged: {
            if (handleArea.pressed)
                itemRoot.value = itemRoot._valueAt(x)
        }

        Image {
            id: sliderhandle
            anchors.centerIn: parent
            source: itemRoot.isOverlay ? "images/slider-overlay-handle.png" : "images/slider-handle.png"
            visible: handleArea.containsMouse || handleArea.pressed
        }
        Image {
            id: sliderCurrentValue
            anchors.centerIn: parent
            source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png" : "images/slider-value-current.png"
            visible: !handleArea.pressed
        }
        Image {
            id: sliderNewValue
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 1
            source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-new.png"
            visible: handleArea.pressed
        }

        MouseArea {
            id: handleArea
            anchors.fill: parent
            hoverEnabled: true
            drag.target: handle
            drag.axis: Drag.XAxis
            drag.minimumX: 0
            drag.maximumX: itemRoot._trackLength
            // Without a track the handle cannot move, and a drag writes the only value there is.
            onPositionChanged: {
                if (pressed && itemRoot._trackLength <= 0)
                    itemRoot.value = itemRoot.min
            }
            onReleased: itemRoot._markOldValue()
        }
    }
}
