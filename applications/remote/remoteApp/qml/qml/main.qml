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
    // The camera manager deletes itself when the program quits, while this window still stands;
    // from then on its name reads null.
    readonly property var __activeCamera: gCameraManager ? gCameraManager.activeCaptureDevice : null
    property var currentCameraFeatures: {
        var device = __activeCamera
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
    property alias firmwareUpdateNotifier: firmwareUpdateNotifier
    property alias calibrationUpdateNotification: calibrationUpdateNotification
    property alias deviceUpdateDialog: deviceUpdateDialog
    property alias calibrationUpdateDialog: calibrationUpdateDialog
    property alias reportUploadedNotification: reportUploadedNotification
    property alias deviceFoundDialog: deviceFoundDialog
    property alias updateAvailableNotification: updateAvailableNotification
    property alias aboutWindow: aboutWindow
    property alias updateChecker: updateChecker
    property alias bmDriverMissingDialog: bmDriverMissingDialog
    property alias bmErrorDialog: bmErrorDialog
    property alias errorMessageSDI: sidePanel.latestErrorMessage
    // The monitoring gain in decibels and automatic gain, for the preview area's audio player.
    property alias audioGain: sidePanel.audioGain
    property alias audioAutoGain: sidePanel.audioAutoGain
    property alias previewContainer: previewContainer
    // The wait between start-up and the application update check.
    property int updateCheckDelay: 3000

    // A camera's name comes from its network: it enters the notices' rich text as text, not markup.
    function __plainText(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
    }
    function __activeCameraName() {
        var device = __activeCamera
        return device ? __plainText(device.displayName) : ""
    }
    // Newer calibration is offered for the camera unless its owner asked to be reminded later or a
    // firmware update is under way.
    function __offerCalibrationUpdate(device) {
        if (device && !device.calibUpdateNotificationDismissed && !deviceUpdateDialog.visible
                && gCalibrationUpdater.updateAvailable(device.cameraSerial, device.calibration))
            calibrationUpdateNotification.show()
    }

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
        updateCheckerTimer.start()
        // The capture-card back end may have reported its missing driver before this window was made.
        showDriverNoticeIfMissing()
        // So may the camera manager have found cameras (the saved cameras are read, and the networks
        // in reach listed, while this window is made). Once the window's parts are complete.
        Qt.callLater(offerCamerasInReach)
    }

    // A camera new to the program is offered while the prompt is allowed and no camera is connected;
    // one found while the prompt shows waits in its queue.
    function offerNewCamera(captureDevice) {
        if (!remoteSettings.allowWifiPopup || captureDevice.status !== CaptureDevice.NewDevice
                || gCameraManager.connectionStatus === CameraManager.Connected)
            return
        if (deviceFoundDialog.visible) {
            if (!deviceFoundDialog.queueContains(captureDevice))
                deviceFoundDialog.queue = deviceFoundDialog.queue.concat([captureDevice])
            return
        }
        deviceFoundDialog.device = captureDevice
        deviceFoundDialog.open()
    }

    function offerCamerasInReach() {
        if (!gCameraManager)
            return
        var listed = gCameraManager.captureDevices
        for (var i = 0; i < listed.length; ++i)
            offerNewCamera(listed[i])
    }

    function closePromptForTheActiveCamera() {
        if (deviceFoundDialog.visible && deviceFoundDialog.device !== null
                && deviceFoundDialog.device === gCameraManager.activeCaptureDevice) {
            deviceFoundDialog.queue = []
            deviceFoundDialog.close()
        }
    }

    function showDriverNoticeIfMissing() {
        if (gFrameSourceControl && !gFrameSourceControl.sdiDriverInstalled)
            bmDriverMissingDialog.active = true
    }

    onClosing: {
        preferencesDialog.active = false
        previewContainer.cameraView.disableHmd()
        saveGeometry()
        gCameraManager.restoreConnection()
        if (debug)
            console.log("Closing window do cleanup..")
        close.accepted = true
    }

    menuBar: RemoteMenuBar {
        id: remoteMenuBar
        main: mainWindow
        about: aboutWindow
        preferencesDialog: preferencesDialog
        cameraStateMachine: cameraStateMachine
        sidePanel: sidePanel
        previewContainer: previewContainer
        remoteShortcuts: shortcuts
        reportProblemDialog: reportProblemDialog
    }

    statusBar: SorvantaStatusBar {
        id: sorvantaStatusBar

        StatusBarConnectionStatus {
            id: statusBarConnectionStatus
            objectName: "statusBarConnectionStatus"
            anchors.fill: parent
        }

        StatusBarPreviewReadouts {
            anchors.fill: parent
        }
    }

    Rectangle {
        id: recorderRoot
        objectName: "recorderRoot"
        anchors.fill: parent
        color: Style.color.immersive

        SidePanel {
            id: sidePanel
            width: 330
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            cameraStateMachine: cameraStateMachine
            mainWindow: mainWindow
            currentCameraFeatures: mainWindow.currentCameraFeatures
            onShowCaptureDeviceInfo: preferencesDialog.openCaptureDevice(captureDevice)
        }

        PreviewContainer {
            id: previewContainer
            objectName: "previewContainer"
            anchors.left: sidePanel.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            mainWindow: mainWindow
            remoteSettings: remoteSettings
            sidePanel: sidePanel
            cameraStateMachine: cameraStateMachine
            updateAvailableNotification: updateAvailableNotification
            devDisableIlluminance: mainWindow.devDisableIlluminance
        }

        // No control takes the mouse while the preview changes its view.
        MouseArea {
            objectName: "transitionBlocker"
            anchors.fill: parent
            enabled: previewContainer.transitionRunning
        }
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

    AboutWindowLoader {
        id: aboutWindow
        title: qsTr("Quelm Ixa Remote")
        version: qsTr("Release %1").arg(Qt.application.version)
        buildId: gApplicationBuildId
        externalText: legalNoticesTextFileLoader.fileContent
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

    PreferencesDialogLoader {
        id: preferencesDialog
        mainWindow: mainWindow
        remoteSettings: remoteSettings
        deviceUpdateDialog: deviceUpdateDialog
        calibrationUpdateDialog: calibrationUpdateDialog
    }

    DeviceFoundDialog {
        id: deviceFoundDialog
        remoteSettings: remoteSettings
    }

    // New cameras are offered one at a time; those found meanwhile wait in the prompt's queue. A
    // camera whose firmware update just ended is joined again as soon as its network returns.
    Connections {
        target: gCameraManager
        function onCaptureDeviceFound(captureDevice) {
            if (debug)
                console.log("camera found", captureDevice.name, captureDevice.status, captureDevice.autoConnect)
            if (captureDevice === updatedDeviceId && gCameraManager.activeCaptureDevice === null) {
                updatedDeviceId = null
                gCameraManager.connectToCaptureDevice(captureDevice)
                return
            }
            offerNewCamera(captureDevice)
        }
        function onCaptureDeviceRemoved(captureDevice) {
            if (deviceFoundDialog.visible)
                deviceFoundDialog.deviceDisappeared(captureDevice)
        }
        // The offered camera is being joined, or connected, while the prompt shows (the manager
        // retries a join whose first try failed, and the scans offered the camera again meanwhile):
        // the prompt has nothing left to ask, as if Connect Now had been chosen.
        function onActiveCaptureDeviceChanged() {
            closePromptForTheActiveCamera()
        }
        function onConnectionStatusChanged() {
            closePromptForTheActiveCamera()
        }
    }

    // Closed without connecting: the camera found last among the waiting ones is offered next,
    // unless the user has switched the prompt off, which drops them all. A waiting camera that went
    // out of reach while the prompt was hidden is no longer new and is passed over.
    Connections {
        target: deviceFoundDialog
        function onReject() {
            var rest = deviceFoundDialog.queue.slice()
            if (!remoteSettings.allowWifiPopup) {
                deviceFoundDialog.queue = []
                return
            }
            while (rest.length > 0) {
                var next = rest.pop()
                if (next.status === CaptureDevice.NewDevice) {
                    deviceFoundDialog.queue = rest
                    deviceFoundDialog.device = next
                    deviceFoundDialog.open()
                    return
                }
            }
            deviceFoundDialog.queue = rest
        }
    }

    Connections {
        target: gFirmwareUpdater
        function onDeviceUpdated(device) {
            updatedDeviceId = device
        }
    }

    // Every newly chosen live source streams at once.
    Connections {
        target: gFrameSourceControl
        ignoreUnknownSignals: true
        function onActiveFrameDeviceChanged() {
            gFrameSourceControl.startStreamingActiveDevice()
        }
    }

    // A camera seen on the live source gets its newest calibration from the cloud.
    Connections {
        target: gFrameSourceControl
        ignoreUnknownSignals: true
        function onDeviceSerialChanged() {
            gCalibrationDownloader.getLatestForDevice(gFrameSourceControl.deviceSerial)
        }
    }

    // The capture-card notices: each is made and shown once per run.
    Connections {
        target: gFrameSourceControl
        ignoreUnknownSignals: true
        function onSdiDriverInstalledChanged() {
            showDriverNoticeIfMissing()
        }
        function onFrameDeviceError(error) {
            bmErrorDialog.text = qsTr(error)
            bmErrorDialog.informativeText = qsTr("Device already in use by other application. Please reselect the SDI Adapter from the Preferences dialog when it is not in use anymore.")
            bmErrorDialog.parent = mainWindow.contentItem
            bmErrorDialog.active = true
        }
    }

    // The pages the program sends the user to; stored, so that they can follow a move of the site.
    SorvantaSettings {
        id: webAddresses
        settingsGroup: "webAddresses"
        property string captureCardDriverPage: "https://support.ixa.invalid/capture-card-drivers/"
    }

    Loader {
        id: bmDriverMissingDialog
        active: false
        sourceComponent: bmDriverMissingComponent
        onLoaded: item.open()
    }

    Component {
        id: bmDriverMissingComponent
        CaptureCardDriverNotice {
            driverPage: webAddresses.captureCardDriverPage
        }
    }

    Loader {
        id: bmErrorDialog
        property string text: ""
        property string informativeText: ""
        active: false
        sourceComponent: bmErrorDialogComponent
        onLoaded: {
            item.text = Qt.binding(function() { return bmErrorDialog.text })
            item.informativeText = Qt.binding(function() { return bmErrorDialog.informativeText })
            item.open()
        }
    }

    Component {
        id: bmErrorDialogComponent
        CaptureCardErrorNotice {}
    }

    // On each connection: newer firmware and calibration are offered, and the camera is asked for
    // its whole state.
    Connections {
        target: gCameraManager
        function onConnectionStatusChanged() {
            if (gCameraManager.connectionStatus !== CameraManager.Connected)
                return
            var device = gCameraManager.activeCaptureDevice
            if (gFirmwareUpdater.hasUpdates(device)) {
                if (deviceUpdateDialog.visible)
                    console.log("Skipped firmware UpdateNotifier from showing because device is updating")
                else
                    firmwareUpdateNotifier.show()
            }
            if (device)
                gCameraManager.updateState()
            __offerCalibrationUpdate(device)
        }
        function onSystemReportUploadStatusChanged(status) {
            if (status === CameraManager.UploadComplete && !reportProblemDialog.active)
                reportUploadedNotification.present()
        }
    }

    SorvantaMessageDialog {
        id: firmwareUpdateNotifier
        objectName: "firmwareUpdateDialog"
        visible: false
        text: qsTr("Update Firmware?")
        informativeText: qsTr("A new firmware is available for %1. You can choose to download (~70MB) and update now by selecting “UPDATE”, or you can choose to download and update later by selecting “SKIP VERSION”. You can always choose to update your firmware version later under the “Preferences” menu. When updating firmware version, please ensure Ixa Camera is plugged directly into power source, or that battery charge is at least half full before updating.").arg(mainWindow.__activeCameraName())
        detailedText: gFirmwareUpdater.getChangelog(mainWindow.__activeCamera)
        buttons: [
            { label: qsTr("Cancel"), type: rejectButton, defaultReject: true },
            { label: qsTr("Skip version"), type: discardButton },
            { label: qsTr("Update"), type: acceptButton, default: true, defaultAccept: true }
        ]
        onAccept: deviceUpdateDialog.update(gCameraManager.activeCaptureDevice)
        // The skip is the user's answer to this notice and is always recorded; only the calibration
        // notice that may follow heeds the camera's "remind me later".
        onDiscard: {
            var device = gCameraManager.activeCaptureDevice
            gFirmwareUpdater.ignoreLastestUpdate(device)
            mainWindow.__offerCalibrationUpdate(device)
        }
        onVisibilityChanged: {
            if (visible)
                detailedText = gFirmwareUpdater.getChangelog(mainWindow.__activeCamera)
        }
    }

    SorvantaMessageDialog {
        id: calibrationUpdateNotification
        objectName: "updateCalibrationFileDialog"
        visible: false
        text: qsTr("Update Calibration File?")
        informativeText: qsTr("A new calibration file is available for %1. You can choose to update now by selecting “UPDATE”, or you can choose to update later by selecting “REMIND ME LATER”. You can always choose to update your calibration file later under the “Preferences” menu.").arg(mainWindow.__activeCameraName())
        detailedText: mainWindow.__activeCamera
                      ? gCalibrationUpdater.getReleaseNote(mainWindow.__activeCamera.cameraSerial) : ""
        buttons: [
            { label: qsTr("Remind me later"), type: discardButton, defaultReject: true },
            { label: qsTr("Update"), type: acceptButton, default: true, defaultAccept: true }
        ]
        onDiscard: {
            if (gCameraManager.activeCaptureDevice)
                gCameraManager.activeCaptureDevice.calibUpdateNotificationDismissed = true
        }
        onAccept: calibrationUpdateDialog.updateCalibration(gCameraManager.activeCaptureDevice)
    }

    // The application's own update: looked for once soon after start-up, and again whenever the
    // live source shows a camera signal newer than this program understands.
    Timer {
        id: updateCheckerTimer
        interval: mainWindow.updateCheckDelay
        running: false
        repeat: false
        onTriggered: updateChecker.checkAvailableUpdates()
    }

    UpdateChecker {
        id: updateChecker
        applicationName: "Ixa_Remote"
        readonly property bool unsupportedSignal: !!gFrameSourceControl
                                                  && gFrameSourceControl.signalStatus === FrameSource.UnsupportedSignal

        onUnsupportedSignalChanged: {
            if (unsupportedSignal)
                checkAvailableUpdates()
        }
        // Told after every completed check; the version comes from the cloud and enters rich text.
        onUpdateAvailableChanged: {
            if (!updateAvailable)
                return
            updateAvailableNotification.availableVersion = mainWindow.__plainText(updateItem.versionString)
            updateAvailableNotification.setUpdateNotificationText()
            updateAvailableNotification.show()
        }
    }

    SorvantaUpdateNotification {
        id: updateAvailableNotification
        objectName: "updateRemoteNotification"
        applicationName: "Ixa Remote"
        currentVersion: Qt.application.version
        websiteAnchor: "software-remote"

        function setUpdateNotificationText() {
            updateNotificationTexts.state = updateChecker.unsupportedSignal ? "showUnsupportedSignal" : ""
        }

        StateGroup {
            id: updateNotificationTexts
            states: State {
                name: "showUnsupportedSignal"
                PropertyChanges {
                    target: updateAvailableNotification
                    text: qsTr("Camera firmware newer than this Ixa Remote")
                    informativeText: qsTr("%1 %2 is available - you have %3.<br/>This may result in incompatibilities.<br/>Would you like to get the update now?")
                                     .arg(updateAvailableNotification.applicationName)
                                     .arg(updateAvailableNotification.availableVersion)
                                     .arg(updateAvailableNotification.currentVersion)
                }
            }
        }
    }

    FirmwareUpdateDialog {
        id: deviceUpdateDialog
        mainWindow: mainWindow
    }

    CalibrationUpdateDialog {
        id: calibrationUpdateDialog
        objectName: "calibrationUpdateDialog"
    }

    ReportProblemDialog {
        id: reportProblemDialog
        objectName: "reportProblemDialog"
    }

    IxaNotification {
        id: reportUploadedNotification
        title: qsTr("Ixa Remote")
        text: qsTr("System Report sent succesfully.")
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
