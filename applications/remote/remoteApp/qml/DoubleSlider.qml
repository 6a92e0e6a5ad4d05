import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"
import "OverlaySlider.js" as OverlaySlider

// A thin range slider for the controls over the camera picture: a dot at each bound, moved only by
// dragging it, the two kept at least 4 % of the track apart. While a drag runs the dragged dot
// becomes a line and a second line stays where the drag began.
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
    property real valueMin: 0
    property real valueMax: 0
    property real valuePercentageMin: OverlaySlider.fraction(valueMin, min, max)
    property real valuePercentageMax: OverlaySlider.fraction(valueMax, min, max)

    // The least distance of the two handles, as a fraction of the track.
    readonly property real __gap: 0.04

    signal valueModifiedByUser()

    height: rail.height
    implicitWidth: height + 200

    function getCurrentValueForMode() {
        return OverlaySlider.markForMode(OverlaySlider.currentValueImages, itemRoot.mode)
    }

    function getSliderValueForMode() {
        return OverlaySlider.markForMode(OverlaySlider.newValueImages, itemRoot.mode)
    }

    // A stepped value that broke the gap moves one step back towards the side it may take.
    function __keepGap(v, f, towards) {
        if (stepSize <= 0)
            return v
        var broken = towards < 0 ? OverlaySlider.fraction(v, min, max) > f + 1e-9
                                 : OverlaySlider.fraction(v, min, max) < f - 1e-9
        return broken ? Math.min(max, v + towards * stepSize) : v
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
            // The bounds the drag began at.
            property real oldValueMin: 0
            property real oldValueMax: 0

            anchors.fill: parent
            anchors.margins: rail.height / 2 - minTrack.handle.width / 2
            preventStealing: true

            onPressed: {
                selectedNod = -1
                var overMin = OverlaySlider.isOver(minTrack.handleArea, dragArea, mouse)
                var overMax = OverlaySlider.isOver(maxTrack.handleArea, dragArea, mouse)
                var lower = minTrack.handle.x, upper = maxTrack.handle.x
                if (overMin && overMax)
                    selectedNod = mouse.x < lower + 44 + (upper - lower) / 2 ? 0 : 1
                else if (overMin)
                    selectedNod = 0
                else if (overMax)
                    selectedNod = 1
                if (selectedNod === -1)
                    return
                startX = mouse.x
                if (selectedNod === 0) {
                    oldValueMin = itemRoot.valueMin
                    startPercentage = itemRoot.valuePercentageMin
                } else {
                    oldValueMax = itemRoot.valueMax
                    startPercentage = itemRoot.valuePercentageMax
                }
            }
            onMouseXChanged: {
                if (!pressed || selectedNod === -1 || itemRoot.max === itemRoot.min)
                    return
                var f = startPercentage + (mouseX - startX) / rail.width
                var v
                if (selectedNod === 0) {
                    var highest = itemRoot.valuePercentageMax - itemRoot.__gap
                    f = Math.min(highest, Math.max(0, f))
                    v = OverlaySlider.valueAt(f, itemRoot.min, itemRoot.max, itemRoot.stepSize, itemRoot.range)
                    itemRoot.valueMin = itemRoot.__keepGap(v, highest, -1)
                } else {
                    var lowest = itemRoot.valuePercentageMin + itemRoot.__gap
                    f = Math.min(1, Math.max(lowest, f))
                    v = OverlaySlider.valueAt(f, itemRoot.min, itemRoot.max, itemRoot.stepSize, itemRoot.range)
                    itemRoot.valueMax = f === 1 ? v : itemRoot.__keepGap(v, lowest, 1)
                }
            }
            onReleased: {
                if (selectedNod === 0) {
                    if (oldValueMin !== itemRoot.valueMin)
                        itemRoot.valueModifiedByUser()
                    oldValueMin = itemRoot.valueMin
                } else if (selectedNod === 1) {
                    if (oldValueMax !== itemRoot.valueMax)
                        itemRoot.valueModifiedByUser()
                    oldValueMax = itemRoot.valueMax
                }
            }
        }

        OverlaySliderHandle {
            id: minTrack
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2
            fraction: itemRoot.valuePercentageMin
            oldFraction: OverlaySlider.fraction(dragArea.oldValueMin, itemRoot.min, itemRoot.max)
            dragging: dragArea.pressed && dragArea.selectedNod === 0
            isOverlay: itemRoot.isOverlay
            mode: itemRoot.mode
        }

        OverlaySliderHandle {
            id: maxTrack
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2
            fraction: itemRoot.valuePercentageMax
            oldFraction: OverlaySlider.fraction(dragArea.oldValueMax, itemRoot.min, itemRoot.max)
            dragging: dragArea.pressed && dragArea.selectedNod === 1
            isOverlay: itemRoot.isOverlay
            mode: itemRoot.mode
        }
    }
}
