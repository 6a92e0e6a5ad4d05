import QtQuick 2.5
import IxaTesting 1.0

// The program's main window over the rig's back end: the document publishes the rig's objects under
// the program's context names, and the window made from "qrc:/qml/main.qml" in it reads them there.
// gFrameSourceControl may be swapped for a stand-in. Reopening makes a new window that reads the
// settings store afresh, as a new run does.
Item {
    id: host

    property alias rig: rig
    // Set at creation: a calibration package for the camera is on the computer.
    property bool calibrationPackage: false
    property int cameraProtocol: 20
    property var window: null

    // The camera manager and the calibration downloader delete themselves when the program quits,
    // while the window still stands: a test ends the run by clearing these two.
    property var gCameraManager: rig.cameraManager
    readonly property var gFirmwareUpdater: rig.firmwareUpdater
    readonly property var gCalibrationUpdater: rig.calibrationUpdater
    property var gCalibrationDownloader: rig.calibrationDownloader
    property var gFrameSourceControl: rig.frameSourceControl

    BackendRig {
        id: rig
        calibrationPackage: host.calibrationPackage
        cameraProtocol: host.cameraProtocol
    }

    // Properties of the window set at its creation may be given, as a test's shorter waits.
    function open(properties) {
        var component = Qt.createComponent("qrc:/qml/main.qml")
        if (component.status !== Component.Ready) {
            console.error(component.errorString())
            return null
        }
        window = component.createObject(host, properties === undefined ? {} : properties)
        return window
    }

    function closeWindow() {
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
    }
}
