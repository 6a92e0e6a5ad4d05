import QtQuick 2.5
import QtQuick.Controls 1.4
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The "Cameras" page of the preferences: the known cameras with their connection mode, forgetting
// a camera, and the selected camera's status, firmware, calibration and warranty data with the two
// updates. The window gives the texts, the selection request and the automatic-connection warning.
Item {
    id: tabRoot

    // The preferences window.
    property var window: null
    // The firmware and calibration update windows the two update buttons open, and the common
    // settings of the device-found prompt.
    required property var deviceUpdateDialog
    required property var calibrationUpdateDialog
    required property var remoteSettings
    readonly property var currentItem: devicesTableView.currentItem
    readonly property bool _selected: currentItem !== null && currentItem !== undefined
    readonly property bool _isActive: _selected && currentItem === gCameraManager.activeCaptureDevice
    readonly property color _dark: Style.color.dialogForegroundDark
    readonly property color _medium: Style.color.dialogForegroundMedium
    // Read in the bindings below, so that they are worked out again when the camera changes.
    readonly property var _deviceState: _selected ? [currentItem.status, currentItem.firmware, currentItem.calibration,
                                                     currentItem.magicNumber, currentItem.cameraSerial] : []

    width: parent ? parent.width : 0
    implicitHeight: childrenRect.height

    Column {
        id: column
        width: parent.width

        SorvantaDialogText {
            type: tb
            text: qsTr("Known Cameras")
        }

        Item { width: 1; height: 6 }

        SorvantaDialogTableView {
            id: devicesTableView
            objectName: "devicesTableView"

            property var selectedDevice: tabRoot.window ? tabRoot.window.selectedCaptureDevice : null
            property var currentItem: currentRow === -1 ? null : model.getItem(currentRow)
            property bool calibUpdateAvailable: {
                var deps = tabRoot._deviceState
                var device = currentItem
                if (!device || device !== gCameraManager.activeCaptureDevice)
                    return false
                return gCalibrationUpdater.updateAvailable(device.cameraSerial, device.calibration)
            }

            function selectRequested() {
                var found = -1
                if (model && selectedDevice) {
                    for (var row = 0; row < model.count; ++row) {
                        if (model.getItem(row) === selectedDevice) {
                            found = row
                            break
                        }
                    }
                }
                if (found >= 0) {
                    currentRow = found
                    selection.clear()
                    selection.select(found)
                    forceActiveFocus()
                } else {
                    currentRow = -1
                    selection.clear()
                }
            }

            onSelectedDeviceChanged: selectRequested()

            model: gCameraManager.knownDevicesModel
            height: rowHeight * Math.min(rowCount, 6)
            x: -39
            width: column.width + 39 + 37
            alternatingRowColors: false

            TableViewColumn {
                role: "displayName"
                width: devicesTableView.width * 0.55
                delegate: Item {
                    readonly property bool connectedMark: modelData && modelData.status === CaptureDevice.Connected
                                                          && !styleData.selected
                    Image {
                        objectName: "connectedIcon"
                        source: "qrc:/images/icon-notification-success-16.png"
                        anchors.right: nameText.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        visible: parent.connectedMark
                    }
                    SorvantaDialogText {
                        id: nameText
                        objectName: "nameText"
                        type: bt1
                        x: 40
                        y: 8
                        text: modelData ? modelData.displayName : ""
                        color: parent.connectedMark ? Style.color.dialogForegroundDark : styleData.textColor
                    }
                }
            }

            TableViewColumn {
                role: "autoConnect"
                width: devicesTableView.width * 0.3
                delegate: Item {
                    readonly property bool connectedMark: modelData && modelData.status === CaptureDevice.Connected
                                                          && !styleData.selected
                    SorvantaDialogText {
                        objectName: "modeText"
                        type: bt1
                        y: 8
                        text: modelData && modelData.autoConnect ? qsTr("Automatic connection") : qsTr("Manual connection")
                        color: parent.connectedMark ? Style.color.dialogActive : styleData.textColor
                    }
                    MouseArea {
                        objectName: "modeArea"
                        anchors.fill: parent
                        onClicked: tabRoot.toggleAutoConnect(devicesTableView.model.getItem(styleData.row))
                    }
                }
            }

            TableViewColumn {
                role: ""
                width: devicesTableView.width * 0.1
                delegate: Item {
                    id: removeCell
                    Image {
                        id: removeImage
                        objectName: "removeImage"
                        source: "qrc:/images/icon-dialog-remove.png"
                        anchors.right: parent.right
                        anchors.rightMargin: -2
                        anchors.verticalCenter: parent.verticalCenter
                        visible: rowHover.containsMouse && modelData && modelData.status !== CaptureDevice.Connected
                                 && modelData.status !== CaptureDevice.Connecting
                    }
                    // The whole row's hover, taking no presses, so that clicks still reach the row.
                    MouseArea {
                        id: rowHover
                        width: devicesTableView.width
                        height: parent.height
                        anchors.right: removeImage.right
                        anchors.rightMargin: -25
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    MouseArea {
                        objectName: "removeArea"
                        anchors.fill: parent
                        enabled: removeImage.visible
                        visible: removeImage.visible
                        onClicked: tabRoot.forget(devicesTableView.model.getItem(styleData.row))
                    }
                }
            }
        }

        SorvantaDialogText {
            objectName: "noCamerasText"
            type: bt1
            text: qsTr("There are no known cameras")
            height: 40
            width: column.width
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            visible: gCameraManager.knownDevicesModel.count === 0
        }

        Item { width: 1; height: 20 }

        Row {
            spacing: 4
            SorvantaDialogText {
                type: bt1
                text: qsTr("Status:")
            }
            SorvantaDialogText {
                objectName: "statusValue"
                width: 200
                type: tabRoot._selected ? bt2 : bt1
                text: {
                    var deps = tabRoot._deviceState
                    return tabRoot._selected ? tabRoot.window.deviceStateToText(tabRoot.currentItem.status)
                                             : qsTr("(no camera selected)")
                }
            }
        }

        Item { width: 1; height: 20 }

        Item {
            id: firmwareBlock
            width: column.width
            height: childrenRect.height

            SorvantaDialogText {
                id: firmwareTextLabel
                objectName: "firmwareTextLabel"
                type: bt1
                text: qsTr("Firmware:")
            }
            SelectableValue {
                id: firmwareText
                objectName: "firmwareText"
                anchors.left: firmwareTextLabel.right
                anchors.leftMargin: 4
                anchors.baseline: firmwareTextLabel.baseline
                enabled: tabRoot._selected
                text: {
                    var deps = tabRoot._deviceState
                    return tabRoot._selected ? tabRoot.window.formatTimestamp(tabRoot.currentItem.firmware)
                                             : qsTr("(no camera selected)")
                }
                color: tabRoot._selected ? tabRoot._dark : tabRoot._medium
            }
            SorvantaDialogText {
                id: firmwareStatusText
                objectName: "firmwareStatusText"
                type: bt1
                color: tabRoot._medium
                anchors.left: firmwareText.right
                anchors.leftMargin: 4
                anchors.baseline: firmwareTextLabel.baseline
                visible: tabRoot._selected && !tabRoot._isActive
                text: {
                    var deps = tabRoot._deviceState
                    return tabRoot._selected && tabRoot.currentItem.firmware !== "" ? qsTr("(last seen)")
                                                                                   : qsTr("(unknown)")
                }
            }
            SorvantaDialogText {
                objectName: "firmwareUpdateStatus"
                type: bt1
                anchors.left: firmwareTextLabel.left
                anchors.baseline: firmwareText.baseline
                anchors.baselineOffset: 20
                text: {
                    var deps = tabRoot._deviceState
                    return tabRoot.window ? tabRoot.window.updateStatusText(tabRoot.currentItem) : ""
                }
                color: {
                    var deps = tabRoot._deviceState
                    return tabRoot.window ? tabRoot.window.updateStatusTextColor(tabRoot.currentItem) : tabRoot._dark
                }
            }
            SorvantaDialogSeparator {
                anchors.left: firmwareStatusText.visible ? firmwareStatusText.right : firmwareText.right
                anchors.leftMargin: 20
                anchors.right: firmwareUpdateButton.left
                anchors.rightMargin: 20
                anchors.verticalCenter: firmwareTextLabel.verticalCenter
            }
            SorvantaButton {
                id: firmwareUpdateButton
                objectName: "firmwareUpdateButton"
                text: qsTr("Update")
                implicitWidth: 80
                implicitHeight: 20
                font.pixelSize: 12
                mode: defaultOpaqueMode
                anchors.right: parent.right
                anchors.verticalCenter: firmwareTextLabel.verticalCenter
                enabled: {
                    var deps = tabRoot._deviceState
                    return tabRoot._isActive && gFirmwareUpdater.hasUpdates(tabRoot.currentItem, true)
                }
                // Hidden rather than closed: the update may open a modal notice at once, and a
                // window under a modal one refuses to close.
                onClicked: {
                    tabRoot.deviceUpdateDialog.update(tabRoot.currentItem)
                    tabRoot.window.hide()
                }
            }
        }

        Item { width: 1; height: 10 }

        Item {
            id: calibrationBlock
            width: column.width
            height: childrenRect.height

            SorvantaDialogText {
                id: calibrationLabel
                objectName: "calibrationLabel"
                type: bt1
                horizontalAlignment: Text.AlignRight
                text: qsTr("Calibration file:")
            }
            CalibrationLabel {
                id: calibrationLabelText
                objectName: "calibrationLabelText"
                width: 110
                height: 18
                anchors.left: calibrationLabel.right
                anchors.leftMargin: 4
                anchors.verticalCenter: calibrationLabel.verticalCenter
                device: tabRoot._selected ? tabRoot.currentItem : null
                enabled: tabRoot._selected
            }
            SorvantaDialogText {
                objectName: "calibrationUpdateStatus"
                type: bt1
                anchors.left: calibrationLabel.left
                anchors.baseline: calibrationLabel.baseline
                anchors.baselineOffset: 30
                text: {
                    var deps = tabRoot._deviceState
                    return tabRoot.window ? tabRoot.window.calibrationStatusText(tabRoot.currentItem) : ""
                }
                color: {
                    var deps = tabRoot._deviceState
                    return tabRoot.window ? tabRoot.window.calibrationStatusTextColor(tabRoot.currentItem)
                                          : tabRoot._dark
                }
            }
            SorvantaDialogSeparator {
                anchors.left: calibrationLabelText.right
                anchors.leftMargin: 20
                anchors.right: updateCalibrationButton.left
                anchors.rightMargin: 20
                anchors.verticalCenter: calibrationLabelText.verticalCenter
            }
            SorvantaButton {
                id: updateCalibrationButton
                objectName: "updateCalibrationButton"
                text: qsTr("Update")
                implicitWidth: 80
                implicitHeight: 20
                font.pixelSize: 12
                mode: defaultOpaqueMode
                anchors.right: parent.right
                anchors.verticalCenter: calibrationLabel.verticalCenter
                enabled: devicesTableView.calibUpdateAvailable
                // Through the main window's dialog, which names the camera it updates.
                onClicked: tabRoot.calibrationUpdateDialog.updateCalibration(tabRoot.currentItem)
            }
        }

        Item { width: 1; height: 10 }

        Row {
            spacing: 4
            SorvantaDialogText {
                type: bt1
                text: qsTr("Warranty ID:")
            }
            SelectableValue {
                objectName: "warrantyText"
                width: 200
                enabled: tabRoot._selected
                readonly property bool known: tabRoot._selected && tabRoot.currentItem.magicNumber !== ""
                text: {
                    var deps = tabRoot._deviceState
                    if (!tabRoot._selected)
                        return qsTr("(no camera selected)")
                    return known ? tabRoot.currentItem.magicNumber : qsTr("(unknown or not set)")
                }
                color: known ? tabRoot._dark : tabRoot._medium
            }
        }

        Item { width: 1; height: 12 }

        SorvantaDialogCheckBox {
            id: notifyDevicesCheckBox
            objectName: "notifyDevicesCheckBox"
            text: qsTr("Notify when new Cameras are found")
            checked: tabRoot.remoteSettings.allowWifiPopup
            onClicked: tabRoot.remoteSettings.allowWifiPopup = checked
        }
    }

    function toggleAutoConnect(camera) {
        if (!camera)
            return
        if (camera.autoConnect) {
            camera.autoConnect = false
            return
        }
        console.log("Adding autoconnect... show warning dialog")
        var warning = window.warnAutoConnectDialog
        warning.text = qsTr("Connect automatically to %1?").arg(camera.name)
        warning.cb = function() { camera.autoConnect = true }
        warning.open()
    }

    function forget(camera) {
        if (!camera)
            return
        gCameraManager.forgetCaptureDevice(camera)
        window.storePreferences()
    }
}
