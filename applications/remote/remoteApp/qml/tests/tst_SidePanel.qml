import QtQuick 2.5
import QtQuick.Window 2.2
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
// connectionEstablished with them, and the PLAYBACK card kept up while the real live-source control
// streams played-back frames.
Item {
    id: top
    width: 330
    height: 300

    readonly property var gCameraManager: rig.cameraManager
    readonly property var gFrameSourceControl: rig.frameSourceControl
    // The main window's names the groups and the notices read.
    readonly property var mainWindow: top.Window.window
    readonly property var currentCameraFeatures: {
        var device = gCameraManager.activeCaptureDevice
        return device && device.features.features ? device.features.features : null
    }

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
        cameraStateMachine: cameraStateMachine
        mainWindow: top.mainWindow
        currentCameraFeatures: top.currentCameraFeatures
    }

    // Takes the keys from the panel's window, as another program's window would: made without a
    // parent, so that it is not a transient window of the panel's, whose keys would count as the
    // panel window's.
    Component {
        id: otherWindowComponent
        Window {
            width: 120
            height: 80
            color: "black"
        }
    }

    RecordingTray {
        id: tray
    }

    SignalSpy {
        id: batteryReports
        target: gCameraManager.activeCaptureDevice
        signalName: "batteryCapacityChanged"
    }
    SignalSpy {
        id: captureReports
        target: gCameraManager.activeCaptureDevice
        signalName: "capturingChanged"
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
                if (i === 0) {
                    // The last test's cameras have faded out of the list.
                    tryVerify(function() { return list.height === 0 && !list.clip }, 3000, "the list emptied")
                    Screenshots.save(sidePanel, "panel-not-connected")
                }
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
    
        // The exposure and illuminant groups take their rows of the panel's states: "not connected"
        // in the normal mode until the camera is joined, a blank in standby, their own texts in the
        // active mode while it broadcasts.
        function test_4_camera_setting_groups_take_the_panel_states() {
            var groups = [findChild(sidePanel, "exposureGroup"), findChild(sidePanel, "exposureSettingsGroup"),
                          findChild(sidePanel, "illuminantSettingsGroup")]
            var notConnected = ["not connected", "not connected", "not connected"]
            var steps = [
                { step: "start", act: function() {}, state: "notconnected", texts: notConnected, mode: 0 },
                { step: "joining", act: function() { verify(rig.startConnecting(false)) }, state: "connecting",
                  texts: notConnected, mode: 0 },
                { step: "joined", act: function() { verify(rig.connectCamera()) }, state: "standby", texts: [" ", " ", " "],
                  mode: 0 },
                // The camera's answers on joining: 33333 us, no compensation, 4500 K (no entry of
                // the illuminant table, named as the camera has it).
                { step: "powered", act: function() { rig.sendPowerState(true) }, state: "broadcasting",
                  texts: ["1/30", "ALL, 0.00EV", "4500 K"], mode: 1 },
            ]
            for (var i = 0; i < steps.length; ++i) {
                steps[i].act()
                tryCompare(sidePanel, "state", steps[i].state, 5000, steps[i].step)
                for (var g = 0; g < groups.length; ++g) {
                    compare(groups[g].statusText, steps[i].texts[g], steps[i].step + " " + groups[g].label)
                    compare(groups[g].mode, steps[i].mode, steps[i].step + " " + groups[g].label)
                }
            }
            compare(groups[1].isBracketing, false)
            rig.sendCaptureState(5)
            tryCompare(groups[1], "isBracketing", true)
            rig.sendCaptureState(0)
            tryCompare(groups[1], "isBracketing", false)
            // Back to standby, so the next case joins a camera that does not broadcast.
            rig.sendPowerState(false)
            tryCompare(sidePanel, "state", "standby", 5000)
            gCameraManager.disconnect()
            tryCompare(sidePanel, "state", "notconnected", 5000)
            compare(groups[0].statusText, "not connected")
            compare(groups[2].statusText, "not connected")
        }

        // The preview container sets the illuminant through the panel's slider and reads it back.
        function test_5_the_illuminant_is_reached_through_the_panel() {
            var group = findChild(sidePanel, "illuminantSettingsGroup")
            compare(sidePanel.illuminanceSlider, group.illuminanceSlider)
            // The table is the connected camera's.
            verify(rig.connectCamera())
            var values = [6504, 2856]
            for (var i = 0; i < values.length; ++i) {
                sidePanel.illuminanceSlider.setValue(values[i])
                compare(sidePanel.illuminance, values[i])
                compare(group.illuminanceValue, values[i])
            }
            gCameraManager.disconnect()
            tryCompare(sidePanel, "state", "notconnected", 5000)
        }

        // The status groups' names in the panel: the audio group's three aliases, the temperature
        // group's rows of the panel states.
        function test_6_status_groups_in_the_panel() {
            var audio = findChild(sidePanel, "audioGroup")
            compare(sidePanel.audioGain, 10)
            compare(sidePanel.audioAutoGain, false)
            compare(sidePanel.audioGainSlider, audio.audioGainSlider)
            audio.audioGainSlider.sliderComponent.value = 6
            compare(sidePanel.audioGain, 6)
            audio.audioGainSlider.autoGainToggled = true
            compare(sidePanel.audioAutoGain, true)
            audio.audioGainSlider.autoGainToggled = false
            audio.audioGainSlider.sliderComponent.value = 10

            var temperature = findChild(sidePanel, "temperatureGroup")
            tryCompare(sidePanel, "state", "notconnected")
            compare(temperature.statusText, "not connected")
            compare(temperature.mode, temperature.normalMode)
            verify(rig.startConnecting(false))
            tryCompare(sidePanel, "state", "connecting", 5000)
            compare(temperature.statusText, "not connected")
            cameraStateMachine.disconnect()
            verify(rig.connectCamera())
            tryCompare(sidePanel, "state", "standby", 5000)
            verify(temperature.hasIndicator, "connected, the indicator stands in for the text")
        }

        function battery(capacity) {
            batteryReports.clear()
            rig.sendBattery(false, capacity)
            batteryReports.wait(5000)
        }
        function capture(state) {
            captureReports.clear()
            rig.sendCaptureState(state)
            captureReports.wait(5000)
        }
        // Runs the steps while the panel's window has the keys and checks that no balloon went up; a
        // window mapped meanwhile may take the keys, and then the steps run again.
        function quietWhileActive(steps, what) {
            for (var attempt = 0; attempt < 3; ++attempt) {
                activate(mainWindow)
                var lost = false
                var watch = function() { if (!mainWindow.active) lost = true }
                mainWindow.activeChanged.connect(watch)
                var before = tray.balloonCount()
                steps()
                mainWindow.activeChanged.disconnect(watch)
                if (!lost) {
                    compare(tray.balloonCount(), before, what)
                    return
                }
            }
            fail("the panel's window kept losing the keys")
        }
        function activate(w) {
            tryVerify(function() {
                if (!w.active)
                    w.requestActivate()
                return w.active
            }, 5000, "the window has the keys")
        }

        // The low battery and the low storage while capturing reach the desktop only while
        // another window has the keys, once for each time the flag turns true.
        function test_7_desktop_notices_in_the_background() {
            if (gCameraManager.connectionStatus !== CameraManager.Connected)
                verify(rig.connectCamera())
            tryCompare(sidePanel, "connectionEstablished", true, 5000)
            var power = findChild(sidePanel, "powerGroup")
            var storage = findChild(sidePanel, "storageGroup")
            quietWhileActive(function() {
                battery(50)
                battery(10)
                compare(power.batteryLevelLow, true)
                battery(50)
            }, "nothing while the window is active")
            var before = tray.balloonCount()

            var otherWindow = otherWindowComponent.createObject(null)
            otherWindow.show()
            activate(otherWindow)
            verify(!mainWindow.active)
            battery(10)
            compare(tray.balloonCount(), before + 1)
            compare(tray.balloonTitle(before), "Low battery level")
            compare(tray.balloonText(before),
                    "Please connect your Ixa Camera to an external power supply to prevent shutdown.")
            battery(10)
            compare(tray.balloonCount(), before + 1, "a repeated report is no change")
            battery(50)
            battery(10)
            compare(tray.balloonCount(), before + 2, "again for a new fall")
            battery(50)

            // Low storage: only while capturing.
            rig.sendStorage(true, CaptureDevice.MediaOk, 50000000000, 500000000000, 0)
            tryCompare(storage, "storageLevelLow", true, 5000)
            compare(tray.balloonCount(), before + 2, "not while the camera stands by")
            capture(1)
            compare(storage.storageLevelLowCapturing, true)
            compare(tray.balloonCount(), before + 3)
            compare(tray.balloonTitle(before + 2), "Low storage level")
            compare(tray.balloonText(before + 2), "Please prepare to stop capturing and switch the media module.")
            capture(0)

            otherWindow.destroy()
            quietWhileActive(function() {
                capture(1)
                compare(storage.storageLevelLowCapturing, true)
                capture(0)
            }, "nothing while the window is active")
        }

        // The capture groups by the panel's state: the camera control group off and closed until the
        // camera stands by, then open, with its own status text while the camera broadcasts; the
        // sensors group's header likewise; the time-lapse settings shown in time-lapse mode only and
        // published under the panel's names, from which CAPTURE starts the time-lapse.
        function test_3a_capture_groups_follow_the_panel_states() {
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
            rig.sendStorage(true, CaptureDevice.MediaOk, 5e11, 1e12, 0)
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
            // Back to standby, so the next case joins a camera that does not broadcast.
            rig.sendCaptureState(0)
            rig.sendPowerState(false)
            tryCompare(sidePanel, "state", "standby", 5000)
            gCameraManager.disconnect()
            tryCompare(sidePanel, "state", "notconnected", 5000)
            compare([control.enabled, control.isOpen], [false, false])
        }
    }
}
