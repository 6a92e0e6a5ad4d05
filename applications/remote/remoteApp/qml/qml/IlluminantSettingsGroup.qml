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
    statusText: qsTr("%1 K").arg(illuminanceSlider.valueText)
    // The header's own mode constants, the same as every group's, so that the group does not
    // depend on the camera control group standing beside it.
    mode: enabled ? activeMode : normalMode
    height: childrenRect.height

    onEnabledChanged: {
        if (!enabled)
            root.isOpen = false
    }

    Column {
        id: content
        width: parent.width

        // A report only moves the slider: setValue does not count as the user's change, so
        // nothing goes back to the camera.
        Connections {
            target: gCameraManager ? gCameraManager.activeCaptureDevice : null
            ignoreUnknownSignals: true
            function onIlluminanceChanged(illuminance) {
                if (root.debug)
                    console.log("Illuminance changed: " + illuminance)
                illuminanceSlider.setValue(illuminance)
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
