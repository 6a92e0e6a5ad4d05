import QtQuick 2.4
import XVT 1.0

// One sensor's live picture, registered with the view manager so that the manager repaints it;
// the last registration for a sensor wins, so activateCamera() takes the sensor back from another
// view. Reads model.sourceId, multiCameraViewManager and cameraView by name.
CameraView {
    id: rootItem

    function activateCamera() {
        multiCameraViewManager.setCameraView(model.sourceId, rootItem)
    }

    anchors.fill: parent
    provider: multiCameraViewManager.provider
    sourceId: model.sourceId
    showTexture: cameraView.viewEnabled

    Component.onCompleted: multiCameraViewManager.setCameraView(model.sourceId, rootItem)

    onShouldAnimateChanged: {
        if (shouldAnimate) {
            fadeInAnimation.restart()
        } else {
            rootItem.opacity = 0
            fadeInAnimation.stop()
        }
    }

    NumberAnimation {
        id: fadeInAnimation
        target: rootItem
        property: "opacity"
        from: 0
        to: 1
        duration: 100
        running: false
    }
}
