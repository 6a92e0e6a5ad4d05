import QtQuick 2.4
import XVT 1.0
import IxaTesting 1.0
import "qrc:/"

// The main window's preview container as the camera view sees it: the camera view bound as the
// container binds it, the signal it declares on the view for the camera's orientation, the help
// messages it shows (recorded here), and the names the view's parts read from the main window. The
// frame provider is the sensors' test feed on the real view manager; gFrameSourceControl is the
// live-source control a test hands in, undefined for none.
Item {
    id: __previewContainer

    property var gFrameSourceControl
    property alias cameraView: cameraView
    property alias feed: feed
    property alias manager: multiCameraViewManager
    property alias mainWindow: mainWindow
    property bool cameraGrid: false
    property bool headTrackingEnabled: false
    property bool transitionRunning: cameraView.transitionRunning
    property var helpMessages: []

    signal showHelpMessage(string msg)

    onShowHelpMessage: helpMessages = helpMessages.concat([msg])

    // Forwarded as the container forwards the live source's reports.
    Connections {
        target: __previewContainer.gFrameSourceControl !== undefined ? __previewContainer.gFrameSourceControl : null
        ignoreUnknownSignals: true
        function onCameraOrientationChanged(orientationType) {
            cameraView.cameraOrientationChanged(orientationType)
        }
        function onMotionDataChanged(roll, pitch) {
            cameraView.cameraRoll = roll
            cameraView.cameraPitch = pitch
        }
    }

    QtObject {
        id: mainWindow

        property var multiCameraViewManager: multiCameraViewManager
        property real audioGain: 0
        property bool audioAutoGain: false
        property int activations: 0

        function requestActivate() {
            ++activations
        }
    }

    SensorFeed { id: feed }

    MultiCameraViewManager {
        id: multiCameraViewManager
        provider: feed.provider
    }

    SorvantaCameraView {
        id: cameraView

        signal cameraOrientationChanged(int orientationType)

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 7
        anchors.rightMargin: 7
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        enableGrid: __previewContainer.cameraGrid
        multiCameraViewManager: mainWindow.multiCameraViewManager
        dockViewControls: true
        hmdNotificationBackgroundColor: "#3a3c3c"
        headTrackingEnabled: __previewContainer.headTrackingEnabled
        showHmdSignalWarning: cameraView.hmdEnabled && cameraView.isRemote
                              && gFrameSourceControl.signalStatus === FrameSource.NoSignal
        window: mainWindow
        viewEnabled: cameraView.isRemote && gFrameSourceControl.signalStatus !== FrameSource.NoSignal
                     && gFrameSourceControl.signalStatus !== FrameSource.Buffering
        illuminantOverrideVisible: true
        illuminantOverrideEnabled: true
        audioSourcePlayer.gain: Math.pow(10, mainWindow.audioGain / 20)
        audioSourcePlayer.autoGain: mainWindow.audioAutoGain
    }
}
