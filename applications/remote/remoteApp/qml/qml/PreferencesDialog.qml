import QtQuick 2.5
import QtQuick.Controls 1.4
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The preferences: the known cameras, the live SDI input and three display options. The main
// window makes the window when it is asked for and destroys it once hidden, so every opening reads
// its values afresh from the settings and the services.
SorvantaApplicationWindow {
    id: root

    // The program's window, which Quit now closes and whose debug switches on the console lines.
    required property var mainWindow
    required property var remoteSettings
    // The update windows the known-cameras tab opens.
    required property var deviceUpdateDialog
    required property var calibrationUpdateDialog
    property var selectedCaptureDevice: null
    // For the known-cameras tab, which asks before a camera connects by itself.
    property alias warnAutoConnectDialog: warnAutoConnectDialog

    function openCaptureDevice(captureDevice) {
        // Through null, so that asking again for the camera already requested selects it again
        // after the operator chose another row.
        selectedCaptureDevice = null
        selectedCaptureDevice = captureDevice
        tabView.currentIndex = 0
        root.show()
    }

    function storePreferences() {
        root.remoteSettings.saveCaptureDevices()
    }

    // The status words of a camera, left untranslated.
    function deviceStateToText(state) {
        switch (state) {
        case CaptureDevice.Available:
            return "Not connected"
        case CaptureDevice.Connecting:
            return "Connecting"
        case CaptureDevice.Connected:
            return "Connected"
        }
        return "Not in reach"
    }

    // Long version numbers read better, and select word by word, in groups of four.
    function formatTimestamp(stamp) {
        if (!stamp)
            return ""
        return stamp.match(/.{1,4}/g).join(" ")
    }

    function _firmwareKnown(device) {
        return device !== null && device !== undefined && device.firmware !== ""
    }

    function updateStatusText(device) {
        if (!_firmwareKnown(device))
            return ""
        return gFirmwareUpdater.hasUpdates(device, true) ? qsTr("A new firmware is available.")
                                                         : qsTr("Latest firmware installed.")
    }

    function updateStatusTextColor(device) {
        if (_firmwareKnown(device) && !gFirmwareUpdater.hasUpdates(device, true))
            return Style.color.dialogForegroundMedium
        return Style.color.dialogForegroundDark
    }

    function calibrationStatusText(device) {
        if (!device || device !== gCameraManager.activeCaptureDevice)
            return ""
        if (gCalibrationUpdater.updateAvailable(device.cameraSerial, device.calibration))
            return qsTr("A new calibration file is available.")
        if (gCalibrationDownloader.latestUpdateTimestamp(device.cameraSerial) > 0)
            return qsTr("Latest calibration file installed.")
        return ""
    }

    function calibrationStatusTextColor(device) {
        if (device && !gCalibrationUpdater.updateAvailable(device.cameraSerial, device.calibration)
                && gCalibrationDownloader.latestUpdateTimestamp(device.cameraSerial) > 0)
            return Style.color.dialogForegroundMedium
        return Style.color.dialogForegroundDark
    }

    objectName: "preferencesDialog"
    title: qsTr("Preferences")
    showCloseButton: true
    contentWidth: 420
    contentHeight: dialogContent.height

    onVisibleChanged: {
        if (!visible)
            selectedCaptureDevice = null
    }

    FocusScope {
        id: dialogContent
        objectName: "dialogContent"
        width: parent.width
        height: childrenRect.height
        focus: true
        Keys.forwardTo: [pressedKeys]

        PressedKeys {
            id: pressedKeys
            targets: [{ key: Qt.Key_Return, target: okButton }, { key: Qt.Key_Escape, target: okButton }]
        }

        SorvantaTabView {
            id: tabView
            objectName: "tabView"
            width: parent.width
            enableBackgroundLine: true
            currentIndex: 0

            Tab {
                id: devicesTab
                title: qsTr("Cameras")
                active: true
                KnownCamerasTab {
                    window: root
                    deviceUpdateDialog: root.deviceUpdateDialog
                    calibrationUpdateDialog: root.calibrationUpdateDialog
                    remoteSettings: root.remoteSettings
                }
            }

            Tab {
                id: adapterTab
                title: qsTr("Adapter")
                SdiAdapterTab {
                    debug: !!root.mainWindow.debug
                }
            }

            Tab {
                id: otherTab
                title: qsTr("Other")

                Item {
                    width: parent ? parent.width : 0
                    implicitHeight: childrenRect.height

                    Column {
                        width: parent.width
                        spacing: 20

                        SorvantaDialogCheckBox {
                            id: headTrackingCheckBox
                            objectName: "headTrackingCheckBox"
                            text: qsTr("Enable head tracking for video view")
                            visible: Qt.platform.os !== "windows"
                            checked: root.remoteSettings.headTrackingEnabled
                            onClicked: root.remoteSettings.headTrackingEnabled = checked
                        }

                        SorvantaDialogCheckBox {
                            id: gridCheckBox
                            objectName: "gridCheckBox"
                            text: qsTr("Show grid on camera view")
                            checked: root.remoteSettings.cameraGrid
                            onClicked: root.remoteSettings.cameraGrid = checked
                        }

                        // The preview pipeline reads the quality once, at the program's start.
                        SorvantaDialogCheckBox {
                            id: previewCheckBox
                            objectName: "previewCheckBox"
                            text: qsTr("High quality preview")
                            checked: root.remoteSettings.quality !== 0
                            onClicked: {
                                var level = checked ? 1 : 0
                                root.remoteSettings.quality = level
                                console.log("selected Qualitylevel " + level)
                                restartDialogLoader.active = true
                            }
                        }
                    }
                }
            }
        }

        SorvantaButton {
            id: okButton
            objectName: "okButton"
            text: qsTr("Close")
            mode: normalMode
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: tabView.bottom
            anchors.topMargin: 48
            onClicked: root.close()
        }
    }

    Loader {
        id: restartDialogLoader
        objectName: "restartDialogLoader"
        active: false
        sourceComponent: restartDialog
        onLoaded: item.open()
    }

    Component {
        id: restartDialog
        SorvantaMessageDialog {
            objectName: "restartDialog"
            icon: warningIcon
            text: qsTr("Restart Ixa Remote to apply these changes?")
            buttons: [
                { type: discardButton, label: "Restart later" },
                { type: acceptButton, label: "Quit now", default: true }
            ]
            onDiscard: restartDialogLoader.active = false
            onAccept: root.mainWindow.close()
        }
    }

    SorvantaMessageDialog {
        id: warnAutoConnectDialog
        objectName: "warnAutoconnectDialog"

        property var cb: null

        parentWindow: root
        text: qsTr("Connect automatically")
        informativeText: qsTr("Connecting to an Ixa camera will disconnect you from any other Wi-Fi network and discontinue Internet connectivity through Wi-Fi.")
        buttons: [
            { type: rejectButton, label: qsTr("Cancel"), defaultReject: true },
            { type: acceptButton, label: qsTr("Connect Automatically"), default: true, defaultAccept: true }
        ]
        onAccept: cb()
        onReject: close()
    }
}
