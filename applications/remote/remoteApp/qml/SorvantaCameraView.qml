import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import XVT 1.0
import SorvantaView 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The preview area: the eight sensors' grid, one sensor enlarged, the stitched panorama, the 360
// player and the headset view, with the state the viewfinders, the panorama and the view controls
// share. Only the functions below change the view mode; every one of them that a user reaches does
// nothing while a mode transition animates, so a request is dropped rather than queued behind it.
// The components inside are handed this item and the parts of it they work on.
Item {
    id: cameraView

    property var multiCameraViewManager
    property var window: null
    property var dialogContainer: null
    property alias transitionRunning: viewModeState.transitionRunning
    property int animationDuration: 400
    readonly property bool fisheyeEnabled: viewMode.multiCameraFisheyeMode || viewMode.singleCameraFisheyeMode
    readonly property bool hmdEnabled: viewMode.hmdMode
    readonly property bool stitchPreviewEnabled: viewMode.multiCameraStitchPreviewMode
    property bool forcedToPannableMode: false
    property bool showUnderexposure: underExposureToggled || viewControls.underExposureHovered
    property bool showOverexposure: overExposureToggled || viewControls.overExposureHovered
    property bool showMiddleexposure: middleExposureToggled || viewControls.middleExposureHovered
    property bool underExposureToggled: false
    property bool overExposureToggled: false
    property bool middleExposureToggled: false
    property int middleZebraValueMin: 49
    property int middleZebraValueMax: 52
    property bool middleZebraExtended: false
    property bool illuminantOverrideVisible: false
    property bool illuminantOverrideEnabled: false
    property bool illuminantOverrideToggled: false
    property int illuminantOverrideValue: 5003
    property int illuminantOverrideValueUI: viewControlsIlluminantOverride.getUIValue(illuminantOverrideValue)
    property int illuminantOriginalValue: 5003
    property bool illuminantOverrideExtended: false
    property bool illuminantOverrideToCameraEnabled: false
    property bool fisheyeZoomingEnabled: false
    property bool imageZoomExtended: false
    property bool stitchModeMaximized: false
    property bool fisheyeModeMaximized: false
    property alias viewControlsImageZoom: viewControlsImageZoom
    property alias singleCameraView: singleCameraView
    property int zoomLevelPercentage: fisheyeEnabled ? viewControlsImageZoom.zoomLevelPercentage
                                                     : multiCameraView.stitchPreviewZoomLevelPercentage
    property bool fisheyeAtAuto: viewControlsImageZoom.isAtAutoZoomLevel && fisheyeMouseArea.isCentered
    readonly property bool hmdIsAvailable: !!sorvantaPlayer.ovrDevice && sorvantaPlayer.ovrDevice.deviceFound
    property bool headTrackingEnabled: false
    property bool showHmdSignalWarning: false
    readonly property bool showHSWNotification: !!sorvantaPlayer.ovrDevice && sorvantaPlayer.ovrDevice.deviceFound
                                                && sorvantaPlayer.viewInHMD
                                                && sorvantaPlayer.ovrDevice.hswShouldBeDisplayed
    property bool dockViewControls: false
    property alias externalOvrDevice: sorvantaPlayer.externalOvrDevice
    property alias useExternalOvrDevice: sorvantaPlayer.useExternalOvrDevice
    property bool clippingControlsEnabled: true
    property bool viewEnabled: enabled
    property alias hmdNotificationBackgroundColor: hmdNotification.color
    property real __availableWidth: cameraViewContainer.width / multiCameraView.cameraColumns
    property real __availableHeight: cameraViewContainer.height / multiCameraView.cameraRows
    property int __cameraSideLength: __availableWidth < __availableHeight ? __availableWidth : __availableHeight
    property alias audioSourcePlayer: audioSourcePlayer
    property alias viewMode: __viewMode
    property bool enableGrid: false
    property bool enablePitchRoll: false
    property bool flipViews: false
    property bool flippedCameraModel: flipViews && (viewMode.singleCameraFisheyeMode || viewMode.multiCameraFisheyeMode)
    // A name published as null counts as missing: nothing could be read from it.
    property bool isRemote: typeof gFrameSourceControl !== "undefined" && gFrameSourceControl !== null
    property bool isPlayBackStream: isRemote && gFrameSourceControl.signalStatus === FrameSource.Streaming
                                    && gFrameSourceControl.streamType === FrameSource.PlaybackStream
    property int fisheyeTextureWidth: 2048
    property int cameraRoll: 0
    property int cameraPitch: 0
    property alias stitchPreviewLefteye: multiCameraView.stitchPreviewLefteye
    property alias stitchPreviewRighteye: multiCameraView.stitchPreviewRighteye
    property alias stitchSeamSmoothing: multiCameraView.stitchSeamSmoothing
    property var stitchSeamsAsset: null

    signal applyIlluminantToCamera()
    // A control of the view asks for a text that explains why it does nothing.
    signal helpMessage(string message)

    function nextCamera() {
        if (transitionRunning || !viewMode.singleCameraFisheyeMode)
            return
        var index = multiCameraView.selectedCameraView.index + 1
        if (index >= cameraModel.count)
            index = 0
        var candidate = multiCameraView.cameraRepeater.itemAt(index)
        if (candidate && !candidate.hasTexture)
            candidate = multiCameraView.cameraRepeater.itemAt(0)
        multiCameraView.nextCameraView = candidate
        viewMode.state = viewMode.nextCameraState
    }

    // Unlike the forward step, this one looks downwards for a sensor with a picture, and stops at 0.
    function prevCamera() {
        if (transitionRunning || !viewMode.singleCameraFisheyeMode)
            return
        var index = multiCameraView.selectedCameraView.index - 1
        if (index < 0)
            index = cameraModel.count - 1
        var candidate = null
        for (; index >= 0; --index) {
            candidate = multiCameraView.cameraRepeater.itemAt(index)
            if (candidate && candidate.hasTexture)
                break
        }
        multiCameraView.nextCameraView = candidate
        viewMode.state = viewMode.nextCameraState
    }

    function minimize() {
        if (transitionRunning || forcedToPannableMode)
            return
        if (viewMode.singleCameraFisheyeMode) {
            viewMode.state = viewMode.multiCameraFisheyeModeState
            viewMode.__previousFisheyeModeState = viewMode.state
            singleCameraView.resetToCenter()
            imageZoomExtended = false
            viewControls.imageZoomExtendingButton.extended = false
        } else if (viewMode.sorvantaMode) {
            viewMode.state = viewMode.multiCameraStitchPreviewModeState
        }
    }

    function toggleShowOverexposure() {
        overExposureToggled = !overExposureToggled
        viewControls.overExposureHovered = false
    }

    function toggleShowUnderexposure() {
        underExposureToggled = !underExposureToggled
        viewControls.underExposureHovered = false
    }

    function toggleShowMiddleexposure(isToggled) {
        middleExposureToggled = isToggled === undefined ? !middleExposureToggled : isToggled
        viewControls.middleExposureHovered = false
        if (!middleExposureToggled)
            viewControls.clipMiddleAdjustButton.extended = false
    }

    function toggleShowIlluminantOverride(isToggled) {
        illuminantOverrideToggled = isToggled === undefined ? !illuminantOverrideToggled : isToggled
        if (!illuminantOverrideToggled)
            viewControls.illuminantOverrideAdjustButton.extended = false
    }

    function enableFisheye() {
        if (transitionRunning)
            return
        if (!viewMode.multiCameraStitchPreviewMode && !viewMode.sorvantaMode && !viewMode.hmdMode)
            return
        if (sorvantaPlayer.viewInHMD)
            sorvantaPlayer.switchView()
        viewMode.state = viewMode.__previousFisheyeModeState === viewMode.multiCameraFisheyeModeState
                ? viewMode.multiCameraFisheyeModeState : viewMode.singleCameraFisheyeModeState
        viewMode.__previousFisheyeModeState = viewMode.state
    }

    // Callers offer it only while a headset is present.
    function enableHmd() {
        if (transitionRunning || viewMode.hmdMode)
            return
        if (!sorvantaPlayer.viewInHMD)
            sorvantaPlayer.switchView()
        viewMode.__previousState = viewMode.state
        viewMode.state = viewMode.hmdModeState
    }

    function disableHmd() {
        if (transitionRunning || !viewMode.hmdMode)
            return
        if (sorvantaPlayer.viewInHMD)
            sorvantaPlayer.switchView()
        viewMode.state = forcedToPannableMode ? viewMode.sorvantaModeState : viewMode.__previousState
    }

    function enableStitchPreview() {
        if (transitionRunning || viewMode.multiCameraStitchPreviewMode)
            return
        viewMode.__previousState = viewMode.state
        viewMode.state = viewMode.multiCameraStitchPreviewModeState
        imageZoomExtended = false
        viewControls.imageZoomExtendingButton.extended = false
    }

    function resetHMDCenterPose() {
        if (sorvantaPlayer.ovrDevice) {
            sorvantaPlayer.ovrDevice.recenterPose()
            sorvantaPlayer.sorvantaView.pitch = 0
            sorvantaPlayer.sorvantaView.yaw = 0
        }
        multiCameraView.stitchedCameraView.centerView()
    }

    // The headset device has no such operation; calling it there would only end in a script error.
    function dismissHSWOverlay() {
        var device = sorvantaPlayer.ovrDevice
        if (device && typeof device.dismissHSWDisplay === "function")
            device.dismissHSWDisplay()
    }

    function enableStitchPreviewHighlights() {
        multiCameraView.stitchPreviewSeamHighlights = true
    }

    function disableStitchPreviewHighlights() {
        multiCameraView.stitchPreviewSeamHighlights = false
    }

    function setStitchPreviewBackseamConvergence(value, saveValue) {
        multiCameraView.stitchPreviewBackseamConvergence = value
        if (saveValue)
            multiCameraView.saveStitchPreviewBackseamConvergence()
    }

    function enableStitchPreviewLefteye() {
        multiCameraView.stitchPreviewLefteye = true
        multiCameraView.stitchPreviewRighteye = false
    }

    function enableStitchPreviewRighteye() {
        multiCameraView.stitchPreviewLefteye = false
        multiCameraView.stitchPreviewRighteye = true
    }

    // Degrees; the transition into the player turns its view to them.
    function enableSorvantaView(yaw, pitch) {
        if (transitionRunning)
            return
        sorvantaPlayer.targetYaw = yaw
        sorvantaPlayer.targetPitch = pitch
        viewMode.state = viewMode.sorvantaModeState
    }

    function __openCamera(camera) {
        if (transitionRunning || !viewMode.multiCameraFisheyeMode)
            return
        console.log("Opening camera")
        multiCameraView.selectedCameraView = camera
        viewMode.__previousFisheyeModeState = viewMode.singleCameraFisheyeModeState
        singleCameraView.resetToCenter()
        viewMode.state = viewMode.singleCameraFisheyeModeState
    }

    function __showNextCamera() {
        multiCameraView.selectedCameraView = multiCameraView.nextCameraView
        viewMode.state = viewMode.singleCameraFisheyeModeState
        viewMode.__previousFisheyeModeState = viewMode.state
    }

    clip: true

    onWindowChanged: {
        if (window && window.contentItem)
            dialogContainer = window.contentItem
    }

    onForcedToPannableModeChanged: {
        if (forcedToPannableMode) {
            if (viewMode.hmdMode) {
                viewMode.__previousStateNonForced = viewMode.__previousState
                disableHmd()
            } else {
                viewMode.__previousStateNonForced = viewMode.state
                viewMode.state = viewMode.sorvantaModeState
            }
        } else {
            if (viewMode.hmdMode) {
                viewMode.__previousState = viewMode.__previousStateNonForced
                disableHmd()
            } else {
                viewMode.state = viewMode.__previousStateNonForced
            }
        }
    }

    Component.onCompleted: multiCameraView.selectedCameraView = multiCameraView.cameraRepeater.itemAt(0)

    QtObject {
        id: __viewMode

        readonly property string multiCameraStitchPreviewModeState: "multiCameraStitchPreviewMode"
        readonly property string multiCameraFisheyeModeState: "multiCameraFisheyeMode"
        readonly property string singleCameraFisheyeModeState: "singleCameraFisheyeMode"
        readonly property string sorvantaModeState: "sorvantaMode"
        readonly property string hmdModeState: "hmdMode"
        readonly property string nextCameraState: "nextSingleCamera"
        property string __previousState: ""
        property string __previousFisheyeModeState: "multiCameraFisheyeMode"
        property string __previousStateNonForced: ""
        property alias state: viewModeState.state
        property bool multiCameraStitchPreviewMode: state === multiCameraStitchPreviewModeState
        property bool multiCameraFisheyeMode: state === multiCameraFisheyeModeState
        property bool singleCameraFisheyeMode: state === singleCameraFisheyeModeState || state === nextCameraState
        property bool sorvantaMode: state === sorvantaModeState
        property bool hmdMode: state === hmdModeState
    }

    CameraModel {
        id: cameraModel
    }

    // Holds everything that is drawn; its geometry comes from the docking states below.
    MouseArea {
        id: cameraViewContainer

        hoverEnabled: true
        enabled: cameraView.viewEnabled

        // Docked controls are always shown; floating ones show while the pointer is over the view
        // and, with a panel open, until the panel closes.
        onContainsMouseChanged: {
            if (cameraView.dockViewControls)
                return
            if (containsMouse) {
                hoverTimeout.stop()
                viewControls.hovered = true
            } else if (!cameraView.middleZebraExtended && !cameraView.illuminantOverrideExtended
                       && !cameraView.imageZoomExtended) {
                hoverTimeout.restart()
            }
        }

        Timer {
            id: hoverTimeout
            interval: 200
            repeat: false
            running: false
            onTriggered: {
                if (!cameraView.dockViewControls && !viewControls.forceShow)
                    viewControls.hovered = false
            }
        }

        // As high as its grid: the bar docks under it, and the panorama's seam overlay and the
        // spirit level take their height and centre from it.
        MultiCameraView {
            id: multiCameraView
            fpsComponentText: cameraView.multiCameraViewManager && cameraView.multiCameraViewManager.provider
                              ? cameraView.multiCameraViewManager.provider.fps : -1
            fpsComponentVisible: cameraView.multiCameraViewManager && cameraView.multiCameraViewManager.provider
                                 ? cameraView.multiCameraViewManager.provider.fpsEnabled : false
            cameraView: cameraView
            cameraModel: cameraModel
            viewControls: viewControls
            multiCameraViewManager: cameraView.multiCameraViewManager
            onOpenCamera: cameraView.__openCamera(camera)
        }

        // Pans the enlarged sensor by the pointer's travel, zooms it by the wheel and goes back to
        // the grid on a double click.
        FisheyeMouseArea {
            id: fisheyeMouseArea
            anchors.fill: parent
            singleCameraView: singleCameraView
            viewControlsImageZoom: viewControlsImageZoom
            onDoubleClicked: cameraView.minimize()
        }

        SingleCameraView {
            id: singleCameraView
            fisheyeMouseArea: fisheyeMouseArea
            fisheyeZoomingEnabled: cameraView.fisheyeZoomingEnabled
            fisheyeTextureWidth: cameraView.fisheyeTextureWidth
            zoomLevel: viewControlsImageZoom.zoomLevel
        }

        SorvantaIconButton {
            id: prevCameraButton
            source: pressed ? "images/icon-prev-camera-34-selected.png" : "images/icon-prev-camera-34.png"
            anchors.verticalCenter: cameraViewContainer.verticalCenter
            anchors.left: cameraViewContainer.left
            anchors.leftMargin: 30
            visible: viewMode.singleCameraFisheyeMode
            opacity: viewControls.opacity
            onClicked: cameraView.prevCamera()
        }

        SorvantaIconButton {
            id: nextCameraButton
            source: pressed ? "images/icon-next-camera-34-selected.png" : "images/icon-next-camera-34.png"
            anchors.verticalCenter: cameraViewContainer.verticalCenter
            anchors.right: cameraViewContainer.right
            anchors.rightMargin: 30
            visible: viewMode.singleCameraFisheyeMode
            opacity: viewControls.opacity
            onClicked: cameraView.nextCamera()
        }

        SorvantaPlayer {
            id: sorvantaPlayer

            // Degrees the 360 view takes when the player is entered from one sensor or the panorama.
            property real targetYaw: 0
            property real targetPitch: 0

            anchors.fill: parent
            visible: false
            mainWindow: cameraView.window
            flipViews: cameraView.flipViews
            provider: cameraView.multiCameraViewManager ? cameraView.multiCameraViewManager.provider : null
            showHmdSignalWarning: cameraView.showHmdSignalWarning
            showHSWOverlay: cameraView.showHSWNotification
            headTrackingEnabled: cameraView.headTrackingEnabled || viewMode.hmdMode
            onDoubleClicked: cameraView.minimize()
            onHmdDisconnected: {
                if (viewMode.hmdMode)
                    cameraView.disableHmd()
            }
        }

        Rectangle {
            id: hmdNotification

            // The viewer's mirroring flag never changes and announces no change, so it is read once
            // rather than bound.
            property bool viewerMirrors: false

            anchors.fill: parent
            color: Style.color.activeMedium
            visible: false
            opacity: 0

            Component.onCompleted: viewerMirrors = sorvantaPlayer.sorvantaView.hmdMirroringEnabled

            Column {
                anchors.centerIn: parent

                SorvantaText {
                    text: qsTr("Viewing in HMD")
                    font.pixelSize: 18
                }
            }
        }

        SorvantaFlyInNotification {
            id: cameraAngleMessageItem
            anchors.top: cameraViewContainer.top
            anchors.horizontalCenter: cameraViewContainer.horizontalCenter
        }

        // The spirit level over the middle of the picture.
        CameraOrientationLoader {
            id: angleComponentLoader
            cameraView: cameraView
            viewMode: __viewMode
            singleCameraView: singleCameraView
            multiCameraView: multiCameraView
            cameraAngleMessageItem: cameraAngleMessageItem
            isRemote: viewControls.isRemote
        }
    }

    AudioSourcePlayer {
        id: audioSourcePlayer

        // The headset's own turn counts only while it steers the view.
        readonly property var __headset: sorvantaPlayer.headTrackingEnabled && sorvantaPlayer.ovrDevice
                                         ? sorvantaPlayer.ovrDevice : null

        sorvantaProvider: cameraView.multiCameraViewManager ? cameraView.multiCameraViewManager.provider : null
        viewYaw: sorvantaPlayer.sorvantaView.yaw + (__headset ? __headset.yaw : 0)
        viewPitch: sorvantaPlayer.sorvantaView.pitch + (__headset ? __headset.pitch : 0)
        viewRoll: sorvantaPlayer.sorvantaView.roll + (__headset ? __headset.roll : 0)
    }

    ViewControls {
        id: viewControls
        cameraView: cameraView
        viewMode: __viewMode
        cameraViewContainer: cameraViewContainer
        hoverTimeout: hoverTimeout
        multiCameraView: multiCameraView
        hmdIsAvailable: cameraView.hmdIsAvailable
        dockViewControls: cameraView.dockViewControls
        onHelpMessage: cameraView.helpMessage(message)

        property real multiCameraY: cameraView.dockViewControls ? multiCameraView.height : bottomY
        property real bottomY: cameraView.dockViewControls ? singleCameraView.height : cameraView.height - viewControls.height

        height: 70
        width: cameraView.width
        viewEnabled: viewControls.isRemote && cameraView.isRemote ? gFrameSourceControl.frameDevices.length > 0 || cameraView.viewEnabled
                              : cameraView.viewEnabled
    }

    ViewControlsIlluminantOverride {
        id: viewControlsIlluminantOverride
        cameraView: cameraView
        anchors.bottom: viewControls.top
        width: 272
        height: 185
        x: viewControls.rowX - 16
        show: cameraView.illuminantOverrideExtended
    }

    ViewControlsMiddleZebra {
        id: viewControlsMiddleZebra
        cameraView: cameraView
        anchors.bottom: viewControls.top
        width: 272
        height: 115
        x: viewControls.rowX + 130
        show: cameraView.middleZebraExtended
    }

    ViewControlsImageZoom {
        id: viewControlsImageZoom
        anchors.bottom: viewControls.top
        width: 272
        height: 115
        x: viewControls.rowX + 480
        show: cameraView.imageZoomExtended
        containerHeight: cameraView.fisheyeModeMaximized ? cameraViewContainer.width : cameraViewContainer.height
        fisheyeTextureWidth: cameraView.fisheyeTextureWidth
        onZoomLevelChanged: {
            singleCameraView.sizeBehaviorOn = true
            singleCameraView.positionBehaviorOn = true
            singleCameraView.centerView()
        }
    }

    SorvantaHSWOverlay {
        id: hSWOverlayScreen
        anchors.top: cameraView.top
        anchors.bottom: cameraView.dockViewControls ? viewControls.top : cameraView.bottom
        width: cameraView.width
        visible: cameraView.showHSWNotification
        onDismiss: cameraView.dismissHSWOverlay()
    }

    // The view modes: the states that show, hide and move the parts above, and the animated
    // transitions between them.
    CameraViewModes {
        id: viewModeState
        viewMode: __viewMode
        cameraViewContainer: cameraViewContainer
        multiCameraView: multiCameraView
        singleCameraView: singleCameraView
        sorvantaPlayer: sorvantaPlayer
        hmdNotification: hmdNotification
        viewControls: viewControls
        multiCameraViewManager: cameraView.multiCameraViewManager
        animationDuration: cameraView.animationDuration
        onNextCameraDue: cameraView.__showNextCamera()
    }

    // Docked, the bar has a strip of its own under the picture; floating, it lies over the picture's
    // lower edge and shows while hovered (always in headset mode, on a nearly clear background).
    StateGroup {
        id: viewControlDocking

        states: [
            State {
                name: "hoveringEnabled"
                when: !cameraView.dockViewControls
                PropertyChanges { target: cameraViewContainer; anchors.fill: cameraView }
                PropertyChanges {
                    target: viewControls
                    forceShow: viewMode.hmdMode
                    backgroundColor: viewMode.hmdMode ? Qt.rgba(0, 0, 0, 0.1) : Style.color.cameraLabelBg
                }
            },
            State {
                name: "docked"
                when: cameraView.dockViewControls
                AnchorChanges {
                    target: cameraViewContainer
                    anchors.left: cameraView.left
                    anchors.right: cameraView.right
                }
                PropertyChanges { target: cameraViewContainer; height: cameraView.height - viewControls.height }
                PropertyChanges { target: viewControls; forceShow: true }
            }
        ]
    }
}
