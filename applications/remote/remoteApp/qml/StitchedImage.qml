import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// One eye of the stitched preview: a picture item per sensor, each drawn into a texture of its
// own, and the stitching shader over the first four, the ring.
Item {
    id: root

    // The sensors in the order the panorama takes them, and the manager that paints them (none:
    // the picture items stay empty).
    required property ListModel cameraModel
    property var multiCameraViewManager: null

    property real seam1midpoint: -100.0
    property real seam2midpoint: -55.0
    property real seam3midpoint: 55.0
    property real seam1width: 6.0
    property real seam2width: 6.0
    property real seam3width: 6.0
    property real cameraConvergence1: 1.0
    property real cameraConvergence2: 1.0
    property real cameraConvergence3: 1.0
    property real cameraConvergence4: 1.0
    property real backseamConvergence: 1.0
    property bool seamSmoothing: true

    // Takes the sensors over from whichever view drew them: each item registers under the sensor
    // it draws (the model's order is reversed while the camera hangs upside down, so a row's index
    // is not its sensor), and the ring's rows feed the shader in the model's order. Without a view
    // manager the items stay empty and the panorama black.
    function activateCameras() {
        if (multiCameraViewManager) {
            for (var i = 0; i < stitchCameraRepeater.count; ++i) {
                var item = stitchCameraRepeater.itemAt(i)
                multiCameraViewManager.setCameraView(item.sourceId, item)
            }
        }
        stitchedImage.camera1 = stitchCameraRepeater.itemAt(0)
        stitchedImage.camera2 = stitchCameraRepeater.itemAt(1)
        stitchedImage.camera3 = stitchCameraRepeater.itemAt(2)
        stitchedImage.camera4 = stitchCameraRepeater.itemAt(3)
        if (multiCameraViewManager)
            multiCameraViewManager.forceRefresh()
    }

    Repeater {
        id: stitchCameraRepeater
        model: cameraModel

        CameraView {
            id: fisheyeForStitching
            width: 1024
            height: 1024
            provider: multiCameraViewManager ? multiCameraViewManager.provider : null
            sourceId: model.sourceId
            showTexture: true
            visible: false
            zoom: 1.0
            // The shader's lens model puts the 97.5-degree ray at this radius too.
            targetRadius: 990
            layer.enabled: true
            layer.smooth: true
        }
    }

    ShaderEffect {
        id: stitchedImage

        property variant camera1
        property variant camera2
        property variant camera3
        property variant camera4
        property real cameraDirection1: -90.0
        property real cameraDirection2: -30.0
        property real cameraDirection3: 30.0
        property real cameraDirection4: 90.0
        property real cameraConvergence1: root.cameraConvergence1
        property real cameraConvergence2: root.cameraConvergence2
        property real cameraConvergence3: root.cameraConvergence3
        property real cameraConvergence4: root.cameraConvergence4
        property real seam1midpoint: root.seam1midpoint
        property real seam2midpoint: root.seam2midpoint
        property real seam3midpoint: root.seam3midpoint
        property real seam1width: root.seam1width
        property real seam2width: root.seam2width
        property real seam3width: root.seam3width
        property real backseamConvergence: root.backseamConvergence
        property real backseamwidth: 4.0
        property real fov: 195.0
        property bool seamSmoothing: root.seamSmoothing

        anchors.fill: parent
        layer.enabled: true
        layer.smooth: true
        fragmentShader: "qrc:/StitchedImage.frag"
    }
}
