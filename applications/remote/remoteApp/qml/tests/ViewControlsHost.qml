import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The view-control bar as the camera view hosts it, with what the bar reaches by name: the camera
// view's state and operations (its view-mode flags as plain properties a test sets), the view's
// main mouse area and hover timer, the multi-camera view's convergence and seams, the preview
// container's help message (recorded) and the three panels above the bar. The live-source control
// is whatever the creating document publishes as gFrameSourceControl, or nothing.
Rectangle {
    id: hostRoot
    width: 1180
    height: 420
    color: "#2a3440"

    property bool dockViewControls: true
    property bool hmdIsAvailable: false
    property alias cameraView: cameraView
    property alias viewMode: viewMode
    property alias viewControls: viewControls
    property alias cameraViewContainer: cameraViewContainer
    property alias hoverTimeout: hoverTimeout
    property alias multiCameraView: multiCameraView
    property alias previewContainer: __previewContainer
    property alias illuminantPanel: viewControlsIlluminantOverride
    property alias zebraPanel: viewControlsMiddleZebra
    property alias zoomPanel: viewControlsImageZoom
    // The operations the bar called, in order.
    property var calls: []
    // A second bar in the same scope, for a test that needs one fresh from creation.
    property Component barComponent: Component {
        ViewControls {
            width: 400
            height: 70
            cameraView: hostRoot.cameraView
            viewMode: hostRoot.viewMode
            cameraViewContainer: hostRoot.cameraViewContainer
            hoverTimeout: hostRoot.hoverTimeout
            multiCameraView: hostRoot.multiCameraView
            hmdIsAvailable: hostRoot.hmdIsAvailable
            dockViewControls: hostRoot.dockViewControls
            onHelpMessage: __previewContainer.showHelpMessage(message)
        }
    }

    QtObject {
        id: viewMode
        property bool multiCameraFisheyeMode: true
        property bool singleCameraFisheyeMode: false
        property bool multiCameraStitchPreviewMode: false
        property bool sorvantaMode: false
        property bool hmdMode: false
    }

    QtObject {
        id: __previewContainer
        property var messages: []
        signal showHelpMessage(string msg)
        onShowHelpMessage: messages.push(msg)
    }

    Item {
        id: cameraView
        anchors.fill: parent

        property bool enablePitchRoll: false
        property bool flipViews: false
        property bool illuminantOverrideVisible: true
        property bool illuminantOverrideEnabled: true
        property bool illuminantOverrideToggled: false
        property int illuminantOverrideValue: 5003
        property int illuminantOverrideValueUI: viewControlsIlluminantOverride.getUIValue(illuminantOverrideValue)
        property int illuminantOriginalValue: 5003
        property bool illuminantOverrideToCameraEnabled: false
        property bool illuminantOverrideExtended: false
        property bool clippingControlsEnabled: true
        property bool overExposureToggled: false
        property bool underExposureToggled: false
        property bool middleExposureToggled: false
        property int middleZebraValueMin: 49
        property int middleZebraValueMax: 52
        property bool middleZebraExtended: false
        property bool forcedToPannableMode: false
        property bool fisheyeEnabled: viewMode.multiCameraFisheyeMode || viewMode.singleCameraFisheyeMode
        property bool stitchPreviewEnabled: viewMode.multiCameraStitchPreviewMode
        property bool hmdEnabled: viewMode.hmdMode
        property bool stitchPreviewLefteye: true
        property bool stitchPreviewRighteye: false
        property bool fisheyeModeMaximized: false
        property bool stitchModeMaximized: false
        property bool fisheyeAtAuto: true
        property int zoomLevelPercentage: viewControlsImageZoom.zoomLevelPercentage
        property bool imageZoomExtended: false
        property int animationDuration: 400
        property var dialogContainer: dialogArea
        property alias viewControlsImageZoom: viewControlsImageZoom
        property alias singleCameraView: singleCameraView

        signal applyIlluminantToCamera()

        function record(name) { hostRoot.calls.push(name) }
        function toggleShowOverexposure() { overExposureToggled = !overExposureToggled; record("toggleShowOverexposure") }
        function toggleShowUnderexposure() { underExposureToggled = !underExposureToggled; record("toggleShowUnderexposure") }
        function toggleShowMiddleexposure() { middleExposureToggled = !middleExposureToggled; record("toggleShowMiddleexposure") }
        function enableStitchPreview() { record("enableStitchPreview") }
        function enableFisheye() { record("enableFisheye") }
        function enableHmd() { record("enableHmd") }
        function disableHmd() { record("disableHmd") }
        function enableStitchPreviewLefteye() { record("enableStitchPreviewLefteye") }
        function enableStitchPreviewRighteye() { record("enableStitchPreviewRighteye") }
        function enableStitchPreviewHighlights() { record("enableStitchPreviewHighlights") }
        function disableStitchPreviewHighlights() { record("disableStitchPreviewHighlights") }
        function setStitchPreviewBackseamConvergence(value, byUser) {
            record("setStitchPreviewBackseamConvergence " + value.toFixed(3) + " " + byUser)
        }

        Item {
            id: singleCameraView
            function resetToCenter() { cameraView.record("resetToCenter") }
        }

        MouseArea {
            id: cameraViewContainer
            anchors.left: parent.left
            anchors.right: parent.right
            height: parent.height - viewControls.height
            hoverEnabled: true

            Timer {
                id: hoverTimeout
                interval: 200
            }

            Item {
                id: multiCameraView
                anchors.fill: parent
                property real stitchPreviewBackseamConvergence: 1
                property QtObject stitchedCameraView: QtObject {
                    function resetSeamsPositions() { cameraView.record("resetSeamsPositions") }
                }
            }
        }

        // Where the bar's dialogs go.
        Item {
            id: dialogArea
            objectName: "dialogArea"
            anchors.fill: parent
        }

        ViewControls {
            id: viewControls
            cameraView: cameraView
            viewMode: viewMode
            cameraViewContainer: cameraViewContainer
            hoverTimeout: hoverTimeout
            multiCameraView: multiCameraView
            hmdIsAvailable: hostRoot.hmdIsAvailable
            dockViewControls: hostRoot.dockViewControls
            onHelpMessage: __previewContainer.showHelpMessage(message)
            y: cameraViewContainer.height
            width: parent.width
            height: 70
        }
        // As the camera view docks the bar: states, so that the bar's own writes of forceShow while
        // floating give way when the docking changes.
        StateGroup {
            states: [
                State {
                    name: "hoveringEnabled"
                    when: !hostRoot.dockViewControls
                    PropertyChanges {
                        target: viewControls
                        forceShow: viewMode.hmdMode
                        backgroundColor: Style.color.cameraLabelBg
                    }
                },
                State {
                    name: "docked"
                    when: hostRoot.dockViewControls
                    PropertyChanges { target: viewControls; forceShow: true }
                }
            ]
        }

        ViewControlsIlluminantOverride {
            id: viewControlsIlluminantOverride
            cameraView: cameraView
            anchors.bottom: viewControls.top
            x: viewControls.rowX - 16
            width: 272
            height: 185
            show: cameraView.illuminantOverrideExtended
        }
        ViewControlsMiddleZebra {
            id: viewControlsMiddleZebra
            cameraView: cameraView
            anchors.bottom: viewControls.top
            x: viewControls.rowX + 130
            width: 272
            height: 115
            show: cameraView.middleZebraExtended
        }
        ViewControlsImageZoom {
            id: viewControlsImageZoom
            anchors.bottom: viewControls.top
            x: viewControls.rowX + 480
            width: 272
            height: 115
            show: cameraView.imageZoomExtended
            containerHeight: cameraViewContainer.height
        }
    }
}
