import QtQuick 2.5
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The progress of a calibration file on its way to the camera; closes itself a while after the
// camera has taken it (or has restarted with it). Opens itself when the calibration updater starts
// an upload, whoever asked for it.
SorvantaMessageDialog {
    id: root
    objectName: "calibrationUpdateDialog"

    property CaptureDevice targetDevice: null
    // How long the end line stays before the dialog closes.
    property int autoCloseInterval: 5000

    text: qsTr("Updating calibration file for %1").arg(targetDevice ? targetDevice.displayName : "")
    icon: warningIcon
    buttons: [{ type: rejectButton, label: qsTr("Cancel"), defaultReject: true }]

    // An earlier upload's failure icon or end line does not carry over.
    onVisibleChanged: {
        if (visible) {
            icon = warningIcon
            endNotification.text = ""
        }
    }

    onReject: gCalibrationUpdater.cancelUpdate()

    // The user's "Update" for the camera's newer calibration: this window follows the upload.
    function updateCalibration(device) {
        targetDevice = device
        gCalibrationUpdater.pushCalibrationToDevice(device ? device.cameraSerial : "")
    }

    Connections {
        target: gCalibrationUpdater
        function onUploadStarted() {
            root.show()
        }
        function onCalibrationUpdateFailed() {
            root.icon = root.criticalIcon
        }
        function onDeviceRebooting() {
            endNotification.text = qsTr("Restarting the camera, please wait")
            autoCloseTimer.restart()
        }
    }

    Timer {
        id: autoCloseTimer
        interval: root.autoCloseInterval
        onTriggered: {
            endNotification.text = ""
            root.close()
        }
    }

    Column {
        width: parent.width
        height: 50

        Item {
            width: 1
            height: 20
        }
        SorvantaProgressBar {
            id: updateProgressBar
            objectName: "updateProgressBar"
            width: parent.width
            minimumValue: 0
            maximumValue: 100
            value: gCalibrationUpdater.uploadProgress
            Behavior on value {
                NumberAnimation { duration: 200 }
            }
            onValueChanged: {
                if (value === 100) {
                    endNotification.text = qsTr("Applying update, please wait")
                    autoCloseTimer.start()
                }
            }
        }
        Item {
            width: 1
            height: 20
            visible: endNotification.visible
        }
        SorvantaDialogText {
            id: endNotification
            objectName: "endNotification"
            type: bt1
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ""
            visible: text !== ""
        }
    }
}
