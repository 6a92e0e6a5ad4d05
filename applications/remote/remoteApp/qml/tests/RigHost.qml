import QtQuick 2.5
import QtQuick.Window 2.2
import IxaTesting 1.0
import CameraManager 1.0
import RemoteSettings 1.0
import "qrc:/"
import "qrc:/qml"

// The main window as the dialogs of the camera's updates and reports see it: a window named
// mainWindow whose document publishes the rig's back-end objects under the program's context names
// and holds one instance of each dialog under the main window's ids; the dialogs wire themselves,
// as in the main window. Test files make one and reach the dialogs through it.
Window {
    id: mainWindow
    x: 100
    y: 60
    width: 1000
    height: 760
    color: "#303030"
    visible: true

    // Set at creation: a calibration package for the camera is on the computer.
    property bool calibrationPackage: false
    // Set at creation: the camera's protocol version.
    property int cameraProtocol: 20
    // Set at creation: the known cameras the settings hold (records as BackendRig.saveCameras takes).
    property var savedCameras: []
    // The main window's close() ends the program; here it is counted.
    property int closeCalls: 0
    property alias rig: rig

    // The program's context names, for every document made in this one.
    readonly property var gCameraManager: rig.cameraManager
    readonly property var gFirmwareUpdater: rig.firmwareUpdater
    readonly property var gCalibrationUpdater: rig.calibrationUpdater
    readonly property var gCalibrationDownloader: rig.calibrationDownloader
    readonly property var gFrameSourceControl: rig.frameSourceControl

    property bool debug: true
    property bool firmwareUpdateInProgress: false
    property alias deviceUpdateDialog: deviceUpdateDialog
    property alias calibrationUpdateDialog: calibrationUpdateDialog
    property alias calibrationLabel: calibrationLabel
    property alias reportProblemDialog: reportProblemDialog
    property alias remoteSettings: remoteSettings
    property alias preferencesDialog: preferencesDialog

    function close() {
        ++closeCalls
        preferencesDialog.active = false
    }

    BackendRig {
        id: rig
        calibrationPackage: mainWindow.calibrationPackage
        cameraProtocol: mainWindow.cameraProtocol
    }

    RemoteSettings {
        id: remoteSettings
        settingsGroup: "commonSettings"
        property bool allowWifiPopup: true
        property bool headTrackingEnabled: false
        property bool cameraGrid: false
        property int quality: 1
    }

    // The saved cameras are in the store before the settings hand them to the manager.
    Component.onCompleted: {
        if (rig.error !== "")
            return
        rig.saveCameras(savedCameras)
        remoteSettings.camManager = rig.cameraManager
    }

    PreferencesDialogLoader {
        id: preferencesDialog
        mainWindow: mainWindow
        remoteSettings: remoteSettings
        deviceUpdateDialog: deviceUpdateDialog
        calibrationUpdateDialog: calibrationUpdateDialog
    }

    FirmwareUpdateDialog {
        id: deviceUpdateDialog
        mainWindow: mainWindow
    }

    CalibrationUpdateDialog {
        id: calibrationUpdateDialog
    }

    ReportProblemDialog {
        id: reportProblemDialog
    }

    // The known-cameras tab's label, on a dialog-coloured strip.
    Rectangle {
        id: labelStrip
        objectName: "labelStrip"
        x: 20
        y: 20
        width: 360
        height: 40
        color: "white"
        CalibrationLabel {
            id: calibrationLabel
            x: 10
            y: 10
            width: 340
            height: 20
        }
    }

    // Connects the loopback camera unless it is connected already; true once it is.
    function ensureConnected() {
        return gCameraManager.connectionStatus === CameraManager.Connected || rig.connectCamera()
    }

    // The main window's "Update Calibration File?" answered with yes.
    function updateCalibration() {
        calibrationUpdateDialog.updateCalibration(gCameraManager.activeCaptureDevice)
    }
}
