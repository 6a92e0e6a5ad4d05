import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The capture controls of the side panel over the real camera manager and the loopback camera: the
// camera control group's BROADCAST and CAPTURE looks by machine state, phase and toggle, the
// requests they send and what the camera receives, the notes line and the capture clock, the
// time-lapse settings following the camera, and the sensors group's tabs and note. The document
// provides the names the side panel and the main window give the groups.
Rectangle {
    id: root
    width: 330
    height: 900
    color: Style.color.background

    readonly property var gCameraManager: host.gCameraManager
    property var currentCameraFeatures: _features()
    readonly property bool connectionEstablished: cameraStateMachine.standby || cameraStateMachine.broadcasting
                                                  || cameraStateMachine.capturing
    property alias timelapseInterval: timelapseSettingsGroup.interval
    property alias timelapseDuration: timelapseSettingsGroup.duration

    function _features() {
        var device = gCameraManager ? gCameraManager.activeCaptureDevice : null
        if (!device)
            return null
        var features = device.features.features
        return features ? features : null
    }

    RigHost {
        id: host
        cameraProtocol: 28
    }

    CameraConnectionState {
        id: cameraStateMachine
    }

    // The power group's flag, which the camera control group is handed.
    QtObject {
        id: powerGroup
        property bool batteryLevelLow: false
    }

    Column {
        id: panel
        y: 10
        width: root.width

        CameraControlGroup {
            id: cameraControlGroup
            width: panel.width
            isOpen: true
            interactive: false
            cameraStateMachine: cameraStateMachine
            currentCameraFeatures: root.currentCameraFeatures
            timelapseInterval: timelapseSettingsGroup.interval
            timelapseDuration: timelapseSettingsGroup.duration
            batteryLevelLow: powerGroup.batteryLevelLow
        }
        TimelapseSettingsGroup {
            id: timelapseSettingsGroup
            width: panel.width
            groupIsVisible: cameraControlGroup.timelapseModeToggled
            openOnShow: true
        }
        CameraModeGroup {
            id: cameraModeGroup
            width: panel.width
        }
    }

    TestCase {
        id: testCase
        name: "CaptureControls"
        when: windowShown

        property var broadcast: findChild(cameraControlGroup, "broadcastButton")
        property var capture: findChild(cameraControlGroup, "captureButton")
        property var timelapseToggle: findChild(cameraControlGroup, "timelapseButton")
        property var bracketingToggle: findChild(cameraControlGroup, "bracketingButton")
        property var notes: findChild(cameraControlGroup, "additionalInfoContainer")
        property var infoLabel: findChild(cameraControlGroup, "infoLabel")
        property var timelapseLabel: findChild(cameraControlGroup, "timelapseSettingsLabel")
        property var clock: findChild(cameraControlGroup, "captureTime")
        property var clockLabel: findChild(cameraControlGroup, "captureTimerLabel")
        property var hideTimer: findChild(cameraControlGroup, "captureTimeHideTimer")
        // The missing-feature notice, made when a toggle first needs it.
        property var dialogLoader: findChild(cameraControlGroup, "missingFeaturesDialog")
        property var intervalSlider: findChild(timelapseSettingsGroup, "timelapseIntervalSlider")
        property var durationSlider: findChild(timelapseSettingsGroup, "timelapseDurationSlider")
        property var selector: findChild(cameraModeGroup, "rateControlSelector")
        property var rateNote: findChild(cameraModeGroup, "rateControlNotSupported")
        property int protocol: 28

        function device() { return gCameraManager.activeCaptureDevice }
        function rig() { return host.rig }

        // Connected at the protocol, broadcasting or not, with a ready storage module.
        function connectAt(version) {
            if (protocol !== version && gCameraManager.connectionStatus === CameraManager.Connected) {
                gCameraManager.disconnect()
                tryCompare(cameraStateMachine, "state", "notconnected")
            }
            protocol = version
            rig().setCameraProtocol(version)
            verify(host.ensureConnected(), "the camera connects")
            // The camera object outlives a connection: its standby comes with the camera's report.
            rig().sendPowerState(false)
            tryCompare(cameraStateMachine, "state", "standby")
            media(true)
        }
        function media(present) {
            rig().sendStorage(present, present ? CaptureDevice.MediaOk : CaptureDevice.MediaUnknown, 5e11, 1e12, 0)
            tryCompare(notes, "mediaPresent", present)
        }
        function power(on) {
            rig().sendPowerState(on)
            tryCompare(device(), "broadcasting", on)
        }
        // The camera's capture state: 0 none, 1 video, 3 time-lapse, 5 bracketing.
        function report(state) {
            rig().sendCaptureState(state)
            tryVerify(function() {
                var d = device()
                return d.capturing === (state !== 0) && d.timelapseRunning === (state === 3)
                       && d.bracketingMode === (state === 5 ? CaptureDevice.FastBracketing : CaptureDevice.NoBracketing)
            }, 5000, "capture state " + state)
        }
        // Every request sent before this one has reached the camera.
        function flush() {
            var before = rig().cameraRequests(1014)
            gCameraManager.updateState()
            tryVerify(function() { return rig().cameraRequests(1014) > before }, 5000, "the state request arrives")
        }
        function resetPhases() {
            capture._startingCapturing = false
            capture._stoppingCapturing = false
            capture._initializing = false
        }
        function click(item) {
            mouseMove(item, item.width / 2, item.height / 2)
            mouseClick(item, item.width / 2, item.height / 2)
        }
        // Pixels brighter than the level in the item's area of the panel as drawn, every second one
        // from a margin of the item's width on: the notes are read in their text's middle strip.
        function pixelsBrighter(item, level, margin, top) {
            var image = grabImage(panel)
            var at = item.mapToItem(panel, 0, 0)
            var count = 0
            for (var x = at.x + margin; x < at.x + item.width - margin; x += 2)
                for (var y = at.y + top; y < at.y + item.height; y += 2) {
                    var c = image.pixel(x, y)
                    if (c.r > level && c.g > level && c.b > level)
                        ++count
                }
            return count
        }
        function brightPixels(item) { return pixelsBrighter(item, 0.5, 0, 0) }
        // A note's dimmed text over the panel's background.
        function inkPixels(item) { return pixelsBrighter(item, 0.4, item.width / 2 - 60, 12) }

        // The item and all that hold it are drawn whole.
        function fullyShown(item) {
            for (var p = item; p; p = p.parent)
                if (!p.visible || p.opacity !== 1)
                    return false
            return true
        }

        // The tab view's buttons, left to right.
        function tabButtons(view) {
            var found = []
            function walk(item) {
                if (item.isInMiddle !== undefined && item.textFont !== undefined)
                    found.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(view)
            found.sort(function (a, b) { return a.mapToItem(root, 0, 0).x - b.mapToItem(root, 0, 0).x })
            return found
        }

        // No caption slides and no button fades in the panel, and the condition holds: a screenshot
        // shows the state, not the way to it.
        function settled(ready) {
            function idle(item) {
                if (item.__transitionRunning === true)
                    return false
                if ((item.hoverText !== undefined || item.externallyPressed !== undefined) && item.opacity !== 1
                        && item.opacity !== Style.color.disabled)
                    return false
                for (var i = 0; i < item.children.length; ++i)
                    if (!idle(item.children[i]))
                        return false
                return true
            }
            return idle(panel) && (ready === undefined || ready())
        }
        function shoot(name, ready) {
            tryVerify(function() { return settled(ready) }, 5000, "the panel settles for " + name)
            Screenshots.save(panel, name)
        }

        function initTestCase() {
            compare(host.rig.error, "")
        }

        function init() {
            if (protocol === 28 && gCameraManager.connectionStatus === CameraManager.Connected) {
                if (device().capturing)
                    report(0)
                power(false)
            }
            cameraControlGroup.stallInterval = 2000
            cameraControlGroup.startTimeout = 10000
            hideTimer.interval = 60000
            resetPhases()
            clock.showTime = false
            timelapseToggle.toggled = false
            bracketingToggle.toggled = false
            cameraControlGroup.mediaFull = false
            powerGroup.batteryLevelLow = false
            intervalSlider.sliderComponent.value = 14
            durationSlider.sliderComponent.min = 0
            durationSlider.sliderComponent.value = 2
            root.currentCameraFeatures = Qt.binding(root._features)
            if (dialogLoader.item)
                dialogLoader.item.close()
            mouseMove(root, root.width - 1, root.height - 1)
        }

        // Before a camera there are no features: the toggles flip freely, BROADCAST and CAPTURE are
        // off. While joining BROADCAST stays off.
        function test_0_without_a_camera() {
            compare(cameraStateMachine.notconnected, true)
            compare([broadcast.text, broadcast.enabled, capture.enabled], ["BROADCAST", false, false])
            click(timelapseToggle)
            compare(timelapseToggle.toggled, true)
            compare(dialogLoader.item, null)
            click(bracketingToggle)
            compare([timelapseToggle.toggled, bracketingToggle.toggled], [false, true])
            compare(cameraControlGroup.groupStatusText, "bracket")
            verify(rig().startConnecting(false))
            tryCompare(cameraStateMachine, "state", "connecting")
            compare([broadcast.text, broadcast.enabled, broadcast.toggled], ["BROADCAST", false, false])
            gCameraManager.disconnect()
            tryCompare(cameraStateMachine, "state", "notconnected")
        }

        // BROADCAST by the camera's reports: look, and what a click sends.
        function test_broadcast_by_machine_state_data() {
            return [
                { tag: "standby", power: false, capture: 0, text: "BROADCAST", hover: "", mode: 0, enabled: true, sends: 1009 },
                { tag: "broadcasting", power: true, capture: 0, text: "BROADCASTING", hover: "STOP", mode: 1, enabled: true, sends: 1010 },
                { tag: "capturing", power: true, capture: 1, text: "BROADCASTING", hover: "", mode: 1, enabled: false, sends: 0 },
            ]
        }
        function test_broadcast_by_machine_state(data) {
            connectAt(28)
            power(data.power)
            if (data.capture)
                report(data.capture)
            compare([broadcast.text, broadcast.hoverText, broadcast.mode, broadcast.enabled],
                    [data.text, data.hover, data.mode, data.enabled])
            shoot("cameraControl-" + data.tag)
            rig().clearCameraRequests()
            click(broadcast)
            flush()
            compare([rig().cameraRequests(1009), rig().cameraRequests(1010)],
                    [data.sends === 1009 ? 1 : 0, data.sends === 1010 ? 1 : 0])
        }

        // A low battery while a medium is in disables BROADCAST when it becomes low.
        function test_a_low_battery_disables_broadcast() {
            connectAt(28)
            compare(broadcast.enabled, true)
            powerGroup.batteryLevelLow = true
            compare(broadcast.enabled, false)
            powerGroup.batteryLevelLow = false
            media(false)
            powerGroup.batteryLevelLow = true
            compare(broadcast.enabled, true)
        }

        // CAPTURE and the group's status by phase, toggle and the camera's capture state.
        function test_capture_looks_data() {
            return [
                { tag: "stopping", phase: "_stoppingCapturing", toggle: null, state: 1, text: "STOPPING", hover: "", mode: 0, toggled: false, enabled: false, status: "capturing" },
                { tag: "starting time-lapse", phase: "_startingCapturing", toggle: "timelapse", state: 0, text: "TAKING TIME-LAPSE", hover: "", mode: 2, toggled: true, enabled: true, status: "time-lapse" },
                { tag: "starting bracketing", phase: "_startingCapturing", toggle: "bracketing", state: 0, text: "BRACKETING", hover: "", mode: 2, toggled: true, enabled: true, status: "bracket" },
                { tag: "starting", phase: "_startingCapturing", toggle: null, state: 0, text: "CAPTURING", hover: "", mode: 2, toggled: true, enabled: true, status: "video" },
                { tag: "standby time-lapse", phase: null, toggle: "timelapse", state: 0, text: "TIME-LAPSE", hover: "", mode: 0, toggled: false, enabled: true, status: "time-lapse" },
                { tag: "standby bracketing", phase: null, toggle: "bracketing", state: 0, text: "BRACKET", hover: "", mode: 0, toggled: false, enabled: true, status: "bracket" },
                { tag: "standby", phase: null, toggle: null, state: 0, text: "CAPTURE", hover: "", mode: 0, toggled: false, enabled: true, status: "video" },
                { tag: "capturing time-lapse", phase: null, toggle: null, state: 3, text: "TAKING TIME-LAPSE", hover: "STOP", mode: 2, toggled: true, enabled: true, status: "taking time-lapse" },
                { tag: "capturing bracketing", phase: null, toggle: null, state: 5, text: "BRACKETING", hover: "STOP", mode: 2, toggled: true, enabled: true, status: "bracketing" },
                { tag: "capturing", phase: null, toggle: null, state: 1, text: "CAPTURING", hover: "STOP", mode: 2, toggled: true, enabled: true, status: "capturing" },
            ]
        }
        function test_capture_looks(data) {
            connectAt(28)
            power(true)
            cameraControlGroup.stallInterval = 600000
            if (data.state)
                report(data.state)
            if (data.toggle === "timelapse")
                timelapseToggle.toggled = true
            if (data.toggle === "bracketing")
                bracketingToggle.toggled = true
            resetPhases()
            if (data.phase)
                capture[data.phase] = true
            compare([capture.text, capture.hoverText, capture.mode, capture.toggled, capture.enabled],
                    [data.text, data.hover, data.mode, data.toggled, data.enabled])
            compare(cameraControlGroup.groupStatusText, data.status)
            if (data.tag === "stopping" || data.tag === "capturing time-lapse")
                shoot("cameraControl-" + data.tag.replace(" ", "-"))
        }

        // What the camera receives for each kind of start.
        function test_start_requests_data() {
            return [
                { tag: "video", toggle: null, interval: 14, duration: 2, id: 1026, width: 4, fields: [] },
                { tag: "time-lapse half a second no limit", toggle: "timelapse", interval: 2, duration: 38, id: 1051, width: 4, fields: [1, 14, 0] },
                { tag: "time-lapse a tenth no limit", toggle: "timelapse", interval: 0, duration: 38, id: 1051, width: 4, fields: [1, 2, 0] },
                { tag: "time-lapse 30 s for 3 minutes", toggle: "timelapse", interval: 14, duration: 2, id: 1051, width: 4, fields: [1, 899, 5400] },
                { tag: "bracketing", toggle: "bracketing", interval: 14, duration: 2, id: 1044, width: 4, fields: [1] },
            ]
        }
        function test_start_requests(data) {
            connectAt(28)
            power(true)
            intervalSlider.sliderComponent.value = data.interval
            durationSlider.sliderComponent.value = data.duration
            if (data.toggle)
                click(data.toggle === "timelapse" ? timelapseToggle : bracketingToggle)
            rig().clearCameraRequests()
            click(capture)
            // The second click falls into the starting phase.
            click(capture)
            flush()
            compare(rig().cameraRequests(data.id), 1)
            compare(rig().lastCameraRequest(data.id, data.width).slice(0, data.fields.length), data.fields)
            compare([rig().cameraRequests(1026) + rig().cameraRequests(1051) + rig().cameraRequests(1044)], [1])
        }

        // With the camera's automatic exposure on, bracketing sends nothing and leaves CAPTURE as it was.
        function test_bracketing_needs_manual_exposure() {
            connectAt(28)
            power(true)
            rig().sendExposure(1000, 0, 1, -1, -1)
            tryVerify(function() { return device().exposure.autoexposure === 1 }, 5000, "automatic exposure on")
            click(bracketingToggle)
            rig().clearCameraRequests()
            click(capture)
            flush()
            compare(rig().cameraRequests(1044), 0)
            compare(capture.text, "BRACKET")
            rig().sendExposure(1000, 0, 0, -1, -1)
            tryVerify(function() { return device().exposure.autoexposure === 0 }, 5000, "automatic exposure off")
        }

        // Stopping: one 1027, "STOPPING" and disabled until the stall time after the camera's end report.
        function test_stop_shows_stopping_until_after_the_end_report() {
            compare(cameraControlGroup.stallInterval, 2000)
            connectAt(28)
            power(true)
            report(1)
            cameraControlGroup.stallInterval = 400
            tryCompare(capture, "_stoppingCapturing", false)
            rig().clearCameraRequests()
            click(capture)
            flush()
            compare(rig().cameraRequests(1027), 1)
            compare([capture.text, capture.enabled], ["STOPPING", false])
            var endedAt = 0
            var clearedAt = 0
            var stampEnd = function() { if (!device().capturing) endedAt = Date.now() }
            var stampClear = function() { if (capture.text !== "STOPPING" && clearedAt === 0) clearedAt = Date.now() }
            device().capturingChanged.connect(stampEnd)
            capture.textChanged.connect(stampClear)
            rig().sendCaptureState(0)
            tryVerify(function() { return clearedAt > 0 }, 5000, "CAPTURE leaves STOPPING")
            device().capturingChanged.disconnect(stampEnd)
            capture.textChanged.disconnect(stampClear)
            verify(endedAt > 0)
            // Coarse timers may fire up to 5 % early.
            verify(clearedAt - endedAt >= 380, "STOPPING for " + (clearedAt - endedAt) + " ms")
            compare([capture.text, capture.enabled], ["CAPTURE", true])
        }

        // CAPTURE works in standby too: the camera's answer that it captures (the machine stays in
        // standby, its capturing needs broadcasting) shows the capture running, locks the toggles, and
        // a second click stops it instead of sending another start.
        function test_a_capture_in_standby_can_be_stopped() {
            connectAt(28)
            cameraControlGroup.stallInterval = 300
            rig().clearCameraRequests()
            click(capture)
            flush()
            compare(rig().cameraRequests(1026), 1)
            report(1)
            compare(cameraStateMachine.state, "standby")
            tryCompare(capture, "_startingCapturing", false, 5000)
            compare([capture.text, capture.hoverText, capture.toggled], ["CAPTURING", "STOP", true])
            compare([timelapseToggle.enabled, bracketingToggle.enabled], [false, false])
            compare(cameraControlGroup.groupStatusText, "capturing")
            shoot("cameraControl-capturing-in-standby")
            click(capture)
            flush()
            compare([rig().cameraRequests(1026), rig().cameraRequests(1027)], [1, 1])
            compare(capture.text, "STOPPING")
            report(0)
            tryCompare(capture, "text", "CAPTURE", 5000)
            compare([timelapseToggle.enabled, bracketingToggle.enabled], [true, true])
        }

        // A start that no capture report follows clears after the time-out, and CAPTURE starts again.
        function test_an_unanswered_start_clears_after_the_time_out() {
            compare(cameraControlGroup.startTimeout, 10000)
            connectAt(28)
            power(true)
            cameraControlGroup.startTimeout = 300
            rig().clearCameraRequests()
            click(capture)
            compare(capture.text, "CAPTURING")
            tryCompare(capture, "text", "CAPTURE", 5000)
            click(capture)
            flush()
            compare(rig().cameraRequests(1026), 2)
        }

        // A capture another client started turns on the toggle of its kind and off the other.
        function test_a_capture_started_elsewhere_sets_the_toggles_data() {
            return [
                { tag: "time-lapse over bracketing", before: "bracketing", state: 3, timelapse: true, bracketing: false },
                { tag: "bracketing over time-lapse", before: "timelapse", state: 5, timelapse: false, bracketing: true },
                { tag: "video over time-lapse", before: "timelapse", state: 1, timelapse: false, bracketing: false },
            ]
        }
        function test_a_capture_started_elsewhere_sets_the_toggles(data) {
            connectAt(28)
            power(true)
            if (data.before === "timelapse")
                timelapseToggle.toggled = true
            else
                bracketingToggle.toggled = true
            report(data.state)
            compare([timelapseToggle.toggled, bracketingToggle.toggled], [data.timelapse, data.bracketing])
            compare([timelapseToggle.enabled, bracketingToggle.enabled], [false, false])
        }

        // A full medium disables CAPTURE, during a capture too; a camera without a storage module has none.
        function test_full_medium_and_no_storage_module() {
            connectAt(28)
            power(true)
            report(1)
            compare(capture.enabled, true)
            cameraControlGroup.mediaFull = true
            compare(capture.enabled, false)
            cameraControlGroup.mediaFull = false
            report(0)
            var features = JSON.parse(JSON.stringify(root._features()))
            features.mediaModule = false
            root.currentCameraFeatures = features
            compare(capture.visible, false)
            compare(timelapseToggle.visible, true)
        }

        // The notes line by toggle, medium and running time-lapse.
        function test_notes_data() {
            return [
                { tag: "no medium, time-lapse", media: false, toggle: "timelapse", state: 0, state_: "mediaNotPresent", label: "infoLabel", text: "No SSD found" },
                { tag: "no medium, bracketing", media: false, toggle: "bracketing", state: 0, state_: "mediaNotPresent", label: "infoLabel", text: "No SSD found" },
                { tag: "no medium during a time-lapse", media: false, toggle: null, state: 3, state_: "mediaNotPresent", label: "infoLabel", text: "No SSD found" },
                { tag: "bracketing", media: true, toggle: "bracketing", state: 0, state_: "bracketingToggled", label: "infoLabel", text: "1 s / 31 exp" },
                { tag: "time-lapse running", media: true, toggle: null, state: 3, state_: "timelapseRunning", label: "timelapseSettingsLabel", text: "Estimated time left" },
                { tag: "video without medium", media: false, toggle: null, state: 0, state_: "", label: null, text: "" },
            ]
        }
        function test_notes(data) {
            connectAt(28)
            power(true)
            if (data.state)
                report(data.state)
            if (data.toggle)
                click(data.toggle === "timelapse" ? timelapseToggle : bracketingToggle)
            media(data.media)
            compare(notes.state, data.state_)
            if (data.label) {
                var label = data.label === "infoLabel" ? infoLabel : timelapseLabel
                compare(label.text, data.text)
                tryCompare(notes, "opacity", 1, 3000)
                tryCompare(label, "opacity", 1, 3000)
                tryVerify(function() { return inkPixels(notes) > 10 }, 3000, "the note is drawn")
            } else {
                tryCompare(notes, "opacity", 0, 3000)
                tryVerify(function() { return inkPixels(notes) === 0 }, 3000, "no note is drawn")
            }
            if (data.tag === "bracketing")
                shoot("cameraControl-notes-bracketing")
            if (!data.media)
                media(true)
        }

        // A plain capture: the clock unfolds over 400 ms and counts up with frame digits.
        function test_a_plain_capture_unfolds_the_clock_and_counts_up() {
            connectAt(28)
            power(true)
            tryCompare(clock, "visible", false, 3000)
            var startedAt = 0
            var openAt = 0
            var stampStart = function() { if (device().capturing) startedAt = Date.now() }
            // A state change sets its end values and the transition then starts them from where they were:
            // the clock is open once its height comes back to the label's from below.
            var opening = false
            var stampOpen = function() {
                if (clock.height < clockLabel.height)
                    opening = true
                else if (opening && openAt === 0)
                    openAt = Date.now()
            }
            device().capturingChanged.connect(stampStart)
            clock.heightChanged.connect(stampOpen)
            rig().sendCaptureState(1)
            tryVerify(function() { return openAt > 0 }, 5000, "the clock unfolds")
            device().capturingChanged.disconnect(stampStart)
            clock.heightChanged.disconnect(stampOpen)
            verify(openAt - startedAt >= 350, "unfolded in " + (openAt - startedAt) + " ms")
            compare(clockLabel.framesVisible, true)
            compare(clockLabel.enabled, true)
            var first = clockLabel.getTime()
            tryVerify(function() { return clockLabel.getTime() > first + 3 }, 5000, "the clock counts up")
            tryVerify(function() { return brightPixels(clock) > 20 }, 3000, "the digits are drawn")
            compare(notes.opacity, 0)
            shoot("cameraControl-capturing-clock")
        }

        // A time-lapse of 3 minutes counts down from 5400 frames to 0 and stays there; without a limit
        // the clock reads "Elapsed time" and counts up.
        function test_a_timelapse_clock_counts_the_time_left() {
            connectAt(28)
            power(true)
            timelapseToggle.toggled = true
            durationSlider.sliderComponent.value = 2
            rig().sendTimelapseSettings(1, 900, 5400, 0)
            tryCompare(device(), "timelapseCaptureTime", 5400)
            report(3)
            tryCompare(timelapseLabel, "opacity", 1, 3000)
            compare(timelapseLabel.text, "Estimated time left")
            compare(clockLabel.framesVisible, false)
            var first = clockLabel.getTime()
            verify(first <= 5400 && first > 5300, "starts near 3 minutes: " + first)
            tryVerify(function() { return clockLabel.getTime() < first - 3 }, 5000, "the clock counts down")
            rig().sendTimelapseSettings(1, 900, 5400, 6000)
            tryCompare(device(), "timelapseElapsedFrames", 6000)
            compare(clockLabel.getTime(), 0)
            shoot("cameraControl-timelapse-clock")

            durationSlider.sliderComponent.value = 38
            compare(timelapseLabel.text, "Elapsed time")
            var elapsed = clockLabel.getTime()
            verify(elapsed >= 6000, "counts the elapsed frames: " + elapsed)
        }

        // After a capture the frozen time stays until the hide timer; a new capture keeps it open; a
        // lost camera folds it at once.
        function test_the_frozen_clock_stays_then_folds() {
            compare(hideTimer.interval, 60000)
            connectAt(28)
            power(true)
            report(1)
            tryCompare(clock, "height", clockLabel.height, 3000)
            hideTimer.interval = 300
            report(0)
            compare(clock.state, "stopped")
            compare(clockLabel.enabled, false)
            report(1)
            compare(hideTimer.running, false)
            report(0)
            tryCompare(clock, "state", "", 3000)
            tryCompare(clock, "visible", false, 3000)

            hideTimer.interval = 60000
            report(1)
            report(0)
            compare(clock.state, "stopped")
            rig().dropCamera()
            tryCompare(gCameraManager, "activeCaptureDevice", null, 5000)
            compare(clock.state, "")
            protocol = 0
        }

        // The time-lapse settings: the status text, the camera's reported values, the lock while the
        // time-lapse runs, and a camera found in the middle of one opening the group.
        function test_timelapse_settings_follow_the_camera() {
            connectAt(28)
            power(true)
            click(timelapseToggle)
            tryCompare(timelapseSettingsGroup, "isOpen", true)
            durationSlider.sliderComponent.value = 38
            compare(timelapseSettingsGroup.statusText, "30 s, Infinite")
            durationSlider.sliderComponent.value = 0
            compare(timelapseSettingsGroup.statusText, "30 s, 1 m")
            shoot("cameraControl-timelapse-settings", function() { return fullyShown(durationSlider) })

            rig().sendTimelapseSettings(1, 3, 5400, 0)
            tryCompare(device(), "timelapseInterval", 0.1)
            compare(intervalSlider.sliderComponent.value, 0)
            tryCompare(durationSlider.sliderComponent, "value", 2)
            intervalSlider.sliderComponent.value = 14
            rig().sendTimelapseSettings(1, 1350, 0, 0)
            tryCompare(device(), "timelapseInterval", 45)
            compare(intervalSlider.sliderComponent.value, 0)

            report(3)
            compare([intervalSlider.enabled, durationSlider.enabled], [false, false])
            report(0)
            compare([intervalSlider.enabled, durationSlider.enabled], [true, true])

            power(false)
            compare(timelapseSettingsGroup.isOpen, false)
            rig().sendCaptureState(3)
            tryCompare(device(), "timelapseRunning", true)
            power(true)
            tryCompare(timelapseSettingsGroup, "isOpen", true)
        }

        // The sensors group: a report selects its tab without a request back, a tab chosen sends one,
        // a capture locks the tabs, an unknown mode falls back to the first tab with a warning.
        function test_sensor_rate_follows_the_camera_and_sends_the_choice() {
            connectAt(28)
            power(true)
            tryCompare(cameraModeGroup, "statusText", "ALL")
            compare(selector.currentIndex, 0)
            rig().clearCameraRequests()
            rig().sendRateControl(1, 1, 126, 1, 1)
            tryCompare(selector, "currentIndex", 1)
            compare(cameraModeGroup.statusText, "4 MIDDLE")
            flush()
            compare(rig().cameraRequests(1037), 0)

            rig().sendRateControl(126, 126, 126, 126, 126)
            tryCompare(selector, "currentIndex", 0)
            flush()
            compare(rig().cameraRequests(1037), 0)
            cameraModeGroup.isOpen = true
            tryVerify(function() { return fullyShown(selector) }, 3000, "the sensors group is open")
            var tab = tabButtons(selector)[1]
            mouseMove(tab, tab.width / 2, tab.height / 2)
            mouseClick(tab, tab.width / 2, tab.height / 2)
            compare(selector.currentIndex, 1)
            flush()
            compare(rig().cameraRequests(1037), 1)
            compare(rig().lastCameraRequest(1037, 1).slice(0, 5), [1, 1, -5, 1, 1])
            rig().sendRateControl(1, 1, 126, 1, 1)
            tryCompare(device(), "rateControl", CaptureDevice.MiddleCameras)

            report(1)
            compare([rateNote.state, selector.enabled], ["capturing", false])
            compare(rateNote.visible, false)
            report(0)
            compare(selector.enabled, true)

            clearConsoleMessages()
            rig().sendRateControl(126, 126, 1, 1, 1)
            tryCompare(device(), "rateControl", CaptureDevice.TopCameras)
            compare(selector.currentIndex, 0)
            compare(consoleMessageCount("Invalid rateControlMode 1"), 1)
        }

        // Protocol 17: no time-lapse or bracketing in the firmware, each toggle says so and stays off.
        function test_y_missing_features_open_the_notice_data() {
            return [
                { tag: "time-lapse", toggle: "timelapse", text: "Camera firmware does not support Timelapse" },
                { tag: "bracketing", toggle: "bracketing", text: "Camera firmware does not support Bracketing" },
            ]
        }
        function test_y_missing_features_open_the_notice(data) {
            connectAt(17)
            var toggle = data.toggle === "timelapse" ? timelapseToggle : bracketingToggle
            click(toggle)
            verify(dialogLoader.item !== null, "the notice is made")
            tryCompare(dialogLoader.item, "visible", true)
            compare(dialogLoader.item.text, data.text)
            compare(toggle.toggled, false)
            dialogLoader.item.close()
        }

        // A firmware without rate control: the note unfolds over 200 ms and the tabs are off. Protocol 7:
        // no rate control, and a start the camera cannot take clears after the time-out.
        function test_z_an_old_camera() {
            connectAt(28)
            power(true)
            cameraModeGroup.isOpen = true
            tryCompare(rateNote, "state", "supported")
            var fullAt = 0
            var opening = false
            var stamp = function() {
                if (rateNote.opacity < 1)
                    opening = true
                else if (opening && fullAt === 0)
                    fullAt = Date.now()
            }
            rateNote.opacityChanged.connect(stamp)
            var features = JSON.parse(JSON.stringify(root._features()))
            features.rateControl = false
            var firstAt = Date.now()
            root.currentCameraFeatures = features
            tryVerify(function() { return fullAt > 0 }, 5000, "the note unfolds")
            rateNote.opacityChanged.disconnect(stamp)
            verify(fullAt - firstAt >= 150, "unfolded in " + (fullAt - firstAt) + " ms")
            compare(selector.enabled, false)
            root.currentCameraFeatures = Qt.binding(root._features)
            tryCompare(rateNote, "visible", false, 3000)

            connectAt(7)
            power(true)
            compare(root.currentCameraFeatures.rateControl, false)
            cameraModeGroup.isOpen = true
            compare([rateNote.state, selector.enabled], ["notsupported", false])
            cameraModeGroup.isOpen = true
            tryCompare(rateNote, "height", rateNote.children[0].height + 26, 3000)
            shoot("cameraControl-sensors-not-supported", function() { return fullyShown(rateNote) })

            // A camera lost and found again: clicks are ignored for the stall time after the loss.
            tryCompare(capture, "_initializing", false, 5000)
            cameraControlGroup.startTimeout = 300
            rig().clearCameraRequests()
            click(capture)
            compare(capture.text, "CAPTURING")
            tryCompare(capture, "text", "CAPTURE", 5000)
            flush()
            compare(rig().cameraRequests(1026), 0)
        }
    }
}
