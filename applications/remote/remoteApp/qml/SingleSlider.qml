import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"
import "OverlaySlider.js" as OverlaySlider

// A thin slider for the controls over the camera picture: a dot at the value, moved only by
// dragging it. While a drag runs the dot becomes a line and a second line stays where the drag
// began, so old and new value show together. A press beside the dot takes nothing.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real stepSize: 0
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property bool isOverlay: false
    readonly property int activemode: OverlaySlider.activemode
    readonly property int remotemode: OverlaySlider.remotemode
    property int mode: activemode
    property real value: 0
    property real valuePercentage: OverlaySlider.fraction(value, min, max)

    signal valueModifiedByUser()
    signal entered()
    signal exited()

    height: rail.height
    implicitWidth: height + 100

    function getCurrentValueForMode() {
        return OverlaySlider.markForMode(OverlaySlider.currentValueImages, itemRoot.mode)
    }

    function getSliderValueForMode() {
        return OverlaySlider.markForMode(OverlaySlider.newValueImages, itemRoot.mode)
    }

    states: State {
        name: "disabled"
        when: !itemRoot.enabled
        PropertyChanges { target: itemRoot; opacity: Style.color.disabled }
    }

    BorderImage {
        id: rail
        source: itemRoot.isOverlay ? "images/slider-overlay-rail-12.png" : "images/slider-rail-12.png"
        border.left: 7
        border.right: 7
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right

        MouseArea {
            id: dragArea
            property int selectedNod: -1
            property real startX: 0
            property real startPercentage: 0
            // The value the drag began at.
            property real oldValue: 0

            anchors.fill: parent
            anchors.margins: rail.height / 2 - handleTrack.handle.width / 2
            preventStealing: true

            onPressed: {
                selectedNod = -1
                if (!OverlaySlider.isOver(handleTrack.handleArea, dragArea, mouse))
                    return
                selectedNod = 0
                startX = mouse.x
                oldValue = itemRoot.value
                startPercentage = itemRoot.valuePercentage
            }
            onMouseXChanged: {
                if (!pressed || selectedNod !== 0 || itemRoot.max === itemRoot.min)
                    return
                var f = startPercentage + (mouseX - startX) / rail.width
                f = Math.min(Math.max(f, 0), 1)
                itemRoot.value = OverlaySlider.valueAt(f, itemRoot.min, itemRoot.max, itemRoot.stepSize,
                                                       itemRoot.range)
            }
            onReleased: {
                if (selectedNod !== 0)
                    return
                if (oldValue !== itemRoot.value)
                    itemRoot.valueModifiedByUser()
                oldValue = itemRoot.value
            }
        }

        OverlaySliderHandle {
            id: handleTrack
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2
            fraction: itemRoot.valuePercentage
            oldFraction: OverlaySlider.fraction(dragArea.oldValue, itemRoot.min, itemRoot.max)
            dragging: dragArea.pressed && dragArea.selectedNod === 0
            isOverlay: itemRoot.isOverlay
            mode: itemRoot.mode
            onEntered: itemRoot.entered()
            onExited: itemRoot.exited()
        }
    }
}
