import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's time-lapse settings: interval and total duration, published for the camera
// control group to start a time-lapse with. The sliders follow what the camera reports and are
// locked while its time-lapse runs, so that the settings shown are the ones it runs with.
SorvantaGroupHeader {
    id: root

    readonly property bool timelapseActive: enabled && _device !== null && _device.capturing
                                            && _device.timelapseRunning
    readonly property int duration: durationSlider.value
    readonly property real interval: intervalSlider.value
    readonly property string intervalWithUnit: intervalSlider.valueWithUnitText
    readonly property var _device: gCameraManager && gCameraManager.activeCaptureDevice
                                   ? gCameraManager.activeCaptureDevice : null

    label: qsTr("TIME-LAPSE SETTINGS")
    enabled: _device !== null && gCameraManager.connectionStatus === CameraManager.Connected && _device.broadcasting
    statusText: enabled ? qsTr("%1, %2").arg(intervalSlider.valueWithUnitText)
                                        .arg(durationSlider.value === 0 ? qsTr("Infinite")
                                                                        : durationSlider.valueWithUnitText)
                        : " "
    mode: enabled ? root.activeMode : root.normalMode

    onEnabledChanged: {
        if (!enabled)
            isOpen = false
        else if (_device && _device.timelapseRunning)
            isOpen = true
    }
    onGroupIsVisibleChanged: {
        if (!groupIsVisible)
            isOpen = false
    }

    Column {
        width: parent.width

        Connections {
            target: root._device
            ignoreUnknownSignals: true
            function onTimelapseCaptureTimeChanged() { durationSlider.setValue(root._device.timelapseCaptureTime) }
            function onTimelapseIntervalChanged() { intervalSlider.setValue(root._device.timelapseInterval) }
        }

        TimelapseIntervalSlider {
            id: intervalSlider
            objectName: "timelapseIntervalSlider"
            width: parent.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: !root.timelapseActive
        }

        Item {
            width: parent.width
            height: Style.margin.buttonVerticalSpacing
        }

        TimelapseDurationSlider {
            id: durationSlider
            objectName: "timelapseDurationSlider"
            width: parent.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: !root.timelapseActive
            minimumInterval: intervalSlider.value
        }

        Item {
            width: parent.width
            height: Style.margin.buttonVerticalSpacing
        }
    }
}
