import QtQuick 2.4

// Where the enlarged sensor goes: a square in the camera view's main area that can be moved until
// one of its edges reaches the area's centre, never further, and that one zoom step resizes and
// re-centres with an animation. The single-camera view modes place the selected sensor's picture in it.
Item {
    id: singleCameraView

    // The pointer area over the view, whose centre point the centring keeps in the middle.
    required property MouseArea fisheyeMouseArea
    // With zooming on, the square is the sensor's texture at the zoom level, else as high as the view.
    property bool fisheyeZoomingEnabled: false
    property int fisheyeTextureWidth: 2048
    property real zoomLevel: 1

    property real minX: parent.width / 2 - targetSize
    property real maxX: parent.width / 2
    property real minY: parent.height / 2 - targetSize
    property real maxY: parent.height / 2
    property real targetX: parent.width / 2 - width / 2
    property real targetY: 0
    property real targetSize: singleCameraView.fisheyeZoomingEnabled
                              ? singleCameraView.fisheyeTextureWidth * singleCameraView.zoomLevel : parent.height
    property bool sizeBehaviorOn: false
    property bool positionBehaviorOn: false

    // Without zooming the picture goes back to its first, centred place: else the next
    // sensor opened would show where the last drag left the one before, while isCentered
    // claims the middle.
    function resetToCenter() {
        fisheyeMouseArea.centerPointX = 0.5
        fisheyeMouseArea.centerPointY = 0.5
        if (!singleCameraView.fisheyeZoomingEnabled) {
            targetX = Qt.binding(function() { return singleCameraView.parent.width / 2 - singleCameraView.width / 2 })
            targetY = 0
        }
        centerView()
    }

    // Several requests during one event end in one centring after it.
    function centerView() {
        if (singleCameraView.fisheyeZoomingEnabled)
            centerViewTimer.restart()
    }

    function _doCenterView() {
        var x = fisheyeMouseArea.width / 2 - targetSize * fisheyeMouseArea.centerPointX
        var y = fisheyeMouseArea.height / 2 - targetSize * fisheyeMouseArea.centerPointY
        targetX = Math.max(minX, Math.min(maxX, x))
        targetY = Math.max(minY, Math.min(maxY, y))
    }

    visible: false
    width: height
    height: targetSize
    x: targetX
    y: targetY

    // One zoom step animates once; every later change, a drag above all, is immediate.
    Behavior on height {
        enabled: singleCameraView.fisheyeZoomingEnabled && singleCameraView.sizeBehaviorOn
        SequentialAnimation {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            PropertyAction { target: singleCameraView; property: "sizeBehaviorOn"; value: false }
        }
    }
    Behavior on x {
        enabled: singleCameraView.fisheyeZoomingEnabled && singleCameraView.positionBehaviorOn
                 && !fisheyeMouseArea.pressed
        SequentialAnimation {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            PropertyAction { target: singleCameraView; property: "positionBehaviorOn"; value: false }
        }
    }
    Behavior on y {
        enabled: singleCameraView.fisheyeZoomingEnabled && singleCameraView.positionBehaviorOn
                 && !fisheyeMouseArea.pressed
        SequentialAnimation {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
            PropertyAction { target: singleCameraView; property: "positionBehaviorOn"; value: false }
        }
    }

    Timer {
        id: centerViewTimer
        interval: 0
        repeat: false
        onTriggered: singleCameraView._doCenterView()
    }
}
