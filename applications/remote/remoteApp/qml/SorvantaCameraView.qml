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
// The components inside read this item, viewMode, cameraModel and its children by name.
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

    ListModel {
        id: cameraModel

        ListElement { sourceId: 0; cameraId: qsTr("M1"); cameraText: qsTr("Side L"); flippedCameraText: qsTr("Side R") }
        ListElement { sourceId: 1; cameraId: qsTr("M2"); cameraText: qsTr("Front L"); flippedCameraText: qsTr("Front R") }
        ListElement { sourceId: 2; cameraId: qsTr("M3"); cameraText: qsTr("Front R"); flippedCameraText: qsTr("Front L") }
        ListElement { sourceId: 3; cameraId: qsTr("M4"); cameraText: qsTr("Side R"); flippedCameraText: qsTr("Side L") }
        ListElement { sourceId: 4; cameraId: qsTr("T1"); cameraText: qsTr("Top L"); flippedCameraText: qsTr("Bottom R") }
        ListElement { sourceId: 5; cameraId: qsTr("T2"); cameraText: qsTr("Top R"); flippedCameraText: qsTr("Bottom L") }
        ListElement { sourceId: 6; cameraId: qsTr("B1"); cameraText: qsTr("Bottom L"); flippedCameraText: qsTr("Top R") }
        ListElement { sourceId: 7; cameraId: qsTr("B2"); cameraText: qsTr("Bottom R"); flippedCameraText: qsTr("Top L") }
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
            onOpenCamera: cameraView.__openCamera(camera)
        }

        // Pans the enlarged sensor by the pointer's travel, zooms it by the wheel and goes back to
        // the grid on a double click.
        MouseArea {
            id: fisheyeMouseArea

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

            anchors.fill: parent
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
                if (!cameraView.fisheyeZoomingEnabled)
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
            onDoubleClicked: cameraView.minimize()
        }

        // Where the enlarged sensor goes: a square that can be moved until one of its edges reaches
        // the view's centre, never further.
        Item {
            id: singleCameraView

            property real minX: cameraViewContainer.width / 2 - targetSize
            property real maxX: cameraViewContainer.width / 2
            property real minY: cameraViewContainer.height / 2 - targetSize
            property real maxY: cameraViewContainer.height / 2
            property real targetX: parent.width / 2 - width / 2
            property real targetY: 0
            property real targetSize: cameraView.fisheyeZoomingEnabled
                                      ? cameraView.fisheyeTextureWidth * viewControlsImageZoom.zoomLevel : parent.height
            property bool sizeBehaviorOn: false
            property bool positionBehaviorOn: false

            // Without zooming the picture goes back to its first, centred place: else the next
            // sensor opened would show where the last drag left the one before, while isCentered
            // claims the middle.
            function resetToCenter() {
                fisheyeMouseArea.centerPointX = 0.5
                fisheyeMouseArea.centerPointY = 0.5
                if (!cameraView.fisheyeZoomingEnabled) {
                    targetX = Qt.binding(function() { return singleCameraView.parent.width / 2 - singleCameraView.width / 2 })
                    targetY = 0
                }
                centerView()
            }

            // Several requests during one event end in one centring after it.
            function centerView() {
                if (cameraView.fisheyeZoomingEnabled)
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
                enabled: cameraView.fisheyeZoomingEnabled && singleCameraView.sizeBehaviorOn
                SequentialAnimation {
                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                    PropertyAction { target: singleCameraView; property: "sizeBehaviorOn"; value: false }
                }
            }
            Behavior on x {
                enabled: cameraView.fisheyeZoomingEnabled && singleCameraView.positionBehaviorOn
                         && !fisheyeMouseArea.pressed
                SequentialAnimation {
                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                    PropertyAction { target: singleCameraView; property: "positionBehaviorOn"; value: false }
                }
            }
            Behavior on y {
                enabled: cameraView.fisheyeZoomingEnabled && singleCameraView.positionBehaviorOn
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

        property real multiCameraY: cameraView.dockViewControls ? multiCameraView.height : bottomY
        property real bottomY: cameraView.dockViewControls ? singleCameraView.height : cameraView.height - viewControls.height

        height: 70
        width: cameraView.width
        viewEnabled: viewControls.isRemote && cameraView.isRemote ? gFrameSourceControl.frameDevices.length > 0 || cameraView.viewEnabled
                              : cameraView.viewEnabled
    }

    ViewControlsIlluminantOverride {
        id: viewControlsIlluminantOverride
        anchors.bottom: viewControls.top
        width: 272
        height: 185
        x: viewControls.rowX - 16
        show: cameraView.illuminantOverrideExtended
    }

    ViewControlsMiddleZebra {
        id: viewControlsMiddleZebra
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

    // The view modes. None has a condition: only the functions above change the mode, and the
    // order of the transitions decides which one serves a change.
    Item {
        id: viewModeState

        // The enlarged sensor's picture item.
        readonly property Item selectedView: multiCameraView.selectedCameraView ? multiCameraView.selectedCameraView.view
                                                                                 : null
        property var _transitions: []
        property bool transitionRunning: {
            for (var i = 0; i < _transitions.length; ++i) {
                if (_transitions[i].running)
                    return true
            }
            return false
        }

        state: viewMode.multiCameraFisheyeModeState

        Component.onCompleted: {
            var all = []
            for (var i = 0; i < transitions.length; ++i)
                all.push(transitions[i])
            _transitions = all
        }

        Timer {
            id: cameraChangeTimer
            interval: 0
            repeat: false
            running: false
            onTriggered: cameraView.__showNextCamera()
        }

        states: [
            State {
                name: viewMode.multiCameraStitchPreviewModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: true
                    opacity: 1
                    singleView: false
                    stitchPreviewEnabled: 1
                }
                PropertyChanges { target: viewModeState.selectedView; opacity: 0 }
                PropertyChanges {
                    target: cameraView.multiCameraViewManager
                    enabled: true
                    activeCameras: MultiCameraViewManager.AllCameras
                }
                PropertyChanges { target: sorvantaPlayer; visible: false; opacity: 0 }
                PropertyChanges { target: viewControls; y: viewControls.multiCameraY }
            },
            State {
                name: viewMode.multiCameraFisheyeModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: true
                    opacity: 1
                    singleView: false
                    stitchPreviewEnabled: 0
                }
                PropertyChanges {
                    target: cameraView.multiCameraViewManager
                    enabled: true
                    activeCameras: MultiCameraViewManager.AllCameras
                }
                PropertyChanges { target: sorvantaPlayer; visible: false; opacity: 0 }
                PropertyChanges { target: viewControls; y: viewControls.multiCameraY }
            },
            State {
                name: viewMode.singleCameraFisheyeModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    singleView: true
                    stitchPreviewEnabled: 0
                }
                ParentChange {
                    target: viewModeState.selectedView
                    parent: singleCameraView
                    x: 0
                    y: 0
                    width: singleCameraView.width
                    height: singleCameraView.height
                }
                PropertyChanges { target: viewModeState.selectedView; opacity: 1 }
                PropertyChanges { target: singleCameraView; visible: true }
                PropertyChanges {
                    target: cameraView.multiCameraViewManager
                    enabled: true
                    activeCameras: viewModeState.selectedView.camera
                }
                PropertyChanges { target: sorvantaPlayer; visible: false; opacity: 0 }
                PropertyChanges { target: viewControls; y: viewControls.bottomY }
            },
            State {
                name: viewMode.nextCameraState
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    singleViewInstant: true
                    stitchPreviewEnabled: 0
                }
                PropertyChanges { target: singleCameraView; visible: true }
                PropertyChanges { target: cameraView.multiCameraViewManager; enabled: true }
                PropertyChanges { target: sorvantaPlayer; visible: false }
                PropertyChanges { target: viewControls; y: viewControls.bottomY }
            },
            State {
                name: viewMode.sorvantaModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    singleView: true
                    stitchPreviewEnabled: 0
                }
                ParentChange {
                    target: viewModeState.selectedView
                    parent: singleCameraView
                    x: 0
                    y: 0
                    width: singleCameraView.width
                    height: singleCameraView.height
                }
                PropertyChanges { target: viewModeState.selectedView; opacity: 0 }
                PropertyChanges { target: singleCameraView; visible: false }
                PropertyChanges {
                    target: cameraView.multiCameraViewManager
                    enabled: false
                    activeCameras: viewModeState.selectedView.camera
                }
                PropertyChanges { target: sorvantaPlayer; visible: true }
                PropertyChanges { target: viewControls; y: viewControls.bottomY }
            },
            State {
                name: viewMode.hmdModeState
                PropertyChanges {
                    target: multiCameraView
                    visible: false
                    opacity: 0
                    stitchPreviewEnabled: 0
                }
                PropertyChanges { target: singleCameraView; visible: false }
                PropertyChanges { target: cameraView.multiCameraViewManager; enabled: false }
                PropertyChanges { target: sorvantaPlayer; visible: true }
                PropertyChanges {
                    target: hmdNotification
                    visible: !hmdNotification.viewerMirrors
                    opacity: 1
                }
                PropertyChanges { target: viewControls; y: viewControls.bottomY }
            }
        ]

        transitions: [
            Transition {
                from: viewMode.multiCameraFisheyeModeState
                to: viewMode.singleCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: singleCameraView; property: "visible" }
                    PropertyAction { target: multiCameraView; property: "singleView" }
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "activeCameras" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: viewControls
                            property: "y"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        ParentAnimation {
                            target: viewModeState.selectedView
                            via: cameraViewContainer
                            NumberAnimation {
                                properties: "x,y,width,height"
                                duration: cameraView.animationDuration
                                easing.type: Easing.InOutSine
                            }
                        }
                    }
                    PropertyAction { target: multiCameraView; property: "visible" }
                }
            },
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.multiCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: multiCameraView; property: "visible" }
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "activeCameras" }
                    ParallelAnimation {
                        NumberAnimation {
                            target: multiCameraView
                            property: "opacity"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: viewControls
                            property: "y"
                            duration: cameraView.animationDuration
                            easing.type: Easing.InOutSine
                        }
                        ParentAnimation {
                            target: viewModeState.selectedView
                            via: cameraViewContainer
                            NumberAnimation {
                                properties: "x,y,width,height"
                                duration: cameraView.animationDuration
                                easing.type: Easing.InOutSine
                            }
                        }
                    }
                    PropertyAction { target: singleCameraView; property: "visible" }
                }
            },
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.nextCameraState
                ScriptAction { script: cameraChangeTimer.restart() }
            },
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.sorvantaModeState
                SequentialAnimation {
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "enabled" }
                    PropertyAction {
                        target: sorvantaPlayer.sorvantaView
                        property: "yaw"
                        value: sorvantaPlayer.targetYaw
                    }
                    PropertyAction {
                        target: sorvantaPlayer.sorvantaView
                        property: "pitch"
                        value: sorvantaPlayer.targetPitch
                    }
                    PropertyAction { target: sorvantaPlayer; property: "visible" }
                    NumberAnimation {
                        targets: [sorvantaPlayer, viewModeState.selectedView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: singleCameraView; property: "visible" }
                }
            },
            Transition {
                from: viewMode.sorvantaModeState
                to: viewMode.singleCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "activeCameras" }
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "enabled" }
                    NumberAnimation {
                        targets: [sorvantaPlayer, viewModeState.selectedView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: sorvantaPlayer; property: "visible" }
                }
            },
            Transition {
                from: viewMode.sorvantaModeState
                to: viewMode.multiCameraFisheyeModeState
                SequentialAnimation {
                    ParentAnimation { target: viewModeState.selectedView }
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "activeCameras" }
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "enabled" }
                    PropertyAction { target: multiCameraView; property: "visible" }
                    NumberAnimation {
                        targets: [sorvantaPlayer, multiCameraView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: sorvantaPlayer; property: "visible" }
                }
            },
            Transition {
                from: "*"
                to: viewMode.hmdModeState
                reversible: true
                SequentialAnimation {
                    PropertyAction { target: hmdNotification; property: "visible" }
                    PropertyAction { target: sorvantaPlayer.sorvantaView; property: "pitch"; value: 0 }
                    PropertyAction { target: cameraView.multiCameraViewManager; property: "enabled" }
                    PropertyAction { target: sorvantaPlayer; property: "visible" }
                }
            },
            Transition {
                from: viewMode.multiCameraStitchPreviewModeState
                to: viewMode.sorvantaModeState
                SequentialAnimation {
                    PropertyAction {
                        target: sorvantaPlayer.sorvantaView
                        property: "yaw"
                        value: sorvantaPlayer.targetYaw
                    }
                    PropertyAction {
                        target: sorvantaPlayer.sorvantaView
                        property: "pitch"
                        value: sorvantaPlayer.targetPitch
                    }
                    PropertyAction { target: sorvantaPlayer; property: "visible" }
                    NumberAnimation {
                        targets: [sorvantaPlayer, multiCameraView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: multiCameraView; properties: "stitchPreviewEnabled,visible" }
                }
            },
            Transition {
                from: viewMode.sorvantaModeState
                to: viewMode.multiCameraStitchPreviewModeState
                SequentialAnimation {
                    PropertyAction { target: multiCameraView; property: "stitchPreviewEnabled" }
                    NumberAnimation {
                        targets: [sorvantaPlayer, multiCameraView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: sorvantaPlayer; property: "visible" }
                }
            },
            Transition {
                from: viewMode.multiCameraStitchPreviewModeState
                to: viewMode.singleCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: singleCameraView; property: "visible" }
                    ParentAnimation { target: viewModeState.selectedView }
                    NumberAnimation {
                        targets: [viewModeState.selectedView, multiCameraView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: multiCameraView; properties: "stitchPreviewEnabled,visible" }
                }
            },
            // The way back of the one before, its steps in reverse order: run reversed by the
            // engine, a number animation would end at the value it started from.
            Transition {
                from: viewMode.singleCameraFisheyeModeState
                to: viewMode.multiCameraStitchPreviewModeState
                SequentialAnimation {
                    PropertyAction { target: multiCameraView; properties: "stitchPreviewEnabled,visible" }
                    NumberAnimation {
                        targets: [viewModeState.selectedView, multiCameraView]
                        property: "opacity"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    ParentAnimation { target: viewModeState.selectedView }
                    PropertyAction { target: singleCameraView; property: "visible" }
                }
            },
            Transition {
                from: viewMode.multiCameraFisheyeModeState
                to: viewMode.multiCameraStitchPreviewModeState
                SequentialAnimation {
                    NumberAnimation {
                        target: multiCameraView
                        property: "stitchPreviewEnabled"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    PropertyAction { target: viewModeState.selectedView; property: "opacity" }
                }
            },
            // The way back of the one before, as above.
            Transition {
                from: viewMode.multiCameraStitchPreviewModeState
                to: viewMode.multiCameraFisheyeModeState
                SequentialAnimation {
                    PropertyAction { target: viewModeState.selectedView; property: "opacity" }
                    NumberAnimation {
                        target: multiCameraView
                        property: "stitchPreviewEnabled"
                        duration: cameraView.animationDuration
                        easing.type: Easing.InOutSine
                    }
                }
            }
        ]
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
