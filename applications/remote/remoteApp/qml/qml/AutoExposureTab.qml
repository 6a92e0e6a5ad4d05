import QtQuick 2.4
import QtQuick.Controls 1.4
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The automatic exposure page of an exposure tab view, tab 0 automatic and tab 1 manual exposure. Choosing a tab sends its mode to the camera; a report
// selects the tab of the reported mode under updateUIOnly, so that the switch sends nothing. The
// slider only shows the shutter time the camera reports.
Item {
    id: root

    // The tab view the page sits in.
    required property Item tabView
    property bool debug: false
    property var exposureCameraValueMap
    property int _autoexposure: exposureCameraValueMap ? exposureCameraValueMap.autoexposure : 0
    property int _exposure: exposureCameraValueMap ? exposureCameraValueMap.exposure : -1
    property int _exposureShift: exposureCameraValueMap ? exposureCameraValueMap.exposureShift : 0
    property int _sensor1: exposureCameraValueMap ? exposureCameraValueMap.autoexposureCamera1 : -1
    property int _sensor2: exposureCameraValueMap ? exposureCameraValueMap.autoexposureCamera2 : -1
    property bool updateUIOnly: false

    function setAutoExposure(forceManual) {
        if (updateUIOnly)
            return
        if (gCameraManager.connectionStatus !== CameraManager.Connected)
            return false
        // Without a report there is no manual exposure to set.
        if (forceManual === true && !exposureCameraValueMap)
            return false
        var exposure = forceManual === true ? exposureCameraValueMap.correctedExposure : -1
        if (debug)
            console.log("AutoExposureTab: Autoexposure settings about to UPDATE exposure: " + exposure + " shift "
                        + _exposureShift + " auto " + _autoexposure + " sensor1 " + _sensor1 + " sensor2 " + _sensor2)
        return gCameraManager.setExposureSettings(exposure, _exposureShift, _autoexposure, _sensor1, _sensor2) === true
    }

    width: parent ? parent.width : 0
    implicitHeight: childrenRect.height

    Connections {
        target: gCameraManager.activeCaptureDevice
        ignoreUnknownSignals: true
        function onExposureChanged(exposure) {
            if (exposure.autoexposure === 2) {
                if (root.debug)
                    console.log("AutoExposureTab: Oneshot callback, not intrested just make sure we don't change autoexposure flag ")
                exposure.autoexposure = root.exposureCameraValueMap ? root.exposureCameraValueMap.autoexposure : 0
            }
            if (root.debug)
                console.log("AutoExposureTab activeDevice exposure changed " + exposure.exposure + " corrected "
                            + exposure.correctedExposure + " shift " + exposure.exposureShift + " auto "
                            + exposure.autoexposure + " sensor 1 " + exposure.autoexposureCamera1 + " sensor 2 "
                            + exposure.autoexposureCamera2)
            root.updateUIOnly = true
            root.exposureCameraValueMap = exposure
            autoExposureSlider.setValue(exposure.correctedExposure)
            // The tab handler clears updateUIOnly after an index change.
            if (exposure.autoexposure === 0 && root.tabView.currentIndex === 0)
                root.tabView.currentIndex = 1
            else if (exposure.autoexposure === 1 && root.tabView.currentIndex === 1)
                root.tabView.currentIndex = 0
            else
                root.updateUIOnly = false
        }
    }

    Connections {
        target: root.tabView
        function onCurrentIndexChanged() {
            if (root.debug)
                console.log("should the tab change: " + root.tabView.currentIndex + " we are updating just values: "
                            + root.updateUIOnly)
            if (root.tabView.currentIndex === 1) {
                root._autoexposure = 0
                root.setAutoExposure(true)
            } else if (root.tabView.currentIndex === 0) {
                root._autoexposure = 1
                root.setAutoExposure()
            }
            root.updateUIOnly = false
        }
    }

    Column {
        id: upColumn
        width: parent.width
        anchors.top: parent.top

        ExposureSlider {
            id: autoExposureSlider
            objectName: "autoExposureSlider"
            enabled: false
            width: parent.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
