import QtQuick 2.4
import QtQuick.Controls 1.4
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The exposure group's page: the shutter-speed slider and the one-shot automatic exposure. It keeps
// the camera's last exposure report, so that a change the user makes goes out with the compensation
// and the metered sensors the camera has; each report moves the slider, which sends nothing.
Item {
    id: root

    property alias exposureValue: manualExposureSlider.value
    property alias exposureSlider: manualExposureSlider
    property var exposureCameraValueMap
    readonly property bool autoExposureSupported: typeof currentCameraFeatures !== "undefined"
                                                  && !!currentCameraFeatures
                                                  && currentCameraFeatures.autoExposure === true
    property bool _calculating: false
    property bool debug: false
    property alias sliderTextObjectName: manualExposureSlider.sliderTextObjectName

    // The denominator of the shutter time in effect, for the group's header. A report without a
    // real exposure (an older camera's own echo of a write) counts as running at the corrected one.
    function getExposureValue() {
        if (exposureCameraValueMap) {
            var real = exposureCameraValueMap.realExposure
            return real > 0 ? real : exposureCameraValueMap.correctedExposure
        }
        return manualExposureSlider.realExposure !== "" ? manualExposureSlider.realExposure
                                                        : manualExposureSlider.value
    }

    function _canSend() {
        return !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected && !!exposureCameraValueMap
    }

    width: parent ? parent.width : 0
    height: childrenRect.height

    Connections {
        target: gCameraManager ? gCameraManager.activeCaptureDevice : null
        ignoreUnknownSignals: true
        function onExposureChanged(exposure) {
            if (exposure.autoexposure === 2) {
                var previous = root.exposureCameraValueMap ? root.exposureCameraValueMap.autoexposure : 0
                if (root.debug)
                    console.log("ManualExposureTab: Oneshot callback, not intrested just make sure we don't change autoexposure flag old flag was: "
                                + previous)
                exposure.autoexposure = previous
                root._calculating = true
            } else {
                root._calculating = false
            }
            if (root.debug)
                console.log("ManualExposureTab activeDevice exposure changed " + exposure.exposure + " corrected "
                            + exposure.correctedExposure + " real exp " + exposure.realExposure + " shift "
                            + exposure.exposureShift + " auto " + exposure.autoexposure + " sensor 1 "
                            + exposure.autoexposureCamera1 + " sensor 2 " + exposure.autoexposureCamera2)
            root.exposureCameraValueMap = exposure
            manualExposureSlider.setValue(exposure.correctedExposure)
            var real = exposure.realExposure
            manualExposureSlider.realExposure = real === exposure.correctedExposure || !(real > 0) ? "" : real
        }
    }

    Column {
        id: column
        width: root.width
        spacing: 20

        ExposureSlider {
            id: manualExposureSlider
            width: column.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: column.enabled
            sliderTextObjectName: "manualExposureSliderValue"
            onValueModifiedByUser: {
                if (!root._canSend())
                    return
                if (root.debug)
                    console.log("ManualExposureTab: settings about to UPDATE exposure value from slider: " + value)
                var map = root.exposureCameraValueMap
                gCameraManager.setExposureSettings(value, map.exposureShift, 0, map.autoexposureCamera1,
                                                   map.autoexposureCamera2)
            }
        }

        SorvantaButton {
            id: assistButton
            objectName: "assistButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root._calculating ? qsTr("CALCULATING...") : qsTr("ASSIST")
            visible: root.autoExposureSupported
            enabled: !root._calculating
            onClicked: {
                if (!root._canSend())
                    return
                if (root.debug)
                    console.log("ManualExposureTab: about to trigger OneShot exposure value")
                var map = root.exposureCameraValueMap
                gCameraManager.setExposureSettings(-1, map.exposureShift, 2, map.autoexposureCamera1,
                                                   map.autoexposureCamera2)
            }
        }
    }
}
