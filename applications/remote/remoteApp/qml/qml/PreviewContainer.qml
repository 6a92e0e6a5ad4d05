import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import RemoteSettings 1.0
import CameraManager 1.0
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The area right of the side panel: the content header over the camera view, and the glue between
// the view and the application objects.
FocusScope {
    id: __previewContainer

    // The program's window: the view manager, the audio gain and the live source's error text.
    required property var mainWindow
    // The settings of the grid and of head tracking.
    required property var remoteSettings
    // The side panel, whose illuminant slider follows an override applied to the camera.
    required property var sidePanel
    // For the header: the camera's connection state machine and the application update notice.
    required property QtObject cameraStateMachine
    required property var updateAvailableNotification
    // Switches the preview's illuminant override off.
    property bool devDisableIlluminance: false

    property alias cameraView: cameraView
    property bool transitionRunning: cameraView.transitionRunning

    signal showHelpMessage(string msg)

    focus: true

    Keys.onPressed: {
        if (transitionRunning)
            return
        var ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        if (ctrl && event.key === Qt.Key_Left)
            cameraView.prevCamera()
        else if (ctrl && event.key === Qt.Key_Right)
            cameraView.nextCamera()
        else if (event.key === Qt.Key_Escape)
            cameraView.minimize()
    }

    ContentHeader {
        id: contentHeader
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        animationTime: 1000
        z: sdiAdapterMissing.z + 1
        cameraStateMachine: __previewContainer.cameraStateMachine
        updateAvailableNotification: __previewContainer.updateAvailableNotification
    }

    Connections {
        target: __previewContainer
        function onShowHelpMessage(msg) {
            contentHeader.showMessage(msg, 6000)
        }
    }

    SorvantaCameraView {
        id: cameraView

        signal cameraOrientationChanged(int orientationType)

        readonly property var __captureDevice: gCameraManager ? gCameraManager.activeCaptureDevice : null
        readonly property bool __streaming: !!gFrameSourceControl
                                            && gFrameSourceControl.signalStatus === FrameSource.Streaming

        anchors.left: parent.left
        anchors.leftMargin: 7
        anchors.right: parent.right
        anchors.rightMargin: 7
        anchors.top: contentHeader.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        enableGrid: __previewContainer.remoteSettings.cameraGrid
        multiCameraViewManager: __previewContainer.mainWindow.multiCameraViewManager
        dockViewControls: true
        hmdNotificationBackgroundColor: contentHeader.color
        headTrackingEnabled: __previewContainer.remoteSettings.headTrackingEnabled
        showHmdSignalWarning: cameraView.hmdEnabled && !!gFrameSourceControl
                              && gFrameSourceControl.signalStatus === FrameSource.NoSignal
        window: __previewContainer.mainWindow
        viewEnabled: !!gFrameSourceControl && gFrameSourceControl.signalStatus !== FrameSource.NoSignal
                     && gFrameSourceControl.signalStatus !== FrameSource.Buffering
        illuminantOverrideVisible: true
        illuminantOverrideEnabled: !__previewContainer.devDisableIlluminance
        illuminantOverrideToCameraEnabled: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected
                                           && !!__captureDevice
                                           && __captureDevice.illuminance !== illuminantOverrideValue
                                           && !__captureDevice.capturing
        illuminantOriginalValue: __streaming && gFrameSourceControl.streamType === FrameSource.PlaybackStream
                                 ? gFrameSourceControl.sceneKelvin
                                 : (__captureDevice ? __captureDevice.illuminance : 0)
        // The gain lives in the side panel's audio group; until the window has it, unity gain.
        audioSourcePlayer.gain: typeof __previewContainer.mainWindow.audioGain === "number"
                                ? Math.pow(10, __previewContainer.mainWindow.audioGain / 20) : 1
        audioSourcePlayer.autoGain: !!__previewContainer.mainWindow.audioAutoGain

        onIlluminantOverrideToggledChanged: {
            if (gFrameSourceControl)
                gFrameSourceControl.setColorTemperatureOverride(illuminantOverrideToggled ? illuminantOverrideValue : -1)
        }
        onIlluminantOverrideValueChanged: {
            if (illuminantOverrideToggled && gFrameSourceControl)
                gFrameSourceControl.setColorTemperatureOverride(illuminantOverrideValue)
        }
        onHelpMessage: __previewContainer.showHelpMessage(message)
        onApplyIlluminantToCamera: {
            __previewContainer.sidePanel.illuminanceSlider.setValue(illuminantOverrideValue)
            if (gCameraManager.connectionStatus === CameraManager.Connected) {
                console.log("illuminance modified by previewIlluminant" + illuminantOverrideValue)
                gCameraManager.setColorTemperature(illuminantOverrideValue)
            }
        }
    }

    Connections {
        target: !!gFrameSourceControl ? gFrameSourceControl : null
        // A stand-in control of the tests may report only some of these.
        ignoreUnknownSignals: true
        function onSceneKelvinChanged() {
            if (cameraView.illuminantOverrideToggled)
                gFrameSourceControl.setColorTemperatureOverride(cameraView.illuminantOverrideValue)
        }
        function onMotionDataChanged(roll, pitch) {
            cameraView.cameraRoll = roll
            cameraView.cameraPitch = pitch
        }
        function onCameraOrientationChanged(orientationType) {
            cameraView.cameraOrientationChanged(orientationType)
        }
    }

    Component {
        id: sdiAdapterNotFound

        SorvantaModalDialog {
            id: sdiErrorDialog
            title: qsTr("No SDI adapter!")
            anchors.topMargin: contentHeader.height
            dialog.width: 400
            dialog.color: Style.color.immersive
            dialog.border.width: 1
            dialog.border.color: Style.color.foreground
            status: qsTr("Realtime preview requires a working SDI adapter and SDI signal from the camera.\r\n"
                         + "                            \n" + __previewContainer.mainWindow.errorMessageSDI)
        }
    }

    Loader {
        id: sdiAdapterMissing

        property bool loadDialog: false

        anchors.fill: parent
        sourceComponent: sdiAdapterNotFound
        active: false

        onLoadDialogChanged: {
            if (loadDialog)
                active = true
            else if (item)
                item.close()
        }
        onStatusChanged: {
            if (status === Loader.Ready)
                item.open()
        }

        Connections {
            target: sdiAdapterMissing.item
            function onClosed() {
                sdiAdapterMissing.active = false
            }
            function onCloseClicked() {
                __previewContainer.mainWindow.errorMessageSDI = ""
            }
        }

        // The panel waits out the start, while the live sources still list their devices.
        Timer {
            interval: 3000
            running: true
            onTriggered: sdiAdapterMissing.loadDialog = Qt.binding(function() {
                return __previewContainer.mainWindow.errorMessageSDI !== ""
                       && (!gFrameSourceControl || gFrameSourceControl.frameDevices.length === 0)
            })
        }
    }
}
