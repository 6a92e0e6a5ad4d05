import QtQuick 2.5
import QtQuick.Controls 1.4
import IxaTesting 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The exposure controls over the real camera manager and the loopback camera, under the names the
// main window gives them: gCameraManager and currentCameraFeatures (the active camera's feature
// description, which a test may replace); the two exposure groups in a column below a camera
// control group, as the side panel stacks them, and the automatic exposure page in a tab view
// named tabView (0 automatic, 1 manual). The helpers play the camera and wait for its answers.
Rectangle {
    id: host
    width: 760
    height: 700
    color: Style.color.background

    property int cameraProtocol: 20
    property alias rig: rig
    property alias exposureGroup: exposureGroup
    property alias exposureSettingsGroup: exposureSettingsGroup
    // The page inside its tab, made with the tab view.
    property var autoExposureTab: null
    property alias tabView: tabView
    property alias column: column
    // Set by a test in place of the camera's own description; undefined for the camera's.
    property var featuresOverride: undefined

    readonly property var gCameraManager: rig.cameraManager
    readonly property var currentCameraFeatures: {
        if (featuresOverride !== undefined)
            return featuresOverride
        var device = gCameraManager ? gCameraManager.activeCaptureDevice : null
        if (!device)
            return null
        var features = device.features.features
        return features ? features : null
    }
    property int _clients: 10

    BackendRig {
        id: rig
        cameraProtocol: host.cameraProtocol
    }

    Column {
        id: column
        x: 10
        y: 10
        width: 330

        SorvantaGroupHeader {
            id: cameraControlGroup
            label: "CAMERA CONTROL"
        }
        ExposureGroup {
            id: exposureGroup
            width: column.width
        }
        ExposureSettingsGroup {
            id: exposureSettingsGroup
            width: column.width
            isBracketing: exposureGroup.isBracketing
        }
    }

    SorvantaTabView {
        id: tabView
        x: 380
        y: 10
        width: 360
        height: 200
        Tab {
            title: "AUTO"
            AutoExposureTab {
                tabView: host.tabView
                Component.onCompleted: host.autoExposureTab = this
            }
        }
        Tab {
            title: "MANUAL"
        }
    }

    function device() {
        return gCameraManager.activeCaptureDevice
    }

    // Connected once, broadcasting from then on.
    function ready() {
        if (gCameraManager.connectionStatus !== CameraManager.Connected && !rig.connectCamera())
            return false
        rig.sendPowerState(true)
        return true
    }

    // Camera to program: what the camera sent before has been taken in once its count of other
    // clients, sent after it over the same connection, has arrived.
    function flushCamera(testCase) {
        ++_clients
        rig.sendClients(_clients)
        testCase.tryCompare(device(), "connectedClients", _clients - 1)
    }

    // Program to camera: everything sent before a state request has arrived once that has.
    function flushRequests(testCase) {
        var before = rig.cameraRequests(1014)
        gCameraManager.updateState()
        testCase.tryVerify(function() { return rig.cameraRequests(1014) > before }, 5000, "the state request arrives")
    }

    // One exposure answer of the camera, taken in (a report equal to the last one changes nothing).
    function report(testCase, time, shift, mode, sensor1, sensor2) {
        rig.sendExposure(time, shift, mode, sensor1, sensor2)
        flushCamera(testCase)
    }

    // A report that differs from every one the tests send, so that the next is taken as new.
    function resetReport(testCase) {
        report(testCase, 33333, -6, 0, -1, -1)
        report(testCase, 25000, -5, 0, -1, -1)
    }

    // The exposure settings writes the camera received, and the last one's five values.
    function writes() {
        return rig.cameraRequests(1039)
    }
    function awaitWrites(testCase, count) {
        testCase.tryVerify(function() { return writes() >= count }, 5000, "the write reaches the camera")
        testCase.compare(writes(), count)
    }
    function lastWrite() {
        return rig.cameraRequestPayload(1039)
    }

    // Presses and releases a slider of the kit at a position of its list.
    function clickPosition(testCase, labeled, position) {
        var slider = labeled.sliderComponent
        var x = 6 + position / slider.max * slider.width
        testCase.mouseMove(slider, x, slider.height / 2)
        testCase.mouseClick(slider, x, slider.height / 2)
    }

    // A header's status word or a button's caption still sliding to its new text, below item.
    function _sliding(item) {
        if (item.__sliding === true || item.__transitionRunning === true)
            return true
        for (var i = 0; i < item.children.length; ++i)
            if (_sliding(item.children[i]))
                return true
        return false
    }

    // Saves the column, or an item of it, once every text has arrived.
    function screenshot(testCase, name, item) {
        testCase.tryVerify(function() { return !_sliding(column) }, 3000, "the texts settle")
        Screenshots.save(item === undefined ? column : item, name)
    }

    function openGroup(testCase, group) {
        testCase.tryCompare(group, "enabled", true)
        if (group.isOpen)
            return
        testCase.mouseMove(group, group.width / 2, 15)
        testCase.mouseClick(group, group.width / 2, 15)
        testCase.tryCompare(group, "isOpen", true)
        // The content fades in last: the groups below stand still from then on.
        testCase.tryCompare(group.children[1], "opacity", 1)
    }
}
