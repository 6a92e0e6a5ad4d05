import QtQuick 2.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The connection line at the left of the status bar: how many cameras were found, which camera is
// being connected or is connected, that a connection was lost, refused or closed, or why a camera's
// network was not joined. The last four are flags of their own that outlive the manager's status for
// a while, so that the operator can read them; the first state in list order whose condition holds
// is shown.
SorvantaLabelAnimator {
    id: itemRoot

    property int __devicesFound: {
        var count = 0
        var devices = gCameraManager ? gCameraManager.captureDevices : []
        for (var i = 0; i < devices.length; ++i) {
            var status = devices[i].status
            if (status === CaptureDevice.NewDevice || status === CaptureDevice.Available)
                ++count
        }
        return count
    }
    property string __devicesFoundText: qsTr("%1 %2 found").arg(__devicesFound)
                                                          .arg(__devicesFound > 1 ? qsTr("cameras") : qsTr("camera"))
    property int __connectedAdditionalClients: 0
    property bool connectionLost: false
    property bool connectionDisconnected: false
    property bool connectionBusy: false
    // Why the last join failed, as the manager tells it; empty when none is on show.
    property string joinFailure: ""
    property string __disconnectedDeviceName: ""
    // How long a lost, refused, closed or failed connection stays on show after its last report.
    property int connectionNotificationResetInterval: 10000

    readonly property var __activeDevice: gCameraManager ? gCameraManager.activeCaptureDevice : null
    readonly property url __warningIcon: "qrc:/images/icon-notification-warning-16.png"
    readonly property url __successIcon: "qrc:/images/icon-notification-success-16.png"
    readonly property url __attemptingSprite: "qrc:/images/icon-notification-attempting-sprite-16.png"

    function reset() {
        connectionLost = false
        connectionDisconnected = false
        connectionBusy = false
        joinFailure = ""
    }

    function __activeStatusIs(status) {
        return __activeDevice !== null && __activeDevice.status === status
    }

    function __activeName() {
        return __activeDevice !== null ? __activeDevice.displayName : ""
    }

    function __showJoinFailure() {
        showLabel(staticLabel, { source: __warningIcon, text: joinFailure })
    }

    // Kept when the camera goes, so that the lost, busy and disconnected lines can name it.
    function __rememberActiveName() {
        if (__activeDevice)
            __disconnectedDeviceName = __activeDevice.displayName
    }

    onConnectionDisconnectedChanged: {
        if (connectionDisconnected)
            connectionNotificationResetTimer.restart()
    }
    // A saved camera may have become active before the window was made.
    Component.onCompleted: __rememberActiveName()

    Connections {
        target: gCameraManager
        function onActiveCaptureDeviceChanged() {
            itemRoot.__rememberActiveName()
        }
        function onConnectionStatusChanged() {
            var connectionStatus = gCameraManager.connectionStatus
            if (connectionStatus === CameraManager.Disconnected) {
                if (itemRoot.connectionDisconnected || itemRoot.connectionBusy)
                    return
                itemRoot.connectionLost = true
                connectionNotificationResetTimer.restart()
            } else if (connectionStatus === CameraManager.Connecting) {
                itemRoot.reset()
            } else if (connectionStatus === CameraManager.Busy) {
                itemRoot.connectionBusy = true
                connectionNotificationResetTimer.restart()
            }
        }
        function onActiveClientConnectionsChanged(connections) {
            itemRoot.__connectedAdditionalClients = connections
        }
        function onJoinFailed(reason) {
            var shown = displayState.state === "joinFailed"
            itemRoot.joinFailure = reason
            // The state stays: a new reason is put up here (the same one is left in place).
            if (shown)
                itemRoot.__showJoinFailure()
            connectionNotificationResetTimer.restart()
        }
    }

    Timer {
        id: connectionNotificationResetTimer
        interval: itemRoot.connectionNotificationResetInterval
        repeat: false
        running: false
        onTriggered: itemRoot.reset()
    }

    Component {
        id: staticLabel
        Row {
            property alias text: statusText.text
            property alias source: statusImage.source
            spacing: 4
            Image {
                id: statusImage
                anchors.verticalCenter: parent.verticalCenter
            }
            SorvantaText {
                id: statusText
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                color: Style.color.foreground
            }
        }
    }

    Component {
        id: loadingAnimationLabel
        Row {
            id: loadingLabelRoot
            property string text: ""
            property alias source: statusImage.source
            spacing: 0
            Image {
                id: statusImage
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                width: 4
                height: 1
                visible: String(statusImage.source) !== ""
            }
            SorvantaText {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                text: loadingLabelRoot.text
                color: Style.color.foreground
            }
            SorvantaText {
                id: animationDot
                objectName: "animationDot"
                anchors.verticalCenter: parent.verticalCenter
                color: Style.color.foreground
                Timer {
                    interval: 500
                    repeat: true
                    running: true
                    onTriggered: animationDot.text = animationDot.text.length >= 3 ? "" : animationDot.text + "."
                }
            }
        }
    }

    Component {
        id: animatedIconLabel
        Row {
            id: loadingLabelRoot
            property string text: ""
            property alias source: statusImage.source
            spacing: 0
            AnimatedSprite {
                id: statusImage
                objectName: "statusImage"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                frameWidth: 16
                frameHeight: 16
                frameCount: 5
                frameRate: 2
                loops: AnimatedSprite.Infinite
                running: true
                onSourceChanged: restart()
            }
            Item {
                width: 4
                height: 1
                visible: String(statusImage.source) !== ""
            }
            SorvantaText {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                text: loadingLabelRoot.text
                color: Style.color.foreground
            }
        }
    }

    StateGroup {
        id: displayState
        objectName: "displayState"
        states: [
            State {
                name: "offline"
                when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Offline
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, { source: itemRoot.__warningIcon, text: qsTr("Offline") })
                }
            },
            State {
                name: "disconnected"
                when: itemRoot.connectionDisconnected
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, {
                        text: qsTr("Disconnected from %1").arg(itemRoot.__disconnectedDeviceName)
                    })
                }
            },
            State {
                name: "connectionLost"
                when: itemRoot.connectionLost
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, {
                        source: itemRoot.__warningIcon,
                        text: qsTr("Connection to %1 lost").arg(itemRoot.__disconnectedDeviceName)
                    })
                }
            },
            State {
                name: "connectionBusy"
                when: itemRoot.connectionBusy
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, {
                        source: itemRoot.__warningIcon,
                        text: qsTr("%1 not available. In use already").arg(itemRoot.__disconnectedDeviceName)
                    })
                }
            },
            State {
                name: "joinFailed"
                when: itemRoot.joinFailure !== ""
                StateChangeScript {
                    script: itemRoot.__showJoinFailure()
                }
            },
            State {
                name: "wifioff"
                when: !!gCameraManager && !gCameraManager.wifiPowerStatus
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, { text: qsTr("Wi-Fi is disabled in network settings") })
                }
            },
            State {
                name: "scanning"
                when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Scanning
                      && itemRoot.__devicesFound === 0
                      && gCameraManager.wifiPowerStatus
                StateChangeScript {
                    script: itemRoot.showLabel(loadingAnimationLabel, { text: qsTr("Scanning") })
                }
            },
            State {
                name: "devicesFound"
                when: itemRoot.__activeDevice === null && !!gCameraManager && gCameraManager.wifiPowerStatus
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, {
                        text: Qt.binding(function() { return itemRoot.__devicesFoundText })
                    })
                }
            },
            State {
                name: "connecting"
                when: itemRoot.__activeStatusIs(CaptureDevice.Connecting)
                StateChangeScript {
                    script: itemRoot.showLabel(animatedIconLabel, {
                        source: itemRoot.__attemptingSprite,
                        text: qsTr("Connecting to %1").arg(itemRoot.__activeName())
                    })
                }
            },
            State {
                name: "connected"
                when: itemRoot.__activeStatusIs(CaptureDevice.Connected) && itemRoot.__connectedAdditionalClients <= 0
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, {
                        source: itemRoot.__successIcon,
                        text: qsTr("Connected to %1").arg(itemRoot.__activeName())
                    })
                }
            },
            State {
                name: "connected_to_multiple"
                when: itemRoot.__activeStatusIs(CaptureDevice.Connected) && itemRoot.__connectedAdditionalClients > 0
                StateChangeScript {
                    script: itemRoot.showLabel(staticLabel, {
                        source: itemRoot.__successIcon,
                        text: Qt.binding(function() {
                            return qsTr("Connected to %1 +%2 more").arg(itemRoot.__activeName())
                                                                  .arg(itemRoot.__connectedAdditionalClients)
                        })
                    })
                }
            }
        ]
    }
}
