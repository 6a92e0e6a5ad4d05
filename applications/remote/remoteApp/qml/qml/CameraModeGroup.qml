import QtQuick 2.4
import QtQuick.Controls 1.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's "Sensors" group: all eight sensors at full rate or the four middle ones. The tabs
// follow the mode the camera reports and send a change; a firmware without rate control gets a
// note instead, and a running capture locks the choice.
SorvantaGroupHeader {
    id: root

    readonly property var _device: gCameraManager && gCameraManager.activeCaptureDevice
                                   ? gCameraManager.activeCaptureDevice : null

    function rateControlModeToString(rateMode) {
        if (rateMode === CaptureDevice.AllCameras)
            return qsTr("ALL")
        if (rateMode === CaptureDevice.MiddleCameras)
            return qsTr("4 MIDDLE")
        return ""
    }

    label: qsTr("Sensors")
    enabled: _device !== null && gCameraManager.connectionStatus === CameraManager.Connected && _device.broadcasting
    mode: enabled ? root.activeMode : root.normalMode
    statusText: enabled ? rateControlModeToString(_device.rateControl) : " "

    onEnabledChanged: {
        if (!enabled)
            isOpen = false
    }

    Column {
        id: content
        width: parent.width

        SorvantaTabView {
            id: rateControlSelector
            objectName: "rateControlSelector"
            width: 200
            anchors.horizontalCenter: parent.horizontalCenter
            backgroundColor: Style.color.dialogForegroundDark
            textColor: Style.color.dialogForegroundBright

            readonly property int rateControl: connectionEstablished && root._device ? root._device.rateControl
                                                                                     : CaptureDevice.None
            readonly property bool rateControlSupported: currentCameraFeatures ? currentCameraFeatures.rateControl === true
                                                                               : false

            function convertToRateControlMode(index) {
                if (index === 0)
                    return CaptureDevice.AllCameras
                if (index === 1)
                    return CaptureDevice.MiddleCameras
                console.warn("Invalid camera index: " + currentIndex)
                return CaptureDevice.None
            }

            function convertToIndex(rateControlMode) {
                if (rateControlMode === CaptureDevice.AllCameras)
                    return 0
                if (rateControlMode === CaptureDevice.MiddleCameras)
                    return 1
                console.warn("Invalid rateControlMode " + rateControlMode)
                return 0
            }

            onCurrentIndexChanged: gCameraManager.setRateControl(convertToRateControlMode(currentIndex))
            onRateControlChanged: {
                if (convertToRateControlMode(currentIndex) !== rateControl)
                    currentIndex = convertToIndex(rateControl)
            }

            Tab {
                title: qsTr("8 SENSORS")
            }
            Tab {
                title: qsTr("4 MIDDLE")
            }
        }

        Item {
            id: rateControlNotSupported
            objectName: "rateControlNotSupported"
            width: parent.width
            height: 0
            visible: false
            clip: true
            // One binding for the state: with a when per state, leaving one state before entering the
            // next passes the base state and the transition between the two never runs.
            state: !rateControlSelector.rateControlSupported ? "notsupported"
                   : root._device !== null && root._device.capturing ? "capturing" : "supported"

            Text {
                id: rateControlNotSupportedText
                text: qsTr("Sensor control not supported by the current camera firmware. Please update firmware from Preferences.")
                width: 0.8 * parent.width
                font.pixelSize: 12
                font.family: SorvantaFonts.regularText.name
                color: Style.color.foreground
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 26
            }

            states: [
                State {
                    name: "notsupported"
                    PropertyChanges {
                        target: rateControlNotSupported
                        visible: true
                        opacity: 1
                        height: rateControlNotSupportedText.height + 26
                    }
                    PropertyChanges {
                        target: rateControlSelector
                        enabled: false
                    }
                },
                State {
                    name: "capturing"
                    PropertyChanges {
                        target: rateControlNotSupported
                        visible: false
                        opacity: 0
                        height: 0
                    }
                    PropertyChanges {
                        target: rateControlSelector
                        enabled: false
                    }
                },
                State {
                    name: "supported"
                    PropertyChanges {
                        target: rateControlNotSupported
                        visible: false
                        opacity: 0
                        height: 0
                    }
                    PropertyChanges {
                        target: rateControlSelector
                        enabled: true
                    }
                }
            ]

            transitions: Transition {
                from: "supported"
                to: "notsupported"
                reversible: true
                SequentialAnimation {
                    PropertyAction {
                        target: rateControlNotSupported
                        property: "visible"
                    }
                    NumberAnimation {
                        target: rateControlNotSupported
                        properties: "height, opacity"
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                }
            }
        }
    }
}
