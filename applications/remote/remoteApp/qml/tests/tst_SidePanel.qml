import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import XVT 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The side panel over the real camera manager on the test bearer and the loopback camera: the
// soft edge shadows of a column that scrolls on beyond an edge (none for a short one, each fading
// over 200 ms), the panel's states following the main window's state machine on the real road and
// connectionEstablished with them.
Item {
    id: top
    width: 330
    height: 300

    readonly property var gCameraManager: rig.cameraManager
    readonly property var gFrameSourceControl: rig.frameSourceControl
    // The main window's name for the camera's feature flags, which the camera groups read.
    readonly property var currentCameraFeatures: gCameraManager && gCameraManager.activeCaptureDevice
                                                 ? gCameraManager.activeCaptureDevice.features.features : null

    BackendRig {
        id: rig
    }

    CameraConnectionState {
        id: cameraStateMachine
        debug: false
        function disconnect() {
            gCameraManager.disconnect()
        }
    }

    SidePanel {
        id: sidePanel
        width: 330
        height: top.height
    }

    TestCase {
        id: testCase
        name: "SidePanel"
        when: windowShown

        property var flick: findChild(sidePanel, "flickableArea")
        property var shadowTop: findChild(sidePanel, "shadowTop")
        property var shadowBottom: findChild(sidePanel, "shadowBottom")
        property var group: findChild(sidePanel, "networkGroup")
        property var list: findChild(sidePanel, "availableNetworksListView")

        // How dark the panel is at a point: the background's grey where nothing lies over it.
        function shadeAt(image, x, y) {
            return image.red(x, y)
        }
        // Waits until the column stands still and both shadows have ended their fades.
        function settle() {
            tryVerify(function() { return !flick.moving && !flick.flicking }, 3000, "the column rests")
            tryVerify(function() {
                return (shadowTop.opacity === 0 || shadowTop.opacity === 1)
                       && (shadowBottom.opacity === 0 || shadowBottom.opacity === 1)
            }, 3000, "the fades end")
        }
        function compareShadows(topShown, bottomShown, where) {
            settle()
            compare(shadowTop.visible, topShown, "top shadow " + where)
            compare(shadowBottom.visible, bottomShown, "bottom shadow " + where)
            // Drawn over the column's edges: a shadow darkens the background beside the entries.
            var image = grabImage(sidePanel)
            // Beside the header's line and indicator and the entries' icons.
            var x = flick.x + 2
            var background = Qt.darker(Style.color.background, 1)
            var topShade = shadeAt(image, x, flick.y + 5)
            var bottomShade = shadeAt(image, x, flick.y + flick.height - 2)
            if (topShown)
                verify(topShade < Math.round(background.r * 255) - 8, "darker at the top " + where + ": " + topShade)
            else
                compare(topShade, Math.round(background.r * 255), "the top's background " + where)
            if (bottomShown)
                verify(bottomShade < Math.round(background.r * 255) - 8, "darker at the bottom " + where + ": " + bottomShade)
            else
                compare(bottomShade, Math.round(background.r * 255), "the bottom's background " + where)
        }
        function wheel(steps) {
            mouseMove(flick, flick.width / 2, flick.height / 2)
            mouseWheel(flick, flick.width / 2, flick.height / 2, 0, -120 * steps)
        }

        function initTestCase() {
            compare(rig.error, "")
        }

        function test_0_a_short_column_has_no_shadows() {
            group.isOpen = false
            tryVerify(function() { return flick.contentHeight < flick.height }, 3000, "the column is short")
            Screenshots.save(sidePanel, "panel-short")
            compareShadows(false, false, "for a short column")
        }

        // A long column: at the top only the bottom edge shades, in the middle both, at the end only
        // the top; each shadow fades in over 200 ms.
        function test_1_a_long_column_shades_the_edges_with_more_beyond() {
            for (var n = 50; n < 56; ++n)
                verify(rig.addNetwork("wlan-ixa-" + n, "IXA_PC010000" + n))
            tryCompare(list, "count", 6, 5000)
            group.isOpen = true
            tryVerify(function() { return flick.contentHeight > flick.height + 120 }, 5000, "the column is long")
            compareShadows(false, true, "at the top")
            Screenshots.save(sidePanel, "panel-long-column-top")

            var risingAt = 0
            var fullAt = 0
            var stamp = function() {
                if (shadowTop.opacity > 0 && risingAt === 0)
                    risingAt = Date.now()
                if (shadowTop.opacity === 1 && fullAt === 0)
                    fullAt = Date.now()
            }
            shadowTop.opacityChanged.connect(stamp)
            wheel(1)
            tryVerify(function() { return fullAt > 0 }, 3000, "the top shadow fades in")
            shadowTop.opacityChanged.disconnect(stamp)
            // Never at once: the fade runs its 200 ms (coarse timers fire a little early).
            verify(fullAt - risingAt >= 150, "faded in over " + (fullAt - risingAt) + " ms")
            verify(!flick.atYBeginning && !flick.atYEnd, "in the middle at " + flick.contentY)
            compareShadows(true, true, "in the middle")
            Screenshots.save(sidePanel, "panel-long-column-middle")

            wheel(20)
            tryVerify(function() { return flick.atYEnd }, 3000, "at the end")
            compareShadows(true, false, "at the end")
            Screenshots.save(sidePanel, "panel-long-column-end")

            // Back at the top, the top shadow fades out again.
            wheel(-20)
            tryVerify(function() { return flick.atYBeginning }, 3000, "back at the top")
            verify(shadowTop.visible, "fading out, not gone at once")
            compareShadows(false, true, "back at the top")
            for (n = 50; n < 56; ++n)
                verify(rig.removeNetwork("wlan-ixa-" + n))
            tryCompare(list, "count", 0, 5000)
        }

        // The panel's state is the state machine's, over the real road; a connection is
        // established while the camera stands by, broadcasts or captures.
        function test_2_states_follow_the_connection() {
            var steps = [
                { step: "start", act: function() {}, state: "notconnected", established: false },
                { step: "joining", act: function() { verify(rig.startConnecting(false)) }, state: "connecting", established: false },
                { step: "cancelled", act: function() { cameraStateMachine.disconnect() }, state: "notconnected", established: false },
                { step: "joined", act: function() { verify(rig.connectCamera()) }, state: "standby", established: true },
                { step: "powered", act: function() { rig.sendPowerState(true) }, state: "broadcasting", established: true },
                { step: "capturing", act: function() { rig.sendCaptureState(1) }, state: "capturing", established: true },
                { step: "capture ends", act: function() { rig.sendCaptureState(0) }, state: "broadcasting", established: true },
                { step: "standby", act: function() { rig.sendPowerState(false) }, state: "standby", established: true },
                { step: "dropped", act: function() { rig.dropCamera() }, state: "", established: false },
            ]
            for (var i = 0; i < steps.length; ++i) {
                steps[i].act()
                if (steps[i].state !== "")
                    tryCompare(sidePanel, "state", steps[i].state, 5000, steps[i].step)
                else
                    tryVerify(function() { return sidePanel.state !== "standby" }, 5000, steps[i].step)
                verify(cameraStateMachine[sidePanel.state], steps[i].step + ": the machine's flag " + sidePanel.state)
                compare(sidePanel.connectionEstablished, steps[i].established, steps[i].step)
                if (i === 0)
                    Screenshots.save(sidePanel, "panel-not-connected")
                if (steps[i].step === "powered") {
                    group.isOpen = true
                    tryVerify(function() { return !list.clip }, 3000, "the list settled")
                    wait(600)
                    Screenshots.save(sidePanel, "panel-connected")
                    // Joined again after a cancelled join: the camera is listed once.
                    var rows = []
                    for (var row = 0; row < gCameraManager.model.count; ++row)
                        rows.push(gCameraManager.model.getItem(row).displayName)
                    compare(rows.filter(function(name) { return name === "IXA PC01000042" }).length, 1, rows)
                }
            }
            gCameraManager.disconnect()
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected, 5000)
            compare(sidePanel.connectionEstablished, false)
        }

        // Played-back frames (the camera's clock two minutes behind) keep the PLAYBACK card up: it is
        // shown again every second, dated by the input's camera time, and goes when the stream ends.
        function test_3_playback_keeps_its_card_up() {
            var card = findChild(sidePanel, "notificationItemSdi")
            rig.addSdiInput("Card A")
            verify(rig.awaitDeviceThread())
            tryVerify(function() { return gFrameSourceControl.activeFrameDevice !== null }, 5000, "the input is active")
            var shown = []
            var stamp = function() { shown.push(Date.now()) }
            card.timestampChanged.connect(stamp)
            var cameraTime = Date.now() - 120001
            rig.decodeFrames(true, cameraTime)
            verify(rig.awaitDeviceThread())
            tryCompare(gFrameSourceControl, "streamType", FrameSource.PlaybackStream)
            compare(gFrameSourceControl.signalStatus, FrameSource.Streaming)
            compare(sidePanel.timestamp, cameraTime)
            // The first showing waits in the cards' queue (and may meet the next tick there); once the
            // card is open, each one shows at once.
            tryCompare(card, "isOpen", true, 4000)
            var from = shown.length + 1
            tryVerify(function() { return shown.length >= from + 3 }, 5000, "re-issued: " + shown.length)
            card.timestampChanged.disconnect(stamp)
            compare(card.isOpen, true)
            compare(card.headertext, "PLAYBACK")
            compare(card.timestamp.getTime(), cameraTime)
            // The card's own time-out is two seconds: every gap stays well inside it.
            for (var i = from + 1; i < shown.length; ++i) {
                var gap = shown[i] - shown[i - 1]
                verify(gap >= 900 && gap < 2000, "shown again after " + gap + " ms")
            }
            rig.decodeFrames(false, 0)
            verify(rig.awaitDeviceThread())
            tryCompare(gFrameSourceControl, "signalStatus", FrameSource.NoSignal)
            tryCompare(card, "isOpen", false, 4000)
        }

        // The capture groups by the panel's state: the camera control group off and closed until the
        // camera stands by, then open, with its own status text while the camera broadcasts; the
        // sensors group's header likewise; the time-lapse settings shown in time-lapse mode only and
        // published under the panel's names, from which CAPTURE starts the time-lapse.
        function test_4_capture_groups_follow_the_panel_states() {
            var control = findChild(sidePanel, "cameraControlGroup")
            var sensors = findChild(sidePanel, "cameraModeGroup")
            var timelapse = findChild(sidePanel, "timelapseSettingsGroup")
            var steps = [
                { step: "start", act: function() {}, state: "notconnected", enabled: false, open: false,
                  status: "not connected", mode: 0, sensors: "not connected", sensorsMode: 0 },
                { step: "joining", act: function() { verify(rig.startConnecting(false)) }, state: "connecting",
                  enabled: false, open: false, status: "not connected", mode: 0, sensors: "not connected", sensorsMode: 0 },
                // A camera whose firmware has the time-lapse.
                { step: "joined", act: function() { rig.setCameraProtocol(28); verify(rig.connectCamera()) },
                  state: "standby", enabled: true,
                  open: true, status: "standby", mode: 0, sensors: " ", sensorsMode: 0 },
                { step: "powered", act: function() { rig.sendPowerState(true) }, state: "broadcasting", enabled: true,
                  open: true, status: "video", mode: 1, sensors: "ALL", sensorsMode: 1 },
                { step: "capturing", act: function() { rig.sendCaptureState(1) }, state: "capturing", enabled: true,
                  open: true, status: "capturing", mode: 1, sensors: "ALL", sensorsMode: 1 },
                { step: "capture ends", act: function() { rig.sendCaptureState(0) }, state: "broadcasting",
                  enabled: true, open: true, status: "video", mode: 1, sensors: "ALL", sensorsMode: 1 },
            ]
            for (var i = 0; i < steps.length; ++i) {
                var row = steps[i]
                row.act()
                tryCompare(sidePanel, "state", row.state, 5000, row.step)
                compare([control.enabled, control.isOpen, control.statusText, control.mode],
                        [row.enabled, row.open, row.status, row.mode], row.step)
                compare([sensors.statusText, sensors.mode], [row.sensors, row.sensorsMode], row.step)
                compare(timelapse.groupIsVisible, false, row.step)
            }

            // The camera list closed, so that the camera control group stands in the window.
            group.isOpen = false
            tryVerify(function() { return group.height <= 31 }, 3000, "the camera list has folded")
            settle()
            var toggle = findChild(control, "timelapseButton")
            mouseMove(toggle, toggle.width / 2, toggle.height / 2)
            mouseClick(toggle, toggle.width / 2, toggle.height / 2)
            compare(control.statusText, "time-lapse")
            compare(timelapse.groupIsVisible, true)
            tryCompare(timelapse, "isOpen", true, 3000)
            compare([sidePanel.timelapseInterval, sidePanel.timelapseIntervalUnit, sidePanel.timelapseDuration],
                    [30, "30 s", 5400])
            // CAPTURE reads the settings through the panel's names; the medium must be ready.
            rig.sendStorage(true, CaptureDevice.MediaOk, 5e11, 1e12)
            var capture = findChild(control, "captureButton")
            tryCompare(capture, "enabled", true, 5000)
            rig.clearCameraRequests()
            mouseMove(capture, capture.width / 2, capture.height / 2)
            mouseClick(capture, capture.width / 2, capture.height / 2)
            tryVerify(function() { return rig.cameraRequests(1051) === 1 }, 5000, "the time-lapse start arrives")
            compare(rig.lastCameraRequest(1051, 4), [1, 899, 5400])
            compare(capture.text, "TAKING TIME-LAPSE")
            // The caption has slid to the new text.
            var sliding = function(item) {
                if (item.__transitionRunning === true)
                    return true
                for (var c = 0; c < item.children.length; ++c)
                    if (sliding(item.children[c]))
                        return true
                return false
            }
            tryVerify(function() { return !sliding(capture) }, 3000, "the caption rests")
            Screenshots.save(sidePanel, "panel-capture-groups")
            gCameraManager.disconnect()
            tryCompare(sidePanel, "state", "notconnected", 5000)
            compare([control.enabled, control.isOpen], [false, false])
        }
    }
}
