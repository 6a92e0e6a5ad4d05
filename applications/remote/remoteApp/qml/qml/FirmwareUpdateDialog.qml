import QtQuick 2.5
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The window in which the operator follows a firmware update: the image's download, its transfer to
// the camera, the flashing and the camera's restart. The firmware updater does the work; this window
// shows it, judges the camera's power before an update and owns the power and restart notices. Its
// reactions to the updater run whether it is shown or not.
SorvantaApplicationWindow {
    id: root
    objectName: "firmwareUpdateDialog"

    // The program's window: its firmwareUpdateInProgress shows and closes this window, and its
    // debug switches on the console lines.
    required property var mainWindow

    property CaptureDevice targetDevice: null
    // The updater's last reported update state.
    property int mode: 0
    property bool __downloadRequired: false
    // The last error code of the updater (Qt's network reply errors); kept across updates.
    property int __downloadState: 0
    property int __totalSize: 0
    property int __margins: 0
    // The image failed its integrity check: the notice line says so until Retry, Cancel or the next
    // download progress.
    property bool fileError: false
    // The image is on its way from the cloud: an error now is the download's.
    property bool __downloading: false
    // What the notice line says of the failure that ended the update, until the next one starts (Retry,
    // Cancel, the next download progress); empty when none.
    property string __failureNotice: ""
    // The restart notice's bar and the pause after it, and the wait between the standby and the
    // disconnection.
    property int rebootNoticeDuration: 12000
    property int rebootDelayInterval: 200
    property int disconnectInterval: 500

    readonly property string __calculatingText: qsTr("Calculating remaining time...")
    readonly property string __defaultNotice:
        qsTr("Please do not manually operate with the Wi-Fi network on this computer during the update progress.")
    readonly property string __serverNotice: qsTr("Problems downloading firmware from server, please try again later")
    readonly property string __networkNotice: qsTr("Please connect to a network with Internet connectivity")

    title: qsTr("Updating firmware...")
    contentWidth: 500
    contentHeight: contentColumn.height + 2 * __margins

    onClosing: __downloadRequired = false
    onVisibleChanged: {
        if (!visible)
            __downloadRequired = false
    }

    function __log(text) {
        if (root.mainWindow && root.mainWindow.debug)
            console.log(text)
    }

    function checkCameraBatteryStatus() {
        if (gCameraManager.connectionStatus !== CameraManager.Connected) {
            __log("Not connected to camera anymore abort")
            return false
        }
        __resetDialogvalues()
        var camera = gCameraManager.activeCaptureDevice
        var powerConnected = !!camera && camera.powerConnected
        __log("Camera battery power connected: " + powerConnected)
        if (powerConnected)
            return true
        var capacity = gCameraManager.connectionStatus === CameraManager.Connected && camera
                ? camera.batteryCapacity : 100
        __log("Camera battery capacity: " + capacity)
        return capacity >= 50
    }

    // Only a camera on power, or with half its battery, is flashed; otherwise the window warns.
    function update(device) {
        if (checkCameraBatteryStatus()) {
            __startAgain()
            targetDevice = device
            root.mainWindow.firmwareUpdateInProgress = true
            gFirmwareUpdater.getFirmwareImage(device)
        } else {
            showNotEnoughPower()
        }
    }

    // The main window's flag of an update under way shows and closes this window.
    Connections {
        target: root.mainWindow
        function onFirmwareUpdateInProgressChanged() {
            if (root.mainWindow.firmwareUpdateInProgress)
                root.show()
            else
                root.close()
        }
    }

    function showNotEnoughPower() {
        __log("Not enough power to continue")
        notEnoughPowerDialog.open()
    }

    function getNotificationText() {
        if (fileError)
            return qsTr("Firmware integrity check failed, aborting...")
        // Over the camera's name: a failed update connects to nothing.
        if (__failureNotice !== "")
            return __failureNotice
        if (targetDevice && targetDevice !== gCameraManager.activeCaptureDevice)
            return qsTr("Connecting to %1").arg(targetDevice.name)
        if (__downloadState > 200 && __downloadState < 300)
            return __serverNotice
        if (__downloadState >= 300 && __downloadRequired)
            return __networkNotice
        return __defaultNotice
    }

    // The notice nearest to the error that ended an update (Qt's network reply errors): of the download, a
    // server that refused or closed it, or a network that did not carry it; of the camera, the warning
    // about the Wi-Fi network that reaches it.
    function __failureNoticeFor(error, duringDownload) {
        var remoteHostClosed = 2
        if ((error > 200 && error < 300) || (duringDownload && error === remoteHostClosed))
            return __serverNotice
        if (duringDownload || (error >= 300 && __downloadRequired))
            return __networkNotice
        return __defaultNotice
    }

    // A new update, or the same one again: no failure is shown.
    function __startAgain() {
        __failureNotice = ""
        __downloading = false
    }

    function __formatEta(eta) {
        if (eta < 0)
            return qsTr("Estimated time left: Calculating")
        if (eta === 0)
            return qsTr("Finishing")
        var seconds = eta % 60
        var minutes = Math.floor((eta / 60) % 60)
        var hours = Math.floor(eta / 3600)
        if (hours > 0)
            return qsTr("Remaining time about: %1h %2m %3s").arg(hours).arg(minutes).arg(seconds)
        if (minutes > 0)
            return qsTr("Remaining time about: %1m %2s").arg(minutes).arg(seconds)
        return qsTr("Remaining time about: %1s").arg(seconds)
    }

    // "<done> / <total> MB" of a transfer of total bytes at percent, in megabytes of 1,000,000 bytes.
    function __sizeText(total, percent) {
        return qsTr("%1 / %2 MB").arg((total * percent / 100000000).toFixed(1)).arg((total / 1000000).toFixed(1))
    }

    function __resetDialogvalues() {
        downloadstatustext.text = __calculatingText
        uploadstatustext.text = __calculatingText
    }

    Connections {
        target: gFirmwareUpdater
        function onFirmwareImageDownloaded() {
            if (root.targetDevice !== gCameraManager.activeCaptureDevice) {
                root.__log("Image downloaded, connecting to: " + root.targetDevice)
                gCameraManager.connectToCaptureDevice(root.targetDevice)
            }
            root.__downloading = false
            gFirmwareUpdater.updateFirmware(root.targetDevice)
            if (gFrameSourceControl.activeDeviceIsWifi)
                gFrameSourceControl.stopStreamingActiveDevice()
        }
        function onUpdateStateChanged(state) {
            root.__log("updateStatus has changed to " + state)
            // The state stays at the download after the image arrived, and is reported again with each of
            // the camera's attempts: only its start is the download's.
            if (state === 1 && root.mode !== 1)
                root.__downloading = true
            else if (state > 1)
                root.__downloading = false
            root.mode = state
            if (state === 1)
                root.__downloadRequired = true
            if (root.mode > 1) {
                if (root.targetDevice !== gCameraManager.activeCaptureDevice)
                    root.__log("connecting to: " + root.targetDevice)
                downloadstatustext.text = qsTr("Ready")
            }
            if (root.mode > 2 && gCameraManager.activeCaptureDevice) {
                uploadstatustext.text = qsTr("Ready")
                gCameraManager.stopCapture()
                gCameraManager.standByCamera()
                disconnectTimer.start()
            }
        }
        function onError(error) {
            if (!(error > 200 && error < 300) && error !== 0)
                retryButton.visible = true
            root.__downloadState = error
            if (error !== 0) {
                root.__failureNotice = root.__failureNoticeFor(error, root.__downloading)
                root.__downloading = false
            }
        }
        function onFirmwareFileError() {
            console.error("FileIntegrity check failed!")
            root.fileError = true
            retryButton.visible = true
        }
        function onDownloadProgressChanged(downloadProgress) {
            retryButton.visible = false
            root.fileError = false
            root.__failureNotice = ""
        }
        function onDeviceRebooting() {
            rebootNotify.open()
            gCameraManager.disconnect()
        }
        function onTotalSizeChanged(totalSize) {
            root.__log("Total size changed: " + totalSize)
            root.__totalSize = totalSize
        }
        function onEtaChanged(eta) {
            if (root.mode === 1)
                downloadstatustext.text = root.__formatEta(eta)
            else if (root.mode === 2)
                uploadstatustext.text = root.__formatEta(eta)
        }
    }

    Timer {
        id: disconnectTimer
        interval: root.disconnectInterval
        onTriggered: gCameraManager.disconnect()
    }

    Column {
        id: contentColumn
        objectName: "contentItem"
        // Every progress bar's width.
        property int progressWidth: parent.width
        width: 500
        height: root.__downloadRequired ? 450 : 450 - downloadcolumn.height

        SorvantaText {
            objectName: "noteText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Note:")
            font: SorvantaFonts.dialogH4
            color: Style.color.dialogForegroundDark
        }
        SorvantaText {
            id: notificationText
            objectName: "notificationText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 500 - 2 * root.__margins
            text: root.getNotificationText()
            maximumLineCount: 2
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font: SorvantaFonts.dialogBT2
            color: Style.color.dialogForegroundDark
        }
        Item {
            width: 1
            height: 30
        }
        Column {
            id: downloadcolumn
            objectName: "downloadcolumn"
            width: parent.width
            visible: root.__downloadRequired

            SorvantaText {
                width: parent.width
                text: qsTr("Downloading")
                horizontalAlignment: Text.AlignRight
                font: SorvantaFonts.dialogTB
                color: Style.color.dialogForegroundDark
            }
            Item {
                width: 1
                height: 10
            }
            SorvantaProgressBar {
                id: dlprogressbar
                objectName: "dlprogressbar"
                width: contentColumn.progressWidth
                minimumValue: 0
                maximumValue: 100
                value: gFirmwareUpdater.downloadProgress
            }
            Item {
                width: 1
                height: 10
            }
            SorvantaText {
                objectName: "downloadSizeText"
                text: root.__sizeText(root.__totalSize, gFirmwareUpdater.downloadProgress)
                font: SorvantaFonts.dialogBT2
                color: Style.color.dialogForegroundDark
            }
            SorvantaText {
                id: downloadstatustext
                objectName: "downloadstatustext"
                text: root.__calculatingText
                font: SorvantaFonts.dialogBT2
                color: Style.color.dialogForegroundMedium
            }
        }
        Item {
            width: 1
            height: 30
        }
        Column {
            id: uploadcolumn
            objectName: "uploadcolumn"
            width: parent.width
            readonly property bool lit: root.mode > 1

            SorvantaText {
                width: parent.width
                text: qsTr("Transferring")
                horizontalAlignment: Text.AlignRight
                font: SorvantaFonts.dialogTB
                color: Style.color.dialogForegroundDark
                enabled: uploadcolumn.lit
                opacity: enabled ? 1 : Style.color.disabled
            }
            Item {
                width: 1
                height: 10
            }
            SorvantaProgressBar {
                id: upprogressbar
                objectName: "upprogressbar"
                width: contentColumn.progressWidth
                minimumValue: 0
                maximumValue: 100
                value: gFirmwareUpdater.uploadProgress
                enabled: uploadcolumn.lit
                opacity: enabled ? 1 : Style.color.disabled
            }
            Item {
                width: 1
                height: 10
            }
            SorvantaText {
                objectName: "uploadSizeText"
                text: root.__sizeText(root.__totalSize, gFirmwareUpdater.uploadProgress)
                font: SorvantaFonts.dialogBT2
                color: Style.color.dialogForegroundDark
                enabled: uploadcolumn.lit
                opacity: enabled ? 1 : Style.color.disabled
            }
            SorvantaText {
                id: uploadstatustext
                objectName: "uploadstatustext"
                text: root.__calculatingText
                font: SorvantaFonts.dialogBT2
                color: Style.color.dialogForegroundMedium
                enabled: uploadcolumn.lit
                opacity: enabled ? 1 : Style.color.disabled
            }
        }
        Item {
            width: 1
            height: 30
        }
        Column {
            id: flashcolumn
            objectName: "flashcolumn"
            width: parent.width

            SorvantaText {
                objectName: "flashTitle"
                width: parent.width
                text: qsTr("Updating")
                horizontalAlignment: Text.AlignRight
                font: SorvantaFonts.dialogTB
                color: Style.color.dialogForegroundDark
                enabled: root.mode > 2
                opacity: enabled ? 1 : Style.color.disabled
            }
            Item {
                width: 1
                height: 10
            }
            SorvantaProgressBar {
                id: flprogressbar
                objectName: "flprogressbar"
                width: contentColumn.progressWidth
                minimumValue: 0
                maximumValue: 100
                value: gFirmwareUpdater.flashProgress
                enabled: root.mode > 2
                opacity: enabled ? 1 : Style.color.disabled
            }
            Item {
                width: 1
                height: 10
            }
            Item {
                width: parent.width
                height: 20
                Image {
                    objectName: "warningIcon"
                    x: -20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: "qrc:/images/icon-dialog-warning-16.png"
                }
                SorvantaText {
                    objectName: "flashWarning"
                    height: 20
                    verticalAlignment: Text.AlignVCenter
                    text: qsTr("Update cannot be cancelled after flashing has started.")
                    font: SorvantaFonts.dialogBT2
                    color: Style.color.dialogForegroundMedium
                    enabled: root.mode >= 2
                    opacity: enabled ? 1 : Style.color.disabled
                }
            }
        }
        Item {
            width: 1
            height: 50
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: root.__margins
            spacing: Style.margin.buttonHorizontalSpacing

            SorvantaButton {
                id: retryButton
                objectName: "retryButton"
                text: qsTr("Retry")
                mode: activemode
                visible: false
                onClicked: {
                    root.fileError = false
                    root.__startAgain()
                    gFirmwareUpdater.getFirmwareImage(root.targetDevice)
                }
            }
            SorvantaButton {
                id: cancelButton
                objectName: "cancelButton"
                text: qsTr("Cancel")
                mode: normalMode
                enabled: root.mode < 3
                onClicked: {
                    root.fileError = false
                    root.__startAgain()
                    gFirmwareUpdater.cancelUpdate()
                    root.mainWindow.firmwareUpdateInProgress = false
                }
            }
        }
    }

    SorvantaMessageDialog {
        id: notEnoughPowerDialog
        objectName: "notEnoughPowerDialog"
        parentWindow: root
        title: qsTr("Not enough power")
        informativeText: qsTr("Update cannot proceed with the current battery level."
                              + "Make sure the camera is plugged to power and try again")
        buttons: [
            { type: rejectButton, label: qsTr("Cancel"), defaultReject: true },
            { type: acceptButton, label: qsTr("Retry"), default: true, defaultAccept: true }
        ]
        onAccept: {
            root.__log("Trying again if we would have more battery")
            close()
            root.update(gCameraManager.activeCaptureDevice)
        }
        onReject: {
            root.__log("Firmware update cancelled")
            close()
            root.__startAgain()
            gFirmwareUpdater.cancelUpdate()
            root.mainWindow.firmwareUpdateInProgress = false
        }
    }

    SorvantaMessageDialog {
        id: rebootNotify
        objectName: "rebootNotifyDialog"
        parentWindow: root
        icon: warningIcon
        text: qsTr("Restarting camera %1").arg(root.targetDevice ? root.targetDevice.displayName : "")

        onVisibleChanged: {
            if (visible)
                rebootprogressbar.value = 100
        }

        Column {
            width: parent.width
            Item {
                width: 1
                height: 20
            }
            SorvantaProgressBar {
                id: rebootprogressbar
                objectName: "rebootprogressbar"
                width: parent.width
                minimumValue: 0
                maximumValue: 100
                value: 0
                Behavior on value {
                    id: rebootBarAnimation
                    NumberAnimation { duration: root.rebootNoticeDuration }
                }
                onValueChanged: {
                    if (value === 100)
                        rebootdelayTimer.restart()
                }
            }
            Item {
                width: 1
                height: 15
            }
            SorvantaDialogText {
                type: bt1
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("The camera will reconnect when ready.")
            }
        }

        Timer {
            id: rebootdelayTimer
            interval: root.rebootDelayInterval
            onTriggered: {
                rebootNotify.close()
                root.mainWindow.firmwareUpdateInProgress = false
                // Only the way up is animated: the bar is back at 0 at once.
                rebootBarAnimation.enabled = false
                rebootprogressbar.value = 0
                rebootBarAnimation.enabled = true
            }
        }
    }
}
