import QtQuick 2.4
import XVT 1.0

// One sensor's live picture, registered with the view manager so that the manager repaints it;
// the last registration for a sensor wins, so activateCamera() takes the sensor back from another
// view. Its host sets the sensor (sourceId) and whether the camera view has a picture to show.
CameraView {
    id: rootItem

    // The manager that paints the sensors' pictures (not a required property: the cell that holds
    // this picture is a delegate, which keeps its row's names only without them).
    property var multiCameraViewManager: null
    property bool viewEnabled: true

    function activateCamera() {
        multiCameraViewManager.setCameraView(sourceId, rootItem)
    }

    anchors.fill: parent
    provider: multiCameraViewManager.provider
    showTexture: viewEnabled

    Component.onCompleted: multiCameraViewManager.setCameraView(sourceId, rootItem)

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
