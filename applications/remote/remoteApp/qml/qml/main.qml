import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.3
import QtQuick.Window 2.2
import QtQuick.Dialogs 1.2
import CaptureDevice 1.0
import CameraManager 1.0
import XVT 1.0
import TextFileLoader 1.0
import SorvantaSettings 1.0
import RemoteSettings 1.0
import UpdateChecker 1.0
import IxaNotification 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The main window: the root of the interface and the scope in which every other component is
// made. Hosted components reach its ids and root properties by name.
SorvantaApplicationMainWindow {
    id: mainWindow
    objectName: "remoteMainWindow"
    title: qsTr("Ixa Remote")
    x: remoteSettings.x
    y: remoteSettings.y
    width: remoteSettings.width
    height: remoteSettings.height
    visibility: remoteSettings.maximized ? Window.Maximized : Window.Windowed
    minimumWidth: 1280
    minimumHeight: 600
    visible: true

    property bool devDisableIlluminance: false
    property bool debug: true
    property var currentCameraFeatures: {
        var device = gCameraManager.activeCaptureDevice
        if (device === null || device === undefined)
            return null
        var features = device.features.features
        return features ? features : null
    }
    property alias multiCameraViewManager: multiCameraViewManager
    property bool firmwareUpdateInProgress: false
    property var updatedDeviceId: null
    property alias cameraStateMachine: cameraStateMachine
    property alias remoteSettings: remoteSettings
    property alias remoteShortcuts: shortcuts
    property var sdiDevices: gFrameSourceControl ? gFrameSourceControl.frameDevices : []
    property alias statusBarConnectionStatus: statusBarConnectionStatus

    // While maximized the windowed geometry stays as stored, so that the window returns to it.
    function saveGeometry() {
        remoteSettings.maximized = mainWindow.visibility === Window.Maximized
        if (!remoteSettings.maximized) {
            remoteSettings.x = mainWindow.x
            remoteSettings.y = mainWindow.y
            remoteSettings.height = mainWindow.height
            remoteSettings.width = mainWindow.width
        }
    }

    onSdiDevicesChanged: {
        if (debug)
            console.log("Devices changed (" + sdiDevices.length + ")")
    }

    Component.onCompleted: {
        mainWindow.raise()
    }

    onClosing: {
        preferencesDialog.active = false
        saveGeometry()
        gCameraManager.restoreConnection()
        if (debug)
            console.log("Closing window do cleanup..")
        close.accepted = true
    }

    statusBar: SorvantaStatusBar {
        id: sorvantaStatusBar

        StatusBarConnectionStatus {
            id: statusBarConnectionStatus
            objectName: "statusBarConnectionStatus"
            anchors.fill: parent
        }

        Text {
            id: stillImageRenderingText
            objectName: "stillImageRenderingText"
            text: qsTr("Rendering")
            color: Style.color.foreground
            font.family: SorvantaFonts.regularText.name
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 10
            visible: !!gFrameSourceControl && gFrameSourceControl.stillImageRequested
                     && !gFrameSourceControl.hiResImageShown

            // The dots grow into the margin on the right of the word.
            SorvantaText {
                id: animationDot
                objectName: "animationDot"
                color: Style.color.foreground
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.right
                Timer {
                    interval: 300
                    repeat: true
                    running: true
                    onTriggered: animationDot.text = animationDot.text.length >= 3 ? "" : animationDot.text + "."
                }
            }
        }

        SorvantaText {
            id: stillImageText
            objectName: "stillImageText"
            text: qsTr("HiRes")
            color: Style.color.foreground
            font.family: SorvantaFonts.regularText.name
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            visible: !!gFrameSourceControl && gFrameSourceControl.stillImageRequested
                     && gFrameSourceControl.hiResImageShown
        }

        SorvantaText {
            id: fpsText
            objectName: "fpsText"
            property bool isWifiPreview: !!gFrameSourceControl && gFrameSourceControl.activeDeviceIsWifi
            color: Style.color.foreground
            font.family: SorvantaFonts.regularText.name
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            visible: !stillImageText.visible && !stillImageRenderingText.visible && !!gFrameSourceControl
                     && gFrameSourceControl.signalStatus === FrameSource.Streaming
                     && gFrameSourceControl.streamType === FrameSource.LiveStream
            text: !gFrameSourceControl ? ""
                  : isWifiPreview ? qsTr("Wifi preview: %1s latency").arg(gFrameSourceControl.latency)
                                  : qsTr("SDI preview: %1fps").arg(Number(gFrameSourceControl.fps).toFixed(1))
        }
    }

    Rectangle {
        id: recorderRoot
        objectName: "recorderRoot"
        anchors.fill: parent
        color: Style.color.immersive
    }

    RemoteSettings {
        id: remoteSettings
        settingsGroup: "commonSettings"
        camManager: gCameraManager

        property int x: 0
        property int y: 0
        property int width: 1600
        property int height: 900
        property bool maximized: false
        property bool allowWifiPopup: true
        property bool headTrackingEnabled: false
        property bool cameraGrid: false
        property int quality: 1
    }

    SorvantaSettings {
        id: shortcuts
        settingsGroup: "shortcuts"

        property string searchForDevices: "Ctrl+K"
        property string disconnect: "Ctrl+Alt+K"
        property string showLowClipping: "Ctrl+["
        property string showHighClipping: "Ctrl+]"
        property string showMidrange: "Ctrl+/"
        property string showPreviewIlluminant: "Ctrl+L"
        property string rectilinarize: "V"
        property string hmdmode: "H"
        property string hmdcenter: "C"
        property string fullscreen: getPlatformDependantFullScreen()

        function getPlatformDependantFullScreen() {
            if (Qt.platform.os === "windows")
                return "F11"
            if (Qt.platform.os === "osx")
                return "Ctrl+Meta+F"
            console.warn("Undetected OS " + Qt.platform.os)
            return ""
        }
    }

    TextFileLoader {
        id: legalNoticesTextFileLoader
        fileName: ":/legal_notice.txt"
    }

    MultiCameraViewManager {
        id: multiCameraViewManager
        provider: gFrameSourceControl ? gFrameSourceControl.sorvantaProvider : null
        activeCameras: MultiCameraViewManager.AllCameras
        enabled: true
    }

    CameraConnectionState {
        id: cameraStateMachine

        // The user ends the connection: the status bar says so instead of reporting it lost.
        function disconnect() {
            statusBarConnectionStatus.connectionDisconnected = true
            gCameraManager.disconnect()
        }
    }

    Loader {
        id: preferencesDialog
        source: "PreferencesDialog.qml"
        active: false

        // Loading is synchronous: a window that was not there exists and shows by the next line.
        function openCaptureDevice(captureDevice) {
            active = true
            if (status === Loader.Ready) {
                item.raise()
                item.openCaptureDevice(captureDevice)
            }
        }

        onStatusChanged: {
            if (status === Loader.Ready)
                item.show()
        }

        Connections {
            target: preferencesDialog.item
            ignoreUnknownSignals: true
            function onVisibilityChanged() {
                if (!preferencesDialog.item.visible)
                    preferencesDialog.active = false
            }
        }
    }

    SorvantaShortcuts {
        mainWindow: mainWindow

        Shortcut {
            objectName: "stillImageShortcut"
            sequence: Qt.platform.os === "windows" ? "Ctrl+Alt+Shift+S" : "Ctrl+Meta+Shift+S"
            onActivated: gFrameSourceControl.saveImages()
        }
    }
}
