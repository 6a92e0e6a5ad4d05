import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The CAMERAS group of the side panel: every camera known or in reach with its status, a click to
// join one, a context menu to join, cancel, disconnect, forget or look it up, and the notice that
// Wi-Fi is off. It opens when a camera comes into the list or a connection ends, and closes a second
// after a connection is made.
SorvantaGroupHeader {
    id: group

    // The camera's connection state machine: the indicator follows it, and Disconnect goes through it.
    required property QtObject cameraStateMachine

    property int childCount: 0
    readonly property int __onConnectionAutoCloseTimeout: 1000
    readonly property int animDuration: 250
    readonly property int animEasing: Easing.InOutSine

    // The operator asks for a camera's details.
    signal showCaptureDeviceInfo(var captureDevice)

    label: qsTr("CAMERAS")
    hasIndicator: true
    enabled: availableNetworksListView.count > 0 || (!!gCameraManager && !gCameraManager.wifiPowerStatus)
    indicatorMode: !gCameraManager || gCameraManager.model.count < 1 || group.cameraStateMachine.notconnected
                   || group.cameraStateMachine.connecting || !gCameraManager.wifiPowerStatus ? indicatorError : indicatorOk

    // Whoever opens or closes the group in the second after a connection keeps that choice.
    onIsOpenChanged: {
        if (connectionCloseTimer.running)
            connectionCloseTimer.stop()
    }

    NotificationItem {
        id: wifierror
        objectName: "wifierror"

        property int showAnimationDuration: 300
        property int spaceInBeginningOfFirstItem: 0
        property int spaceInEndOfLastItem: 70
        property int notificationItemHeight: 133 + spaceInBeginningOfFirstItem + spaceInEndOfLastItem

        autoHides: false
        statusItem.maximumLineCount: 2
        statusItem.horizontalAlignment: Text.AlignHCenter
    }

    ListView {
        id: availableNetworksListView
        objectName: "availableNetworksListView"

        width: parent.width
        height: childrenRect.height
        interactive: false
        clip: heightAnimation.running
        model: gCameraManager ? gCameraManager.model : null

        Behavior on height {
            SequentialAnimation {
                id: heightAnimation
                NumberAnimation {
                    duration: 2 * group.animDuration
                    easing.type: Easing.InOutSine
                }
            }
        }

        add: Transition {
            ParallelAnimation {
                NumberAnimation { property: "scale"; from: 0.5; to: 1; duration: group.animDuration; easing.type: group.animEasing }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: group.animDuration; easing.type: group.animEasing }
            }
        }
        remove: Transition {
            SequentialAnimation {
                PropertyAction { property: "z"; value: -1 }
                NumberAnimation { property: "opacity"; to: 0; duration: group.animDuration; easing.type: group.animEasing }
            }
        }
        displaced: Transition {
            SequentialAnimation {
                ParallelAnimation {
                    NumberAnimation { property: "y"; duration: group.animDuration; easing.type: group.animEasing }
                    NumberAnimation { property: "opacity"; to: 1; duration: group.animDuration; easing.type: group.animEasing }
                    NumberAnimation { property: "scale"; to: 1; duration: group.animDuration; easing.type: group.animEasing }
                }
                PropertyAction { property: "z"; value: 0 }
            }
        }
        move: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; to: 1; duration: group.animDuration; easing.type: group.animEasing }
                SequentialAnimation {
                    PropertyAction { property: "z"; value: -1 }
                    NumberAnimation { property: "scale"; to: 0.8; duration: group.animDuration / 2; easing.type: group.animEasing }
                    NumberAnimation { property: "y"; duration: group.animDuration; easing.type: group.animEasing }
                    NumberAnimation { property: "scale"; to: 1; duration: group.animDuration / 2; easing.type: group.animEasing }
                    PropertyAction { property: "z"; value: 0 }
                }
            }
        }

        // A camera that comes into the list opens the group unless one is connected already.
        onCountChanged: {
            if (count > group.childCount && gCameraManager.connectionStatus !== CameraManager.Connected)
                group.isOpen = true
            group.childCount = count
        }

        delegate: CaptureDeviceListItem {
            id: entry
            headertext: modelData.displayName
            deviceStatus: modelData.status
            selected: deviceContextMenu.selectedDeviceItem === entry
            connectedAdditionalClients: modelData.connectedClients

            onConnectionRequest: gCameraManager.connectToCaptureDevice(modelData)
            onOpenContextMenu: {
                var device = modelData
                deviceContextMenu.selectedDeviceItem = selectedItem
                deviceContextMenu.selectedDeviceStatus = Qt.binding(function() { return device.status })
                deviceContextMenu.selectedDevice = device
                deviceContextMenuPopper.restart()
            }
        }

        Timer {
            id: connectionCloseTimer
            interval: group.__onConnectionAutoCloseTimeout
            repeat: false
            onTriggered: group.isOpen = false
        }

        Connections {
            target: gCameraManager
            // The close a second after a connection is for that connection alone: one that ends
            // within the second, or a radio switched off, leaves the group open on what it shows.
            function onConnectionStatusChanged(connectionStatus) {
                if (connectionStatus !== CameraManager.Connected)
                    connectionCloseTimer.stop()
                if (connectionStatus !== CameraManager.Connected && group.childCount > 0)
                    group.isOpen = true
                else if (connectionStatus === CameraManager.Connected)
                    connectionCloseTimer.restart()
            }
            function onWifiPowerStatusChanged() {
                availableNetworksListView.visible = gCameraManager.wifiPowerStatus
                if (!gCameraManager.wifiPowerStatus) {
                    connectionCloseTimer.stop()
                    group.isOpen = true
                    wifierror.show({
                                       "title": "WI-FI IS DISABLED",
                                       "subtitle": "Enable Wi-Fi in your network settings to<br> connect to camera.",
                                       "icon": "qrc:/images/icon-notification-warning.png",
                                       "mode": wifierror.modeAlert,
                                       "timeOut": -1,
                                       "ellipsis": false,
                                       "hasHoverButton": false
                                   })
                } else {
                    wifierror.hide()
                    if (availableNetworksListView.count === 0)
                        group.isOpen = false
                }
            }
        }

        // Opens the menu once the click that asked for it has been handled, at the pointer.
        Timer {
            id: deviceContextMenuPopper
            interval: 0
            onTriggered: deviceContextMenu.popup()
        }

        Menu {
            id: deviceContextMenu
            objectName: "deviceContextMenu"

            property var selectedDevice: null
            property int selectedDeviceStatus: 0
            property var selectedDeviceItem: undefined
            readonly property bool __joined: selectedDeviceStatus === CaptureDevice.Connected
                                             || selectedDeviceStatus === CaptureDevice.Connecting

            onAboutToHide: selectedDeviceItem = undefined

            MenuItem {
                text: deviceContextMenu.selectedDeviceStatus === CaptureDevice.Connected
                      ? qsTr("Disconnect")
                      : deviceContextMenu.selectedDeviceStatus === CaptureDevice.Connecting ? qsTr("Cancel Connection")
                                                                                            : qsTr("Connect")
                enabled: deviceContextMenu.selectedDeviceStatus !== CaptureDevice.NotInReach
                         && deviceContextMenu.selectedDeviceStatus !== CaptureDevice.Busy
                onTriggered: {
                    if (deviceContextMenu.__joined)
                        group.cameraStateMachine.disconnect()
                    else
                        gCameraManager.connectToCaptureDevice(deviceContextMenu.selectedDevice)
                }
            }
            MenuItem {
                text: qsTr("Forget This Camera")
                enabled: !deviceContextMenu.__joined && deviceContextMenu.selectedDeviceStatus !== CaptureDevice.NewDevice
                onTriggered: gCameraManager.forgetCaptureDevice(deviceContextMenu.selectedDevice)
            }
            MenuItem {
                text: qsTr("Show Camera Info")
                enabled: deviceContextMenu.selectedDeviceStatus !== CaptureDevice.NewDevice
                onTriggered: group.showCaptureDeviceInfo(deviceContextMenu.selectedDevice)
            }
        }
    }
}
