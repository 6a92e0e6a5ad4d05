import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's ILLUMINANT SETTINGS group: the camera's white-balance illuminant, usable while
// the connected camera broadcasts and fixed while it captures. The operator's choice goes to the
// camera, and the camera's reports move the slider without being sent back. It reads
// currentCameraFeatures from its host's scope.
SorvantaGroupHeader {
    id: root

    property alias illuminanceSlider: illuminanceSlider
    property alias illuminanceValue: illuminanceSlider.value
    property alias sliderTextObjectName: illuminanceSlider.sliderTextObjectName
    property bool debug: false
    readonly property bool sliderEnabled: enabled && !!gCameraManager && !!gCameraManager.activeCaptureDevice
                                          && !gCameraManager.activeCaptureDevice.capturing

    label: qsTr("ILLUMINANT SETTINGS")
    enabled: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected
             && !!gCameraManager.activeCaptureDevice && gCameraManager.activeCaptureDevice.broadcasting
    statusText: qsTr("%1 K").arg(__shownKelvin(illuminanceSlider.valueText))
    // The header's own mode constants, the same as every group's, so that the group does not
    // depend on the camera control group standing beside it.
    mode: enabled ? activeMode : normalMode
    height: childrenRect.height

    onEnabledChanged: {
        if (!enabled)
            root.isOpen = false
    }

    // The slider's read-out, unless the camera's kelvin is none of the table's entries (the
    // preview's override applied to the camera can be any): then the camera's own kelvin, which the
    // slider can only come near.
    function __shownKelvin(sliderText) {
        var camera = gCameraManager ? gCameraManager.activeCaptureDevice : null
        var values = illuminanceSlider.valueArray
        if (!camera || values.length === 0 || values.indexOf(camera.illuminance) >= 0)
            return sliderText
        return String(camera.illuminance)
    }

    // The table's entry nearest to a reported kelvin (the first of two as near); the kelvin itself
    // without a table.
    function __nearestEntry(kelvin) {
        var values = illuminanceSlider.valueArray
        var nearest = values.length > 0 ? values[0] : kelvin
        for (var i = 1; i < values.length; ++i) {
            if (Math.abs(values[i] - kelvin) < Math.abs(nearest - kelvin))
                nearest = values[i]
        }
        return nearest
    }

    Column {
        id: content
        width: parent.width

        // A report only moves the slider, to the entry nearest to the kelvin: setValue does not
        // count as the user's change, so nothing goes back to the camera.
        Connections {
            target: gCameraManager ? gCameraManager.activeCaptureDevice : null
            ignoreUnknownSignals: true
            function onIlluminanceChanged(illuminance) {
                if (root.debug)
                    console.log("Illuminance changed: " + illuminance)
                illuminanceSlider.setValue(root.__nearestEntry(illuminance))
            }
        }

        IlluminanceSlider {
            id: illuminanceSlider
            objectName: "illuminanceSlider"
            width: parent.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: root.sliderEnabled
            onValueModifiedByUser: {
                if (gCameraManager.connectionStatus !== CameraManager.Connected)
                    return
                if (root.debug)
                    console.log("illuminance modified by user" + value)
                gCameraManager.setColorTemperature(value)
            }
        }
    }
}
