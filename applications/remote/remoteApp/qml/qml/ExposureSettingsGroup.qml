import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's EXPOSURE ASSISTANCE SETTINGS group: the compensation and the sensors the
// camera meters. A change goes out with the exposure time and mode the camera last reported, so
// that its other settings stay; a report moves the controls under updateUIOnly and sends nothing.
// It reads currentCameraFeatures from its host's scope.
SorvantaGroupHeader {
    id: root

    readonly property bool autoExposureSupported: typeof currentCameraFeatures !== "undefined"
                                                  && !!currentCameraFeatures
                                                  && currentCameraFeatures.autoExposure === true
    property bool isBracketing: false
    property var exposureCameraValueMap
    property int _sensor1: exposureCameraValueMap ? exposureCameraValueMap.autoexposureCamera1
                                                  : determineDefaultSensorValue()
    property int _sensor2: exposureCameraValueMap ? exposureCameraValueMap.autoexposureCamera2
                                                  : determineDefaultSensorValue()
    property bool updateUIOnly: false
    property bool debug: false
    property bool _calculating: false
    property alias sliderTextObjectName: compensationSlider.sliderTextObjectName

    function determineDefaultSensorValue() {
        var device = gCameraManager ? gCameraManager.activeCaptureDevice : null
        if (!device)
            return -1
        return device.rateControl === CaptureDevice.MiddleCameras ? -2 : -1
    }

    // The one place that talks to the camera; nothing while a report is being shown.
    function setAutoExposure() {
        if (updateUIOnly)
            return
        if (gCameraManager.connectionStatus !== CameraManager.Connected)
            return false
        var map = exposureCameraValueMap
        if (!map)
            return false
        var parts = " shift " + map.exposureShift + " auto " + map.autoexposure + " sensor1 " + _sensor1
                + " sensor2 " + _sensor2
        if (map.autoexposure === 0) {
            if (debug)
                console.log("ExposureSettingsGroup about to UPDATE manual exposure: " + map.correctedExposure + parts)
            return gCameraManager.setExposureSettings(map.realExposure, map.exposureShift, map.autoexposure, _sensor1,
                                                      _sensor2) === true
        }
        if (map.autoexposure === 1) {
            if (debug)
                console.log("ExposureSettingsGroup about to UPDATE auto exposure: " + -1 + parts)
            return gCameraManager.setExposureSettings(-1, map.exposureShift, map.autoexposure, _sensor1,
                                                      _sensor2) === true
        }
        return false
    }

    label: qsTr("EXPOSURE ASSISTANCE SETTINGS")
    enabled: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected
             && !!gCameraManager.activeCaptureDevice && gCameraManager.activeCaptureDevice.broadcasting
    groupIsVisible: autoExposureSupported
    statusText: enabled ? qsTr("%1, %2EV").arg(cameraSelector.currentIndex === 0 ? "ALL" : "FRONT")
                                          .arg(compensationSlider.valueText)
                        : " "
    // The header's own mode constants, the same as every group's, so that the group does not
    // depend on the camera control group standing beside it.
    mode: enabled ? activeMode : normalMode
    height: childrenRect.height

    onEnabledChanged: {
        if (!enabled)
            root.isOpen = false
    }

    Column {
        id: upColumn
        width: parent.width
        spacing: 20
        enabled: !root.isBracketing

        Connections {
            target: gCameraManager ? gCameraManager.activeCaptureDevice : null
            ignoreUnknownSignals: true
            function onExposureChanged(exposure) {
                if (exposure.autoexposure === 2) {
                    if (root.debug)
                        console.log("Exposure Settings: Oneshot callback, not intrested just make sure we don't change autoexposure flag")
                    exposure.autoexposure = root.exposureCameraValueMap ? root.exposureCameraValueMap.autoexposure : 0
                    root._calculating = true
                } else {
                    root._calculating = false
                }
                if (root.debug)
                    console.log("Exposure Settings exposure changed " + exposure.exposure + " corrected "
                                + exposure.correctedExposure + " shift " + exposure.exposureShift + " auto "
                                + exposure.autoexposure + " sensor 1 " + exposure.autoexposureCamera1 + " sensor 2 "
                                + exposure.autoexposureCamera2)
                root.exposureCameraValueMap = exposure
                root.updateUIOnly = true
                compensationSlider.setValue(exposure.exposureShift)
                var first = exposure.autoexposureCamera1
                var second = exposure.autoexposureCamera2
                var front = (first === 1 && second === 2) || (first === 2 && second === 1)
                // The selector's handler clears updateUIOnly after an index change.
                if (first < 0 && second < 0 && cameraSelector.currentIndex === 1)
                    cameraSelector.currentIndex = 0
                else if (front && cameraSelector.currentIndex === 0)
                    cameraSelector.currentIndex = 1
                else
                    root.updateUIOnly = false
            }
            function onRateControlChanged(rateControl) {
                console.log("Rate control changed " + root.determineDefaultSensorValue())
                if (rateControl === CaptureDevice.MiddleCameras) {
                    console.log("Middle cameras")
                    root._sensor1 = cameraSelector.currentIndex === 0 ? -2 : 1
                    root._sensor2 = cameraSelector.currentIndex === 0 ? -2 : 2
                } else if (rateControl === CaptureDevice.AllCameras) {
                    console.log("All cameras")
                    root._sensor1 = cameraSelector.currentIndex === 0 ? -1 : 1
                    root._sensor2 = cameraSelector.currentIndex === 0 ? -1 : 2
                }
                root.setAutoExposure()
            }
        }

        CompensationSlider {
            id: compensationSlider
            width: parent.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: !root._calculating
            onValueModifiedByUser: {
                if (root.debug)
                    console.log("compensation modified by user")
                if (root.exposureCameraValueMap)
                    root.exposureCameraValueMap.exposureShift = value
                root.setAutoExposure()
            }
        }

        SorvantaText {
            text: qsTr("Sensors")
            font.pixelSize: 14
            color: Style.color.foregroundT
            x: compensationSlider.x
        }

        SorvantaTabView {
            id: cameraSelector
            objectName: "cameraSelector"
            width: 200
            anchors.horizontalCenter: parent.horizontalCenter
            backgroundColor: Style.color.dialogForegroundDark
            textColor: Style.color.dialogForegroundBright

            Tab {
                title: qsTr("ALL")
            }
            Tab {
                title: qsTr("FRONT")
            }

            onCurrentIndexChanged: {
                if (currentIndex === 0) {
                    root._sensor1 = root.determineDefaultSensorValue()
                    root._sensor2 = root.determineDefaultSensorValue()
                } else if (currentIndex === 1) {
                    root._sensor1 = 1
                    root._sensor2 = 2
                }
                root.setAutoExposure()
                root.updateUIOnly = false
            }
        }
    }
}
