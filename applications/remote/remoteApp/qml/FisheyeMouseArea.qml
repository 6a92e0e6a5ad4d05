import QtQuick 2.4

// The pointer over one enlarged sensor: a drag pans the picture by the pointer's travel, the wheel
// zooms it while zooming is on, and the hand cursors show that it can be moved. A double click is
// the host's to handle.
MouseArea {
    id: fisheyeMouseArea

    // The square the enlarged sensor fills, which a drag moves.
    required property Item singleCameraView
    // The zoom panel that the wheel steps.
    required property Item viewControlsImageZoom

    property real centerPointX: 0.5
    property real centerPointY: 0.5
    property real prevX: 0
    property real prevY: 0
    property real wheelZooming: 0
    property bool isPannable: singleCameraView.targetSize > width || singleCameraView.targetSize > height
    property bool isCentered: centerPointX === 0.5 && centerPointY === 0.5
    property string cursorIcon: !enabled || !containsMouse ? "" : isPannable && pressed ? "HandGrab"
                                                                                         : isPannable ? "HandPan" : ""

    function updateCenterPoint() {
        centerPointX = (width / 2 - singleCameraView.targetX) / singleCameraView.targetSize
        centerPointY = (height / 2 - singleCameraView.targetY) / singleCameraView.targetSize
    }

    enabled: singleCameraView.visible
    hoverEnabled: enabled

    onCursorIconChanged: gCursorHelper.setApplicationCursor(cursorIcon)
    onIsPannableChanged: {
        if (!isPannable)
            singleCameraView.resetToCenter()
    }
    onWidthChanged: singleCameraView.centerView()
    onHeightChanged: singleCameraView.centerView()

    onPressed: {
        prevX = mouse.x
        prevY = mouse.y
    }
    onPositionChanged: {
        if (!isPannable || !pressed)
            return
        var dx = mouse.x - prevX
        var dy = mouse.y - prevY
        prevX = mouse.x
        prevY = mouse.y
        singleCameraView.targetX = Math.max(singleCameraView.minX,
                                            Math.min(singleCameraView.maxX, singleCameraView.targetX + dx))
        singleCameraView.targetY = Math.max(singleCameraView.minY,
                                            Math.min(singleCameraView.maxY, singleCameraView.targetY + dy))
        updateCenterPoint()
    }
    // A fine-grained wheel's small deltas add up to a step; exactly one notch's third is not yet one.
    onWheel: {
        if (!singleCameraView.fisheyeZoomingEnabled)
            return
        wheelZooming += wheel.angleDelta.y / 40
        if (wheelZooming > 1) {
            viewControlsImageZoom.zoomIn()
            wheelZooming = 0
        } else if (wheelZooming < -1) {
            viewControlsImageZoom.zoomOut()
            wheelZooming = 0
        }
    }
}
