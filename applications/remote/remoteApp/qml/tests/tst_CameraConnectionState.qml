import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0

// The camera state machine: each combination of the manager's status and the camera's broadcasting
// and capturing gives one state with exactly one true flag and its console line; on the real manager
// and the loopback camera a connection goes through standby, broadcasting and capturing, and a
// disconnect while capturing lands in "notconnected" without passing another state.
Item {
    id: top
    width: 440
    height: 80

    FakeCameraManager {
        id: fake
    }
    FakeCaptureDevice {
        id: fakeDevice
        displayName: "IXA PC01000042"
    }
    CameraManagerScope {
        id: fakeScope
        gCameraManager: fake
    }

    BackendRig {
        id: rig
    }
    CameraManagerScope {
        id: realScope
        y: 40
        gCameraManager: rig.cameraManager
    }

    // Every flag that became true, in order, on the real road.
    property var raised: []
    Connections {
        target: realScope.machine
        function onStandbyChanged() { if (realScope.machine.standby) top.raised.push("standby") }
        function onBroadcastingChanged() { if (realScope.machine.broadcasting) top.raised.push("broadcasting") }
        function onCapturingChanged() { if (realScope.machine.capturing) top.raised.push("capturing") }
        function onConnectingChanged() { if (realScope.machine.connecting) top.raised.push("connecting") }
        function onNotconnectedChanged() { if (realScope.machine.notconnected) top.raised.push("notconnected") }
    }

    TestCase {
        name: "CameraConnectionState"
        when: windowShown

        readonly property var flagNames: ["notconnected", "connecting", "standby", "broadcasting", "capturing"]

        function trueFlags(machine) {
            return flagNames.filter(function(flag) { return machine[flag] })
        }

        function test_states_data() {
            var none = "no camera"
            return [
                { tag: "Offline", status: CameraManager.Offline, device: true, b: true, c: true, state: "", flag: "notconnected" },
                { tag: "Scanning", status: CameraManager.Scanning, device: true, b: true, c: false, state: "", flag: "notconnected" },
                { tag: "Busy", status: CameraManager.Busy, device: true, b: false, c: false, state: "", flag: "notconnected" },
                { tag: "Disconnected", status: CameraManager.Disconnected, device: true, b: true, c: true, state: "notconnected", flag: "notconnected" },
                { tag: "Connecting", status: CameraManager.Connecting, device: true, b: false, c: false, state: "connecting", flag: "connecting" },
                { tag: "Connected, " + none, status: CameraManager.Connected, device: false, b: false, c: false, state: "", flag: "notconnected" },
                { tag: "Connected, standby", status: CameraManager.Connected, device: true, b: false, c: false, state: "standby", flag: "standby" },
                { tag: "Connected, capturing without broadcasting", status: CameraManager.Connected, device: true, b: false, c: true, state: "standby", flag: "standby" },
                { tag: "Connected, broadcasting", status: CameraManager.Connected, device: true, b: true, c: false, state: "broadcasting", flag: "broadcasting" },
                { tag: "Connected, capturing", status: CameraManager.Connected, device: true, b: true, c: true, state: "capturing", flag: "capturing" },
            ]
        }
        function test_states(data) {
            // From the base state, so that each row enters its state.
            fake.connectionStatus = CameraManager.Scanning
            fake.activeCaptureDevice = null
            compare(fakeScope.machine.state, "")
            fakeDevice.broadcasting = data.b
            fakeDevice.capturing = data.c
            fake.activeCaptureDevice = data.device ? fakeDevice : null
            clearConsoleMessages()
            fake.connectionStatus = data.status
            compare(fakeScope.machine.state, data.state)
            compare(trueFlags(fakeScope.machine), [data.flag])
            if (data.state !== "")
                compare(consoleMessageCount("CameraConnectionState new state: " + data.state), 1)
            verify(consoleMessages().every(function(line) {
                return line.indexOf("Invalid state") < 0 && line.indexOf("TypeError") < 0
            }), consoleMessages().join("\n"))
        }

        function test_a_camera_dropped_while_connected_leaves_the_state() {
            fakeDevice.broadcasting = true
            fakeDevice.capturing = false
            fake.activeCaptureDevice = fakeDevice
            fake.connectionStatus = CameraManager.Connected
            compare(fakeScope.machine.state, "broadcasting")
            clearConsoleMessages()
            fake.activeCaptureDevice = null
            compare(fakeScope.machine.state, "")
            compare(trueFlags(fakeScope.machine), ["notconnected"])
            compare(consoleMessages().filter(function(line) { return line.indexOf("TypeError") >= 0 }), [])
        }

        function test_base_state_line_ends_after_the_colon() {
            fake.activeCaptureDevice = fakeDevice
            fake.connectionStatus = CameraManager.Connecting
            clearConsoleMessages()
            fake.connectionStatus = CameraManager.Scanning
            compare(fakeScope.machine.state, "")
            compare(consoleMessageCount("CameraConnectionState new state: "), 1)
        }

        function test_without_debug_the_check_still_runs() {
            fake.connectionStatus = CameraManager.Scanning
            fakeScope.machine.debug = false
            clearConsoleMessages()
            fake.connectionStatus = CameraManager.Connecting
            compare(fakeScope.machine.state, "connecting")
            // A flag forced on beside the state's own makes the next change inconsistent.
            fakeScope.machine.standby = true
            fake.connectionStatus = CameraManager.Disconnected
            fakeScope.machine.debug = true
            compare(consoleMessageCount("CameraConnectionState new state: notconnected"), 0)
            compare(consoleMessageCount("Invalid state in main state machine: notconnected"), 1)
            fakeScope.machine.standby = false
        }

        function test_real_road() {
            compare(rig.error, "")
            top.raised = []
            verify(rig.connectCamera(), "the camera connects")
            tryCompare(realScope.machine, "state", "standby")
            rig.sendPowerState(true)
            tryCompare(realScope.machine, "state", "broadcasting")
            compare(trueFlags(realScope.machine), ["broadcasting"])
            rig.sendCaptureState(1)
            tryCompare(realScope.machine, "state", "capturing")
            compare(trueFlags(realScope.machine), ["capturing"])
            top.raised = []
            rig.cameraManager.disconnect()
            tryCompare(realScope.machine, "state", "notconnected")
            compare(top.raised, ["notconnected"])
            compare(trueFlags(realScope.machine), ["notconnected"])
        }
    }
}
