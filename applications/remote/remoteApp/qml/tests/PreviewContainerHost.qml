import QtQuick 2.4
import XVT 1.0
import IxaTesting 1.0
import "qrc:/qml"

// The main window's preview container, the real one, as the camera view sees it: the container binds
// the view, declares its orientation signal, forwards the live source's reports and shows the help
// messages in its header. The host offers the names the container and its header read from the main
// window. The frame provider is the sensors' test feed on the real view manager; gFrameSourceControl
// is the live-source control a test hands in, undefined for none; no camera is connected.
Item {
    id: host

    property var gFrameSourceControl
    property var gCameraManager: cameraManager
    property bool devDisableIlluminance: false
    property alias cameraView: container.cameraView
    property alias container: container
    property alias feed: feed
    property alias manager: multiCameraViewManager
    property alias mainWindow: mainWindow
    property alias remoteSettings: remoteSettings
    property alias sidePanel: sidePanel
    property alias cameraStateMachine: machine
    property alias updateAvailableNotification: updateNotice

    FakeCameraManager { id: cameraManager }
    CameraConnectionState {
        id: machine
        debug: false
    }

    QtObject {
        id: mainWindow

        property var multiCameraViewManager: multiCameraViewManager
        property real audioGain: 0
        property bool audioAutoGain: false
        property string errorMessageSDI: ""
        property int activations: 0

        function requestActivate() {
            ++activations
        }
    }
    QtObject {
        id: remoteSettings
        property bool cameraGrid: false
        property bool headTrackingEnabled: false
    }
    // The side panel's illuminant slider, as far as the container moves it.
    QtObject {
        id: sidePanel
        property var illuminanceSlider: QtObject {
            function setValue(kelvin) {}
        }
    }
    QtObject {
        id: updateNotice
        property bool visible: false
    }

    SensorFeed { id: feed }

    MultiCameraViewManager {
        id: multiCameraViewManager
        provider: feed.provider
    }

    PreviewContainer {
        id: container
        anchors.fill: parent
        mainWindow: mainWindow
        remoteSettings: remoteSettings
        sidePanel: sidePanel
        cameraStateMachine: machine
        updateAvailableNotification: updateNotice
        devDisableIlluminance: host.devDisableIlluminance
    }
}
