import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0

// The status bar's connection line: which message wins when several hold, the found-camera count,
// the scanning dots, the ten-second life of a lost, refused, closed or failed connection and the live
// count of other clients; then on the real manager and the loopback camera a refused connection, a
// connection with its animated sign, "Connected to" and the other clients, and the reasons of joins
// that were refused or failed.
Item {
    id: top
    width: 900
    height: 80

    FakeCameraManager {
        id: fake
    }
    FakeCaptureDevice {
        id: fakeDevice
        displayName: "IXA PC01000042"
    }
    FakeCaptureDevice {
        id: seen1
        status: CaptureDevice.Available
    }
    FakeCaptureDevice {
        id: seen2
        status: CaptureDevice.Available
    }
    FakeCaptureDevice {
        id: gone
        status: CaptureDevice.NotInReach
    }
    CameraManagerScope {
        id: fakeScope
        gCameraManager: fake
    }

    Component {
        id: lateScope
        CameraManagerScope {}
    }

    BackendRig {
        id: rig
    }
    CameraManagerScope {
        id: realScope
        y: 40
        width: 880
        gCameraManager: rig.cameraManager
    }

    // When the flags were last cleared, and the dots' texts with their times.
    property double resetAt: 0
    property var dots: []
    Connections {
        target: fakeScope.connectionStatus
        function onConnectionBusyChanged() {
            if (!fakeScope.connectionStatus.connectionBusy)
                top.resetAt = Date.now()
        }
    }
    Connections {
        id: dotWatch
        target: null
        ignoreUnknownSignals: true
        function onTextChanged() { top.dots.push({ text: dotWatch.target.text, at: Date.now() }) }
    }

    TestCase {
        name: "StatusBarConnectionStatus"
        when: windowShown

        property var line: fakeScope.connectionStatus

        function shownText(status) {
            var label = status._activeLabel
            if (!label)
                return undefined
            var text = findChild(label, "statusText")
            return text ? text.text : undefined
        }
        function shownIcon(status) {
            var label = status._activeLabel
            return label ? String(label.source) : undefined
        }
        function state(status) { return findChild(status, "displayState").state }

        function init() {
            line.connectionNotificationResetInterval = 10000
            realScope.connectionStatus.connectionNotificationResetInterval = 10000
            line.reset()
            fake.connectionStatus = CameraManager.Scanning
            fake.wifiPowerStatus = true
            fake.captureDevices = []
            fake.activeCaptureDevice = null
            fakeDevice.status = CaptureDevice.NewDevice
            fake.activeClientConnectionsChanged(0)
        }

        function test_precedence_data() {
            var warning = "qrc:/images/icon-notification-warning-16.png"
            var success = "qrc:/images/icon-notification-success-16.png"
            var camera = "IXA PC01000042"
            var refusal = "Network IXA_PC0100<U+0001>0044 is not joined: its name holds a character that a Wi-Fi "
                          + "profile cannot carry"
            return [
                { tag: "offline over the flags and Wi-Fi", status: CameraManager.Offline, wifi: false, lost: true,
                  state: "offline", text: "Offline", icon: warning },
                { tag: "user disconnect over lost and Wi-Fi", status: CameraManager.Disconnected, wifi: false,
                  disconnected: true, lost: true, state: "disconnected", text: "Disconnected from " + camera, icon: "" },
                { tag: "lost over busy", status: CameraManager.Disconnected, wifi: false, lost: true, busy: true,
                  state: "connectionLost", text: "Connection to " + camera + " lost", icon: warning },
                { tag: "busy over a failed join", status: CameraManager.Disconnected, wifi: false, busy: true,
                  joinFailure: refusal, state: "connectionBusy", text: camera + " not available. In use already",
                  icon: warning },
                { tag: "failed join over Wi-Fi off and connected", status: CameraManager.Connected, wifi: false,
                  device: CaptureDevice.Connected, joinFailure: refusal, state: "joinFailed", text: refusal,
                  icon: warning },
                { tag: "busy over Wi-Fi off", status: CameraManager.Disconnected, wifi: false, busy: true,
                  state: "connectionBusy", text: camera + " not available. In use already", icon: warning },
                { tag: "Wi-Fi off over connected", status: CameraManager.Connected, wifi: false, device: CaptureDevice.Connected,
                  state: "wifioff", text: "Wi-Fi is disabled in network settings", icon: "" },
                { tag: "scanning with none found", status: CameraManager.Scanning, state: "scanning", text: "Scanning", icon: "" },
                { tag: "two found while scanning", status: CameraManager.Scanning, found: [seen1, seen2, gone],
                  state: "devicesFound", text: "2 cameras found", icon: "" },
                { tag: "one found", status: CameraManager.Disconnected, found: [seen1, gone],
                  state: "devicesFound", text: "1 camera found", icon: "" },
                { tag: "none found, not scanning", status: CameraManager.Disconnected, found: [gone],
                  state: "devicesFound", text: "0 camera found", icon: "" },
                { tag: "connecting", status: CameraManager.Connecting, device: CaptureDevice.Connecting,
                  state: "connecting", text: "Connecting to " + camera,
                  icon: "qrc:/images/icon-notification-attempting-sprite-16.png" },
                { tag: "connected", status: CameraManager.Connected, device: CaptureDevice.Connected,
                  state: "connected", text: "Connected to " + camera, icon: success },
                { tag: "connected with others", status: CameraManager.Connected, device: CaptureDevice.Connected,
                  clients: 2, state: "connected_to_multiple", text: "Connected to " + camera + " +2 more", icon: success },
            ]
        }
        function test_precedence(data) {
            // The camera is named while it is active, as the manager makes it.
            fake.activeCaptureDevice = fakeDevice
            fake.captureDevices = data.found || []
            fakeDevice.status = data.device !== undefined ? data.device : CaptureDevice.Available
            if (data.device === undefined)
                fake.activeCaptureDevice = null
            fake.activeClientConnectionsChanged(data.clients || 0)
            fake.wifiPowerStatus = data.wifi !== false
            // The status first: its own handler raises the lost flag on Disconnected.
            fake.connectionStatus = data.status
            line.connectionDisconnected = !!data.disconnected
            line.connectionLost = !!data.lost
            line.connectionBusy = !!data.busy
            line.joinFailure = data.joinFailure || ""
            compare(state(line), data.state)
            tryVerify(function() { return !line.__transitionRunning && shownText(line) === data.text }, 3000)
            compare(shownText(line), data.text)
            compare(shownIcon(line), data.icon)
        }

        function test_found_count_follows_the_cameras() {
            fake.connectionStatus = CameraManager.Disconnected
            fake.captureDevices = [seen1, gone]
            tryVerify(function() { return shownText(line) === "1 camera found" }, 3000)
            gone.status = CaptureDevice.NewDevice
            tryVerify(function() { return shownText(line) === "2 cameras found" }, 3000)
            gone.status = CaptureDevice.NotInReach
        }

        function test_busy_then_disconnected_stays_busy_for_the_reset_time() {
            line.connectionNotificationResetInterval = 1500
            fake.activeCaptureDevice = fakeDevice
            fake.activeCaptureDevice = null
            fake.connectionStatus = CameraManager.Busy
            var busyAt = Date.now()
            compare(line.connectionBusy, true)
            fake.connectionStatus = CameraManager.Disconnected
            compare(line.connectionLost, false)
            compare(state(line), "connectionBusy")
            tryCompare(line, "connectionBusy", false, 6000)
            verify(top.resetAt - busyAt >= 1450, "kept for " + (top.resetAt - busyAt) + " ms")
            compare(state(line), "devicesFound")
        }

        // The manager's reason goes up at once, a newer one replaces it, and after the reset time the line
        // shows the state underneath again; a new attempt clears it at once.
        function test_a_failed_join_says_why_for_the_reset_time() {
            line.connectionNotificationResetInterval = 1500
            fakeDevice.status = CaptureDevice.Connected
            fake.activeCaptureDevice = fakeDevice
            fake.connectionStatus = CameraManager.Connected
            tryVerify(function() { return !line.__transitionRunning && shownText(line) === "Connected to IXA PC01000042" },
                      3000)
            fake.joinFailed("Network IXA_PC01000045 is not joined: no wireless interface sees it")
            compare(state(line), "joinFailed")
            tryVerify(function() {
                return !line.__transitionRunning
                        && shownText(line) === "Network IXA_PC01000045 is not joined: no wireless interface sees it"
            }, 3000, String(shownText(line)))
            compare(shownIcon(line), "qrc:/images/icon-notification-warning-16.png")
            fake.joinFailed("Network IXA_PC01000046 is not joined: every attempt to connect failed")
            tryVerify(function() {
                return !line.__transitionRunning
                        && shownText(line) === "Network IXA_PC01000046 is not joined: every attempt to connect failed"
            }, 3000, String(shownText(line)))
            tryCompare(line, "joinFailure", "", 6000)
            compare(state(line), "connected")
            tryVerify(function() { return !line.__transitionRunning && shownText(line) === "Connected to IXA PC01000042" },
                      3000)

            fake.joinFailed("Network IXA_PC01000045 is not joined: no wireless interface sees it")
            compare(state(line), "joinFailed")
            fakeDevice.status = CaptureDevice.Connecting
            fake.connectionStatus = CameraManager.Connecting
            compare(line.joinFailure, "")
            compare(state(line), "connecting")
        }

        function test_user_disconnect_never_reads_lost() {
            fake.activeCaptureDevice = fakeDevice
            fake.connectionStatus = CameraManager.Connected
            line.connectionDisconnected = true
            fake.activeCaptureDevice = null
            fake.connectionStatus = CameraManager.Disconnected
            compare(line.connectionLost, false)
            compare(state(line), "disconnected")
            tryVerify(function() { return shownText(line) === "Disconnected from IXA PC01000042" }, 3000)
            // A new attempt clears the message at once.
            fake.activeCaptureDevice = fakeDevice
            fakeDevice.status = CaptureDevice.Connecting
            fake.connectionStatus = CameraManager.Connecting
            compare(line.connectionDisconnected, false)
            compare(state(line), "connecting")
        }

        // The saved camera connected by itself before the window was made: the line made then
        // still names it when the operator disconnects.
        function test_a_camera_active_before_the_line_is_named() {
            fakeDevice.status = CaptureDevice.Connected
            fake.activeCaptureDevice = fakeDevice
            fake.connectionStatus = CameraManager.Connected
            var scope = lateScope.createObject(top, { y: 40, gCameraManager: fake })
            verify(scope !== null)
            var late = scope.connectionStatus
            tryVerify(function() { return !late.__transitionRunning && shownText(late) === "Connected to IXA PC01000042" }, 3000)
            late.connectionDisconnected = true
            fake.activeCaptureDevice = null
            fake.connectionStatus = CameraManager.Disconnected
            compare(state(late), "disconnected")
            tryVerify(function() { return !late.__transitionRunning && shownText(late) === "Disconnected from IXA PC01000042" },
                      3000, String(shownText(late)))
            Screenshots.save(scope, "statusBarDisconnectedFromASavedCamera")
            scope.destroy()
        }

        function test_scanning_dots_every_half_second() {
            fake.connectionStatus = CameraManager.Offline
            tryVerify(function() { return !line.__transitionRunning && shownText(line) === "Offline" }, 3000)
            fake.connectionStatus = CameraManager.Scanning
            tryVerify(function() { return !line.__transitionRunning && shownText(line) === "Scanning" }, 3000)
            var dot = findChild(line._activeLabel, "animationDot")
            verify(dot !== null)
            top.dots = []
            dotWatch.target = dot
            tryVerify(function() { return top.dots.length >= 8 }, 8000)
            dotWatch.target = null
            var texts = top.dots.map(function(d) { return d.text })
            var start = texts.indexOf("")
            verify(start >= 0 && start + 4 <= texts.length, texts.join("|"))
            compare(texts.slice(start, start + 4), ["", ".", "..", "..."])
            // A late tick is followed by an early one: the timer keeps its period on average.
            var period = (top.dots[top.dots.length - 1].at - top.dots[0].at) / (top.dots.length - 1)
            verify(period >= 450, "a step of " + period + " ms on average")
        }

        function test_other_clients_follow_live() {
            fake.activeCaptureDevice = fakeDevice
            fakeDevice.status = CaptureDevice.Connected
            fake.connectionStatus = CameraManager.Connected
            fake.activeClientConnectionsChanged(2)
            compare(state(line), "connected_to_multiple")
            tryVerify(function() { return shownText(line) === "Connected to IXA PC01000042 +2 more" }, 3000)
            fake.activeClientConnectionsChanged(3)
            compare(shownText(line), "Connected to IXA PC01000042 +3 more")
            fake.activeClientConnectionsChanged(0)
            compare(state(line), "connected")
            tryVerify(function() { return !line.__transitionRunning && shownText(line) === "Connected to IXA PC01000042" },
                      3000)
        }

        function test_real_road() {
            compare(rig.error, "")
            var status = realScope.connectionStatus
            // Nothing answers on the camera's address: the manager reports it busy.
            verify(rig.startConnecting(true))
            tryVerify(function() { return shownText(status) === "IXA PC01000042 not available. In use already" }, 8000,
                      String(shownText(status)))
            verify(rig.connectCamera(), "the camera connects")
            tryVerify(function() { return !status.__transitionRunning && shownText(status) === "Connected to IXA PC01000042" },
                      8000, String(shownText(status)))
            compare(shownIcon(status), "qrc:/images/icon-notification-success-16.png")
            Screenshots.save(realScope, "statusBarConnected")
            // Three clients on the camera: this program and two others.
            rig.sendClients(3)
            tryVerify(function() { return shownText(status) === "Connected to IXA PC01000042 +2 more" }, 5000,
                      String(shownText(status)))
            rig.sendClients(1)
            rig.cameraManager.disconnect()
            tryVerify(function() { return shownText(status) === "Connection to IXA PC01000042 lost" }, 5000,
                      String(shownText(status)))

            // A connection under way shows the animated sign with the camera's name.
            verify(rig.startConnecting(false))
            tryVerify(function() { return !status.__transitionRunning && shownText(status) === "Connecting to IXA PC01000042" },
                      8000, String(shownText(status)))
            var sprite = findChild(status._activeLabel, "statusImage")
            compare(sprite.running, true)
            compare(sprite.frameCount, 5)
            Screenshots.save(realScope, "statusBarConnecting")
            rig.cameraManager.disconnect()
        }

        function cameraNamed(name) {
            var devices = rig.cameraManager.captureDevices
            for (var i = 0; i < devices.length; ++i) {
                if (devices[i].name === name)
                    return devices[i]
            }
            return null
        }

        // A camera whose network name a profile cannot carry is refused with the camera in use kept,
        // and the line says why until its reset time is over; a camera whose network no interface sees
        // is joined and fails, and the line says so in place of "Connecting to" for good.
        function test_real_failed_joins() {
            compare(rig.error, "")
            var status = realScope.connectionStatus
            status.connectionNotificationResetInterval = 1500
            verify(rig.connectCamera(), "the camera connects")
            tryVerify(function() { return !status.__transitionRunning && shownText(status) === "Connected to IXA PC01000042" },
                      8000, String(shownText(status)))

            var unjoinable = "IXA_PC0100\u00010044"
            verify(rig.addNetwork("wlan-ixa-44", unjoinable))
            tryVerify(function() { return cameraNamed(unjoinable) !== null }, 5000, "the camera is listed")
            verify(!rig.cameraManager.connectToCaptureDevice(cameraNamed(unjoinable)))
            var refusal = "Network IXA_PC0100<U+0001>0044 is not joined: its name holds a character that a Wi-Fi "
                          + "profile cannot carry"
            tryVerify(function() { return !status.__transitionRunning && shownText(status) === refusal }, 5000,
                      String(shownText(status)))
            compare(shownIcon(status), "qrc:/images/icon-notification-warning-16.png")
            compare(rig.cameraManager.connectionStatus, CameraManager.Connected)
            verify(rig.cameraHasClient(), "the camera in use is kept")
            Screenshots.save(realScope, "statusBarJoinRefused")
            tryVerify(function() { return !status.__transitionRunning && shownText(status) === "Connected to IXA PC01000042" },
                      6000, String(shownText(status)))

            var unseen = "IXA_PC01000045"
            verify(rig.addNetwork("wlan-ixa-45", unseen))
            tryVerify(function() { return cameraNamed(unseen) !== null }, 5000, "the camera is listed")
            verify(rig.cameraManager.connectToCaptureDevice(cameraNamed(unseen)))
            var failure = "Network IXA_PC01000045 is not joined: no wireless interface sees it"
            tryVerify(function() { return !status.__transitionRunning && shownText(status) === failure }, 5000,
                      String(shownText(status)))
            compare(rig.cameraManager.connectionStatus, CameraManager.Scanning)
            compare(rig.cameraManager.activeCaptureDevice, null)
            Screenshots.save(realScope, "statusBarJoinFailed")
            verify(rig.removeNetwork("wlan-ixa-44"))
            verify(rig.removeNetwork("wlan-ixa-45"))
        }
    }
}
