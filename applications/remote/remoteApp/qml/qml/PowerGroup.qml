import QtQuick 2.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The POWER group of the side panel: the connected camera's battery as a gauge, the minutes or
// percent left (or external power) in the header, the header coloured by the level, a battery sign
// in the header line on external power, and the low-battery warning. batteryLevelLow is what the
// side panel raises its desktop notice on and what the camera control group checks. The main
// window provides currentCameraFeatures.
SorvantaGroupHeader {
    id: powerGroup

    property bool connectionEstablished: false
    // Only once the current camera has reported its battery: before that its empty gauge stands
    // for "nothing known yet", not for a flat battery.
    readonly property bool batteryLevelLow: (batteryBar.__batteryPresentReceived || batteryBar.__batteryCapacityReceived)
                                            && batteryBar.valueState === batteryBar.valueStateCritical
                                            && !!gCameraManager && !!gCameraManager.activeCaptureDevice
                                            && !gCameraManager.activeCaptureDevice.powerConnected
    readonly property var _device: gCameraManager ? gCameraManager.activeCaptureDevice : null

    // A critical battery opens the group; only disabling it closes it again.
    function checkGroupOpenStatus() {
        if (!enabled)
            isOpen = false
        else if (mode === attentionMode)
            isOpen = true
    }

    label: qsTr("POWER")
    enabled: !!(connectionEstablished && _device && currentCameraFeatures && currentCameraFeatures.battery)
    onEnabledChanged: checkGroupOpenStatus()
    onModeChanged: checkGroupOpenStatus()

    Item {
        width: parent.width
        height: 8

        Image {
            id: powerIcon
            objectName: "powerIcon"
            anchors.top: parent.top
            anchors.topMargin: -16
            anchors.right: parent.right
            anchors.rightMargin: 8
            visible: !!powerGroup._device && powerGroup._device.powerConnected
        }
    }

    SorvantaBatteryBar {
        id: batteryBar
        objectName: "batteryBar"

        property int batteryValue: !__batteryCapacityReceived || !powerGroup._device
                                   ? 100 : powerGroup._device.batteryCapacity
        property bool __batteryPresentReceived: false
        property bool __batteryCapacityReceived: false

        anchors.horizontalCenter: parent.horizontalCenter
        // 5 % reads as empty, 100 % as full, to two decimals.
        value: Math.round(100 * Math.max(0, Math.min(1, (batteryValue - 5) / 95))) / 100
        showError: !powerGroup._device || !powerGroup._device.batteryPresent

        Connections {
            target: gCameraManager
            function onActiveCaptureDeviceChanged() {
                batteryBar.__batteryPresentReceived = false
                batteryBar.__batteryCapacityReceived = false
            }
        }

        // Both come with every battery report, changed or not.
        Connections {
            target: powerGroup._device
            ignoreUnknownSignals: true
            function onBatteryPresentChanged() { batteryBar.__batteryPresentReceived = true }
            function onBatteryCapacityChanged() { batteryBar.__batteryCapacityReceived = true }
        }

        StateGroup {
            id: powerStatusTextState
            states: [
                State {
                    name: "notconnected"
                    when: !powerGroup.connectionEstablished
                    PropertyChanges {
                        target: powerGroup
                        statusText: qsTr("NOT CONNECTED")
                    }
                },
                State {
                    name: "externalPower"
                    when: !!powerGroup._device && powerGroup._device.powerConnected
                    PropertyChanges {
                        target: powerGroup
                        statusText: qsTr("EXTERNAL")
                    }
                },
                State {
                    name: "showTime"
                    when: batteryBar.timeMode
                    PropertyChanges {
                        target: powerGroup
                        statusText: qsTr("%1 MINS").arg(batteryBar.valueText)
                    }
                },
                State {
                    name: "showPercent"
                    when: !batteryBar.timeMode
                    PropertyChanges {
                        target: powerGroup
                        statusText: qsTr("%1 %").arg(batteryBar.valueText)
                    }
                }
            ]
        }

        StateGroup {
            id: modeStates
            states: [
                // Keeps the header's normal mode and no sign.
                State {
                    name: "notconnected"
                    when: !powerGroup.connectionEstablished
                },
                State {
                    name: "Critical"
                    when: (batteryBar.__batteryCapacityReceived && batteryBar.valueState === batteryBar.valueStateCritical)
                          || (batteryBar.__batteryPresentReceived && !!powerGroup._device
                              && powerGroup._device.powerConnected && !powerGroup._device.batteryPresent)
                    PropertyChanges {
                        target: powerGroup
                        mode: powerGroup.attentionMode
                    }
                    PropertyChanges {
                        target: powerIcon
                        source: "qrc:/images/icon-power-battery-attention.png"
                    }
                },
                State {
                    name: "Warning"
                    when: batteryBar.valueState === batteryBar.valueStateWarning
                    PropertyChanges {
                        target: powerGroup
                        mode: powerGroup.warningMode
                    }
                    PropertyChanges {
                        target: powerIcon
                        source: "qrc:/images/icon-power-battery-low.png"
                    }
                },
                State {
                    name: "Ok"
                    when: batteryBar.valueState === batteryBar.valueStateOk
                    PropertyChanges {
                        target: powerGroup
                        mode: powerGroup.activeMode
                    }
                    PropertyChanges {
                        target: powerIcon
                        source: "qrc:/images/icon-power-battery-good.png"
                    }
                }
            ]
        }
    }

    Item {
        width: 1
        height: 20
        visible: powerTextItem.visible
    }

    GroupNoticeText {
        id: powerTextItem
        objectName: "powerTextItem"
        text: qsTr("Low battery level. Please connect your Ixa Camera to an external power supply to prevent shutdown.")
        shown: powerGroup.batteryLevelLow
    }
}
