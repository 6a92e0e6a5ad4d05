import QtQuick 2.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The TEMPERATURE group of the side panel: the connected camera's shell and processor temperatures
// as two gauges with their own limits, the indicator at warning or error, the group opened with a
// standby notice on a critical reading, and a notice when the firmware reports no shell reading.
// The two gauges always switch unit together. It only shows; nothing goes to the camera.
SorvantaGroupHeader {
    id: temperatureGroup

    readonly property var _device: gCameraManager ? gCameraManager.activeCaptureDevice : null

    // Without a camera, or at exactly 0 (what a report without that entry leaves), no reading.
    function _reading(value) {
        return value === 0 ? CaptureDevice.InvalidTemperature : value
    }

    label: qsTr("TEMPERATURE")
    hasIndicator: enabled
    enabled: !!_device && _device.status === CaptureDevice.Connected
    indicatorMode: temperatureBarSurface.temperatureState === temperatureBarSurface.temperatureStateCritical
                   || temperatureBarProcessor.temperatureState === temperatureBarProcessor.temperatureStateCritical
                   ? indicatorError
                   : (temperatureBarSurface.temperatureState === temperatureBarSurface.temperatureStateHigh
                      || temperatureBarProcessor.temperatureState === temperatureBarProcessor.temperatureStateHigh
                      ? indicatorWarning : indicatorOk)

    onEnabledChanged: {
        if (!enabled)
            isOpen = false
        else
            statusText = " "
    }
    // Opens on a critical reading; nothing closes it again while connected.
    onIndicatorModeChanged: {
        if (indicatorMode === indicatorError && enabled)
            isOpen = true
    }

    Item {
        width: 1
        height: 8
    }

    Row {
        spacing: 66
        anchors.horizontalCenter: parent.horizontalCenter

        SorvantaTemperatureBar {
            id: temperatureBarSurface
            objectName: "temperatureBarSurface"
            label: qsTr("Shell")
            temperatureHigh: 41
            temperatureCritical: 43
            temperatureMax: 45
            temperatureTextObjectName: "shelltemp"
            temperature: temperatureGroup._reading(temperatureGroup._device ? temperatureGroup._device.temperatureSurface : 0)
            // The other gauge takes this one's unit before both switch away from it.
            onSwitchFahrenheitMode: temperatureBarProcessor.triggerFahrenheitModeSwitch(fahrenheitMode)
        }

        SorvantaTemperatureBar {
            id: temperatureBarProcessor
            objectName: "temperatureBarProcessor"
            label: qsTr("Processor")
            temperatureTextObjectName: "processortemp"
            temperature: temperatureGroup._reading(temperatureGroup._device ? temperatureGroup._device.temperatureProcessor : 0)
            onSwitchFahrenheitMode: temperatureBarSurface.triggerFahrenheitModeSwitch(fahrenheitMode)
        }
    }

    Item {
        width: 1
        height: 20
        visible: temperatureTextItem.visible
    }

    GroupNoticeText {
        id: temperatureTextItem
        objectName: "temperatureTextItem"
        text: qsTr("Preparing switching to standby mode to protect the camera. If the camera reaches critical temperature it will be automatically switched off.")
        shown: temperatureGroup.indicatorMode === temperatureGroup.indicatorError
    }

    Item {
        width: 1
        height: 20
        visible: temperatureTextItem2.visible
    }

    GroupNoticeText {
        id: temperatureTextItem2
        objectName: "temperatureTextItem2"
        text: qsTr("Shell temperature not supported by current camera firmware. Please update firmware from Preferences.")
        shown: temperatureBarSurface.temperature === CaptureDevice.InvalidTemperature
    }
}
