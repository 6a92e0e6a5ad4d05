import QtQuick 2.4
import "OverlaySlider.js" as OverlaySlider

// One handle of an overlay slider on its track: a dot at the value, which becomes a line while it
// is dragged, with a second line left where the drag began. Fills the track, the rail less half its
// height at either end, so that the dot's centre reaches both ends.
Item {
    id: track

    property real fraction: 0
    // The value the drag began at, as a fraction of the track.
    property real oldFraction: 0
    property bool dragging: false
    property bool isOverlay: false
    property int mode: OverlaySlider.activemode
    // The dot's 44-pixel square and the mouse area that tells whether a press lies on it.
    property alias handle: handle
    property alias handleArea: handleMouseArea

    signal entered()
    signal exited()

    Image {
        source: track.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-old.png"
        x: track.oldFraction * track.width
        anchors.verticalCenter: parent.verticalCenter
        visible: track.dragging
    }

    Item {
        id: handle
        width: 44
        height: 44
        anchors.verticalCenter: parent.verticalCenter
        x: track.width * track.fraction - width / 2

        Image {
            anchors.centerIn: parent
            source: track.isOverlay ? "images/slider-overlay-value-current.png"
                                    : OverlaySlider.markForMode(OverlaySlider.currentValueImages, track.mode)
            visible: !track.dragging
        }

        Image {
            anchors.centerIn: parent
            source: track.isOverlay ? "images/slider-overlay-value-new.png"
                                    : OverlaySlider.markForMode(OverlaySlider.newValueImages, track.mode)
            visible: track.dragging
        }

        MouseArea {
            id: handleMouseArea
            anchors.fill: parent
            hoverEnabled: true
            propagateComposedEvents: true
            onPressed: mouse.accepted = false
            onEntered: track.entered()
            onExited: track.exited()
        }
    }
}
