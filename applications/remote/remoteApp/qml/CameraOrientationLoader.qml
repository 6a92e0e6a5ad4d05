import QtQuick 2.4
import XVT 1.0
import "qrc:/"

// The camera view's orientation loader: loads the spirit level over the enlarged sensor or the grid
// while the level is switched on and a live picture shows, hides it during view-mode transitions,
// and keeps the last mounting the live source reported, so that a reloaded level shows it at once.
// The camera view places it in its main area, beside the enlarged sensor's square and the grid.
Loader {
    id: angleComponentLoader

    // The camera view: its pitch and roll, whether the level is on and a live picture shows, its
    // transitions, and the orientation signal its host declares.
    required property Item cameraView
    required property QtObject viewMode
    required property Item singleCameraView
    required property Item multiCameraView
    required property Item cameraAngleMessageItem
    // The live-source control is published: only then do orientation reports arrive.
    property bool isRemote: false

    // The last reported FrameSource orientation, -1 before the first report.
    property int orientationType: -1
    property string cameraOrientationHint: ""

    width: 120
    height: 120
    anchors.horizontalCenter: viewMode.singleCameraFisheyeMode ? singleCameraView.horizontalCenter
                                                               : multiCameraView.horizontalCenter
    anchors.verticalCenter: viewMode.singleCameraFisheyeMode ? singleCameraView.verticalCenter
                                                             : multiCameraView.verticalCenter
    visible: !cameraView.transitionRunning
    sourceComponent: cameraView.viewEnabled && cameraView.enablePitchRoll && !cameraView.isPlayBackStream
                     ? cameraAngleComponent : null

    Component {
        id: cameraAngleComponent
        CameraOrientationIndicator {
            cameraPitch: angleComponentLoader.cameraView.cameraPitch
            cameraRoll: angleComponentLoader.cameraView.cameraRoll
            orientationType: angleComponentLoader.orientationType
            orientationHint: angleComponentLoader.cameraOrientationHint
            cameraAngleMessageItem: angleComponentLoader.cameraAngleMessageItem
        }
    }

    // The camera view's host declares the signal and relays the live source's reports through it.
    Connections {
        target: angleComponentLoader.isRemote ? angleComponentLoader.cameraView : null
        ignoreUnknownSignals: true
        function onCameraOrientationChanged(orientationType) {
            console.debug("CAMERA ORIENTATION CHANGED " + orientationType)
            switch (orientationType) {
            case FrameSource.FACE_DOWN:
                angleComponentLoader.cameraOrientationHint = qsTr("Facing Down")
                break
            case FrameSource.UPSIDE_DOWN:
                angleComponentLoader.cameraOrientationHint = qsTr("Upside Down")
                break
            case FrameSource.DEFAULT:
            case FrameSource.OTHER:
                angleComponentLoader.cameraOrientationHint = ""
                break
            }
            angleComponentLoader.orientationType = orientationType
        }
    }
}
