import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import IxaNotification 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The left column of the main window: the notification cards on top, below them the camera groups
// in a scrolling column with soft shadows at an edge that has more beyond it. The panel's state
// follows the camera's connection state machine; each group takes its values in those states from
// its own rows of the state table, which sit beside the group in the column. The groups find
// currentCameraFeatures, connectionEstablished and debug by name in this document.
Rectangle {
    id: root
    objectName: "sidePanel"

    // The camera's connection state machine, and the program's window, raised from the desktop
    // notices and whose activity decides whether they are needed.
    required property QtObject cameraStateMachine
    required property var mainWindow
    // The connected camera's feature description (null without one), for the groups.
    property var currentCameraFeatures: null

    property bool debug: false
    property alias notificationView: notificationView
    property alias deviceList: networkGroup
    property alias audioGain: audioGroup.audioGainValue
    property alias audioGainSlider: audioGroup.audioGainSlider
    property alias audioAutoGain: audioGroup.audioAutoGain
    property alias illuminanceSlider: illuminantSettingsGroup.illuminanceSlider
    property alias illuminance: illuminantSettingsGroup.illuminanceValue
    property alias timelapseInterval: timelapseSettingsGroup.interval
    property alias timelapseIntervalUnit: timelapseSettingsGroup.intervalWithUnit
    property alias timelapseDuration: timelapseSettingsGroup.duration
    property string latestErrorMessage: ""
    // The live source keeps no clock of its own for QML; the active input's camera time (ms since
    // 1970 UTC) dates the PLAYBACK card.
    property var timestamp: !!gFrameSourceControl && !!gFrameSourceControl.activeFrameDevice
                            ? gFrameSourceControl.activeFrameDevice.timestamp : 0
    readonly property bool connectionEstablished: state === "standby" || state === "broadcasting"
                                                  || state === "capturing"
    readonly property bool _playbackStreaming: !!gFrameSourceControl
                                               && gFrameSourceControl.signalStatus === FrameSource.Streaming
                                               && gFrameSourceControl.streamType === FrameSource.PlaybackStream

    signal showCaptureDeviceInfo(var captureDevice)

    // Message 1 of the SDI list is the PLAYBACK card; each showing restarts its two-second time-out.
    function updateSdiNotificationTimestamp() {
        if (timestamp !== 0)
            notificationView.showNotificationId(notificationView.typeSdi, 1, { "type": "subtitle", "data": timestamp })
    }

    color: Style.color.background
    implicitHeight: sidePanelContents.height

    onTimestampChanged: {
        if (_playbackStreaming)
            updateSdiNotificationTimestamp()
    }

    // The first state whose flag holds applies; the groups' rows follow root.state.
    states: [
        State { name: "notconnected"; when: root.cameraStateMachine.notconnected },
        State { name: "connecting"; when: root.cameraStateMachine.connecting },
        State { name: "standby"; when: root.cameraStateMachine.standby },
        State { name: "broadcasting"; when: root.cameraStateMachine.broadcasting },
        State { name: "capturing"; when: root.cameraStateMachine.capturing }
    ]

    Timer {
        id: sdiNotificationUpdateTimer
        objectName: "sdiNotificationUpdateTimer"
        property bool isRunning: root._playbackStreaming
        interval: 1000
        repeat: true
        running: isRunning
        onTriggered: root.updateSdiNotificationTimestamp()
    }

    // The two desktop notices, for when the camera runs low while the operator works elsewhere.
    IxaNotification {
        id: lowBatteryNotification
        title: qsTr("Low battery level")
        text: qsTr("Please connect your Ixa Camera to an external power supply to prevent shutdown.")
        onContentsClicked: root.mainWindow.raise()
    }

    IxaNotification {
        id: lowStorageNotification
        title: qsTr("Low storage level")
        text: qsTr("Please prepare to stop capturing and switch the media module.")
        onContentsClicked: root.mainWindow.raise()
    }

    NotificationView {
        id: notificationView
        objectName: "notificationView"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 10
        anchors.leftMargin: Style.margin.sidepanelLeftMargin
        anchors.rightMargin: Style.margin.sidepanelRightMargin
    }

    Flickable {
        id: flickableArea
        objectName: "flickableArea"
        anchors.top: notificationView.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: Style.margin.sidepanelLeftMargin
        anchors.rightMargin: Style.margin.sidepanelRightMargin
        contentWidth: width
        contentHeight: sidePanelContents.height
        clip: moving || contentHeight > height

        // One group per row of the column's order, each followed by its rows of the state table (a
        // StateGroup whose state is root.state), so that a group comes and goes as one block.
        Column {
            id: sidePanelContents
            objectName: "sidePanelContents"
            width: flickableArea.width

            NetworkGroup {
                id: networkGroup
                objectName: "networkGroup"
                width: sidePanelContents.width
                cameraStateMachine: root.cameraStateMachine
                onShowCaptureDeviceInfo: root.showCaptureDeviceInfo(captureDevice)
            }

            CameraControlGroup {
                id: cameraControlGroup
                objectName: "cameraControlGroup"
                width: sidePanelContents.width
                mediaFull: storageGroup.mediaFull
                isOpen: false
                interactive: false
                cameraStateMachine: root.cameraStateMachine
                currentCameraFeatures: root.currentCameraFeatures
                timelapseInterval: timelapseSettingsGroup.interval
                timelapseDuration: timelapseSettingsGroup.duration
                batteryLevelLow: powerGroup.batteryLevelLow
            }
            StateGroup {
                state: root.state
                states: [
                    State {
                        name: "notconnected"
                        PropertyChanges {
                            target: cameraControlGroup
                            enabled: false
                            isOpen: false
                            statusText: "not connected"
                            mode: cameraControlGroup.normalMode
                        }
                    },
                    State {
                        name: "connecting"
                        extend: "notconnected"
                    },
                    State {
                        name: "standby"
                        PropertyChanges {
                            target: cameraControlGroup
                            enabled: true
                            isOpen: true
                            statusText: "standby"
                            mode: cameraControlGroup.normalMode
                        }
                    },
                    State {
                        name: "broadcasting"
                        PropertyChanges {
                            target: cameraControlGroup
                            enabled: true
                            isOpen: true
                            statusText: cameraControlGroup.groupStatusText
                            mode: cameraControlGroup.activeMode
                        }
                    },
                    State {
                        name: "capturing"
                        extend: "broadcasting"
                    }
                ]
            }

            TimelapseSettingsGroup {
                id: timelapseSettingsGroup
                objectName: "timelapseSettingsGroup"
                width: sidePanelContents.width
                groupIsVisible: cameraControlGroup.timelapseModeToggled
                openOnShow: true
            }

            ExposureGroup {
                id: exposureGroup
                objectName: "exposureGroup"
                width: sidePanelContents.width
            }
            StateGroup {
                state: root.state
                states: [
                    State {
                        name: "notconnected"
                        PropertyChanges { target: exposureGroup; statusText: "not connected"; mode: exposureGroup.normalMode }
                    },
                    State {
                        name: "connecting"
                        PropertyChanges { target: exposureGroup; statusText: "not connected"; mode: exposureGroup.normalMode }
                    },
                    State {
                        name: "standby"
                        PropertyChanges { target: exposureGroup; statusText: " " }
                    }
                ]
            }

            ExposureSettingsGroup {
                id: exposureSettingsGroup
                objectName: "exposureSettingsGroup"
                width: sidePanelContents.width
                isBracketing: exposureGroup.isBracketing
            }
            StateGroup {
                state: root.state
                states: [
                    State {
                        name: "notconnected"
                        PropertyChanges { target: exposureSettingsGroup; statusText: "not connected"; mode: exposureSettingsGroup.normalMode }
                    },
                    State {
                        name: "connecting"
                        PropertyChanges { target: exposureSettingsGroup; statusText: "not connected"; mode: exposureSettingsGroup.normalMode }
                    },
                    State {
                        name: "standby"
                        PropertyChanges { target: exposureSettingsGroup; statusText: " " }
                    }
                ]
            }

            CameraModeGroup {
                id: cameraModeGroup
                objectName: "cameraModeGroup"
                width: sidePanelContents.width
            }
            StateGroup {
                state: root.state
                states: [
                    State {
                        name: "notconnected"
                        PropertyChanges {
                            target: cameraModeGroup
                            statusText: "not connected"
                            mode: cameraControlGroup.normalMode
                        }
                    },
                    State {
                        name: "connecting"
                        extend: "notconnected"
                    },
                    State {
                        name: "standby"
                        PropertyChanges {
                            target: cameraModeGroup
                            statusText: " "
                        }
                    }
                ]
            }

            IlluminantSettingsGroup {
                id: illuminantSettingsGroup
                objectName: "illuminantSettingsGroup"
                width: sidePanelContents.width
            }
            StateGroup {
                state: root.state
                states: [
                    State {
                        name: "notconnected"
                        PropertyChanges { target: illuminantSettingsGroup; statusText: "not connected"; mode: illuminantSettingsGroup.normalMode }
                    },
                    State {
                        name: "connecting"
                        PropertyChanges { target: illuminantSettingsGroup; statusText: "not connected"; mode: illuminantSettingsGroup.normalMode }
                    },
                    State {
                        name: "standby"
                        PropertyChanges { target: illuminantSettingsGroup; statusText: " " }
                    }
                ]
            }

            PowerGroup {
                id: powerGroup
                objectName: "powerGroup"
                width: sidePanelContents.width
                connectionEstablished: root.connectionEstablished
                onBatteryLevelLowChanged: {
                    if (connectionEstablished && batteryLevelLow && !root.mainWindow.active)
                        lowBatteryNotification.present()
                }
            }

            StorageGroup {
                id: storageGroup
                objectName: "storageGroup"
                width: sidePanelContents.width
                connectionEstablished: root.connectionEstablished
                isOpen: false
                onStorageLevelLowCapturingChanged: {
                    if (storageLevelLowCapturing && !root.mainWindow.active)
                        lowStorageNotification.present()
                }
            }

            TemperatureGroup {
                id: temperatureGroup
                objectName: "temperatureGroup"
                width: sidePanelContents.width
            }
            StateGroup {
                state: root.state
                states: [
                    State {
                        name: "notconnected"
                        PropertyChanges {
                            target: temperatureGroup
                            statusText: "not connected"
                            mode: temperatureGroup.normalMode
                        }
                    },
                    State {
                        name: "connecting"
                        extend: "notconnected"
                    }
                ]
            }

            AudioGroup {
                id: audioGroup
                objectName: "audioGroup"
                width: sidePanelContents.width
            }
        }
    }

    Image {
        id: shadowTop
        objectName: "shadowTop"
        source: "qrc:/images/scroll-shadow-up.png"
        anchors.left: flickableArea.left
        anchors.right: flickableArea.right
        anchors.top: flickableArea.top
        opacity: flickableArea.atYBeginning ? 0 : 1
        visible: opacity !== 0
        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutSine
            }
        }
    }

    Image {
        id: shadowBottom
        objectName: "shadowBottom"
        source: "qrc:/images/scroll-shadow-down.png"
        anchors.left: flickableArea.left
        anchors.right: flickableArea.right
        anchors.bottom: flickableArea.bottom
        opacity: flickableArea.atYEnd ? 0 : 1
        visible: opacity !== 0
        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutSine
            }
        }
    }
}
