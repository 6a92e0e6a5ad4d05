import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import XVT 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The side panel's power, storage, temperature and audio groups over the real camera manager and
// the loopback camera: every battery, storage and temperature value arrives as the camera's report.
// The storage gauge on its own beside them, driven as its group drives it.
Rectangle {
    id: root
    width: 870
    height: 520
    color: Style.color.background

    // The main window's and the side panel's names the groups read.
    readonly property var gCameraManager: host.gCameraManager
    readonly property var gFrameSourceControl: host.gFrameSourceControl
    property var featuresOverride: null
    readonly property var currentCameraFeatures: {
        if (featuresOverride)
            return featuresOverride
        var device = gCameraManager.activeCaptureDevice
        return device && device.features.features ? device.features.features : null
    }
    readonly property bool connectionEstablished: cameraStateMachine.standby || cameraStateMachine.broadcasting
                                                  || cameraStateMachine.capturing
    // The side panel's: the menu of the storage group pops up in this window.
    property bool debug: false

    RigHost {
        id: host
    }

    CameraConnectionState {
        id: cameraStateMachine
        debug: false
        function disconnect() {
            gCameraManager.disconnect()
        }
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    Column {
        id: leftColumn
        x: 0
        width: 330
        PowerGroup {
            id: powerGroup
            width: 330
            headerStatusObjectName: "powerStatus"
            connectionEstablished: root.connectionEstablished
        }
        StorageGroup {
            id: storageGroup
            width: 330
            headerStatusObjectName: "storageStatus"
            isOpen: false
            connectionEstablished: root.connectionEstablished
        }
    }

    Column {
        id: rightColumn
        x: 340
        width: 330
        TemperatureGroup {
            id: temperatureGroup
            width: 330
        }
        AudioGroup {
            id: audioGroup
            width: 330
        }
    }

    // As its group drives it, without the group's rules.
    SorvantaStorageBar {
        id: bar
        x: 740
        y: 20
    }

    SignalSpy {
        id: batteryLowSpy
        target: powerGroup
        signalName: "batteryLevelLowChanged"
    }

    // The time is the last part of a storage report.
    SignalSpy {
        id: storageSpy
        target: gCameraManager.activeCaptureDevice
        signalName: "mediaTimeCapacityChanged"
    }

    TestCase {
        id: testCase
        name: "CameraStatusGroups"
        when: windowShown

        // Bytes the camera records in a second: its storage report's free time is its free bytes
        // over this.
        readonly property real recordingBytesPerSecond: 165888000
        readonly property real gigabyte: 1000000000
        readonly property real ringRadius: 58.5
        readonly property real smallRingRadius: 43

        function device() { return gCameraManager.activeCaptureDevice }
        function batteryBar() { return findChild(powerGroup, "batteryBar") }
        function storageBar() { return findChild(storageGroup, "storageBar") }
        function item(group, name) { return findChild(group, name) }

        // A click on the dialog's button: the pointer's events reach its window whichever window
        // has the keys.
        function press(dialog, label) {
            var button = driver.findButton(dialog.contentItem, label)
            verify(button !== null, "button " + label)
            tryVerify(function() { return button.width > 0 && button.visible }, 3000, label + " is laid out")
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button, button.width / 2, button.height / 2)
        }
        function ensureConnected() {
            if (gCameraManager.connectionStatus !== CameraManager.Connected)
                verify(host.rig.connectCamera(), "the loopback camera is connected")
            tryCompare(cameraStateMachine, "standby", true)
        }
        // A report of the camera reached the device once the device shows its value.
        function battery(power, capacity, present) {
            host.rig.sendBattery(power, capacity, present === undefined ? true : present)
            tryVerify(function() {
                var d = device()
                return d.batteryCapacity === capacity && d.powerConnected === power
                        && d.batteryPresent === (present === undefined ? true : present)
                        && batteryBar().__batteryCapacityReceived
            }, 5000, "the battery report arrived")
        }
        function storage(present, status, freeBytes, totalBytes, progress) {
            storageSpy.clear()
            host.rig.sendStorage(present, status, freeBytes, totalBytes, progress === undefined ? 0 : progress)
            storageSpy.wait(5000)
        }
        // The group's content has slid open.
        function awaitOpen(group) {
            var container = group.children[1]
            tryVerify(function() {
                return container.opacity === 1
                        && container.height === container.children[0].height + group.topMargin + group.bottomMargin
            }, 3000, group.label + " is open")
        }
        function temperatures(surface, core) {
            host.rig.sendTemperatures(surface, core)
            tryVerify(function() {
                return device().temperatureSurface === surface && device().temperatureProcessor === core
            }, 5000, "the temperature report arrived")
        }
        // Everything the camera was sent before this has arrived once the state request has.
        function flushRequests() {
            var before = host.rig.cameraRequests(1014)
            gCameraManager.updateState()
            tryVerify(function() { return host.rig.cameraRequests(1014) > before }, 5000, "the state request arrived")
        }

        // The pixel of the grab of root at the angle (degrees counter-clockwise from 12 o'clock for
        // the circle bars, clockwise for the temperature gauges) and radius from the centre of the
        // item's ring.
        function ringPixel(image, ringItem, degrees, radius, clockwise) {
            var a = degrees * Math.PI / 180
            var centre = ringItem.mapToItem(root, ringItem.width / 2, ringItem.height / 2)
            var x = Math.floor(centre.x + (clockwise ? 1 : -1) * radius * Math.sin(a))
            var y = Math.floor(centre.y - radius * Math.cos(a))
            return [image.red(x, y), image.green(x, y), image.blue(x, y)]
        }
        function rgb(colour) {
            return [Math.round(colour.r * 255), Math.round(colour.g * 255), Math.round(colour.b * 255)]
        }
        function near(actual, colour, what) {
            var expected = rgb(colour)
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(actual[i] - expected[i]) <= 6, what + ": " + actual + " against " + expected)
        }
        function unlike(actual, colour, what) {
            var expected = rgb(colour)
            verify(Math.abs(actual[0] - expected[0]) + Math.abs(actual[1] - expected[1])
                   + Math.abs(actual[2] - expected[2]) > 60, what + ": " + actual + " is not " + expected)
        }
        // The header shows the group's status in the colour of its mode once the words have slid in.
        function headerShows(group, labelName) {
            var colours = [Style.color.foregroundMedium, Style.color.activeBright, Style.color.attentionBright,
                           Style.color.remoteBright, Style.color.warning]
            // The incoming word of the header's label carries the name; the label is its grandparent's parent.
            var label = item(group, labelName)
            var header = label.parent.parent.parent
            tryVerify(function() {
                return !header.__sliding && label.text === group.statusText
                        && Qt.colorEqual(label.color, colours[group.mode])
            }, 3000, group.label + " shows " + group.statusText + " in its mode's colour: " + label.text)
        }
        // The temperature gauge's ring area (its second child, under the caption).
        function gaugeArea(gauge) { return gauge.children[1] }
        // The circle bars' colours have settled once their value texts have.
        function colourSettles(circleBar, colour) {
            tryVerify(function() { return Qt.colorEqual(circleBar.valueTextItem.color, colour) }, 2000,
                      "colour " + circleBar.valueTextItem.color + " against " + colour)
        }
        function findIcon(node, name) {
            if (node.source !== undefined && String(node.source).indexOf(name) >= 0 && node.clicked !== undefined)
                return node
            for (var i = 0; i < node.children.length; ++i) {
                var found = findIcon(node.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function initTestCase() {
            compare(host.rig.error, "")
            ensureConnected()
            // The rings jump to their values: the glide is the kit's, and only slows the run.
            bar.valueTransitionEnabled = false
            batteryBar().valueTransitionEnabled = false
        }

        function init() {
            ensureConnected()
            // Entering the format face switches the glide back on.
            storageBar().valueTransitionEnabled = false
            bar.valueTransitionEnabled = false
            root.featuresOverride = null
            mouseMove(root, root.width - 1, root.height - 1)
        }

        function test_a_before_the_first_battery_and_storage_report() {
            var b = batteryBar()
            verify(powerGroup.enabled)
            compare(b.__batteryCapacityReceived, false)
            compare(b.__batteryPresentReceived, false)
            compare(b.batteryValue, 100)
            compare(b.value, 1)
            compare(b.showError, true, "no battery reported yet")
            compare(b.valueState, b.valueStateCritical)
            compare(powerGroup.batteryLevelLow, false, "an unknown battery is not a low one")
            compare(batteryLowSpy.count, 0)
            compare(powerGroup.mode, powerGroup.normalMode)
            compare(powerGroup.isOpen, false)
            compare(storageGroup.mediaFull, true, "nothing is known free before the first report")
        }

        function test_audio_gain_range_steps_and_auto_gain() {
            var slider = audioGroup.audioGainSlider
            compare(audioGroup.audioGainValue, 10)
            compare(slider.valueText, "10.0")
            var inner = slider.sliderComponent
            compare(inner.stepSize, 0.2)
            audioGroup.isOpen = true
            awaitOpen(audioGroup)
            // Dragged beyond either end of the rail, it stops at the ends.
            mouseMove(inner, inner.width - 10, 6)
            mousePress(inner, inner.width - 10, 6)
            mouseMove(inner, inner.width + 100, 6, -1, Qt.LeftButton)
            mouseRelease(inner, inner.width + 100, 6)
            compare(audioGroup.audioGainValue, 20)
            compare(slider.valueText, "20.0")
            mouseMove(inner, 0, 6)
            mouseClick(inner, 0, 6)
            compare(audioGroup.audioGainValue, 0)
            compare(slider.valueText, "0.0")
            // Between them, on a step of 0.2.
            var x = 6 + (inner.width - 12) * 0.33
            mouseMove(inner, x, 6)
            mouseClick(inner, x, 6)
            var gain = audioGroup.audioGainValue
            verify(gain > 6 && gain < 7.4, "a third of the way: " + gain)
            fuzzyCompare(gain * 5, Math.round(gain * 5), 1e-9)
            compare(slider.valueText, gain.toFixed(1))

            var toggle = findIcon(slider, "icon-auto-34")
            verify(toggle !== null)
            mouseMove(toggle, toggle.width / 2, toggle.height / 2)
            mouseClick(toggle)
            compare(audioGroup.audioAutoGain, true)
            verify(!inner.enabled, "automatic gain greys the slider")
            mouseMove(inner, inner.width - 1, 6)
            mouseClick(inner, inner.width - 1, 6)
            compare(audioGroup.audioGainValue, gain, "and keeps the gain")
            mouseClick(toggle)
            compare(audioGroup.audioAutoGain, false)
            verify(inner.enabled)
            audioGroup.isOpen = false
        }

        function test_audio_gain_enabled_data() {
            return [
                { tag: "connected, standby", stream: false, capture: 0, enabled: true },
                { tag: "connected and capturing without a stream", stream: false, capture: 1, enabled: false },
                { tag: "connected and capturing with a stream", stream: true, capture: 1, enabled: true },
                { tag: "not connected", stream: false, capture: 0, disconnected: true, enabled: false },
                { tag: "not connected, a stream", stream: true, capture: 0, disconnected: true, enabled: true }
            ]
        }

        // The live-source control streams a capture card's input that delivers clean frames.
        function startStream() {
            var input = host.rig.addSdiInput("Card A")
            verify(host.rig.awaitDeviceThread())
            tryVerify(function() { return gFrameSourceControl.activeFrameDevice !== null }, 5000, "the input is active")
            host.rig.decodeFrames(true, Date.now())
            verify(host.rig.awaitDeviceThread())
            tryCompare(gFrameSourceControl, "signalStatus", FrameSource.Streaming, 5000)
            return input
        }
        function stopStream(input) {
            host.rig.decodeFrames(false, 0)
            host.rig.removeSdiInput(input)
            verify(host.rig.awaitDeviceThread())
            tryVerify(function() { return gFrameSourceControl.signalStatus !== FrameSource.Streaming }, 5000,
                      "the stream ends")
        }

        function test_audio_gain_enabled(data) {
            audioGroup.isOpen = true
            var input = data.stream ? startStream() : -1
            if (!data.stream)
                compare(gFrameSourceControl.signalStatus, FrameSource.NoSignal, "no stream")
            host.rig.sendCaptureState(data.capture)
            tryCompare(device(), "capturing", data.capture !== 0)
            if (data.disconnected) {
                gCameraManager.disconnect()
                tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)
            }
            compare(audioGroup.audioGainSliderEnabled, data.enabled)
            compare(audioGroup.enabled, data.enabled)
            compare(audioGroup.audioGainSlider.enabled, data.enabled)
            compare(audioGroup.isOpen, data.enabled, "a disabled group closes")
            audioGroup.isOpen = false
            if (data.stream)
                stopStream(input)
            if (!data.disconnected) {
                host.rig.sendCaptureState(0)
                tryCompare(device(), "capturing", false)
            }
        }

        function test_battery_capacity_data() {
            return [
                { tag: "100", capacity: 100, value: 1, mode: 1, icon: "good", minutes: "85" },
                { tag: "50", capacity: 50, value: 0.47, mode: 1, icon: "good", minutes: "39", percent: "47" },
                { tag: "20", capacity: 20, value: 0.16, mode: 1, icon: "good", minutes: "13" },
                { tag: "19", capacity: 19, value: 0.15, mode: 4, icon: "low", minutes: "12" },
                { tag: "11", capacity: 11, value: 0.06, mode: 4, icon: "low", minutes: "5" },
                { tag: "10", capacity: 10, value: 0.05, mode: 2, icon: "attention", minutes: "4", low: true },
                { tag: "5", capacity: 5, value: 0, mode: 2, icon: "attention", minutes: "0", low: true },
                { tag: "4", capacity: 4, value: 0, mode: 2, icon: "attention", minutes: "0", percent: "0", low: true }
            ]
        }

        function test_battery_capacity(data) {
            var b = batteryBar()
            // From a full battery, so that the row's level is a change of mode.
            battery(false, 100)
            powerGroup.isOpen = false
            battery(false, data.capacity)
            compare(b.value, data.value)
            compare(b.showError, false)
            compare(powerGroup.mode, data.mode)
            compare(powerGroup.statusText, data.minutes + " MINS")
            compare(powerGroup.batteryLevelLow, !!data.low)
            compare(powerGroup.isOpen, !!data.low, "a critical battery opens the group")
            var icon = item(powerGroup, "powerIcon")
            compare(String(icon.source), "qrc:/images/icon-power-battery-" + data.icon + ".png")
            compare(icon.visible, false, "the sign shows on external power only")
            var notice = item(powerGroup, "powerTextItem")
            tryCompare(notice, "opacity", data.low ? 1 : 0)
            if (data.percent !== undefined) {
                b.timeMode = false
                compare(powerGroup.statusText, data.percent + " %")
                b.timeMode = true
            }
        }

        // A click on the gauge switches the header between minutes and percent.
        function test_battery_click_switches_minutes_and_percent() {
            battery(false, 50)
            var b = batteryBar()
            powerGroup.isOpen = true
            awaitOpen(powerGroup)
            mouseMove(b, b.width / 2, b.height / 2)
            mouseClick(b, b.width / 2, b.height / 2)
            tryCompare(powerGroup, "statusText", "47 %", 2000)
            mouseClick(b, b.width / 2, b.height / 2)
            tryCompare(powerGroup, "statusText", "39 MINS", 2000)
            powerGroup.isOpen = false
        }

        function test_battery_external_power_while_critical() {
            battery(false, 10)
            compare(powerGroup.batteryLevelLow, true)
            var notice = item(powerGroup, "powerTextItem")
            tryCompare(notice, "opacity", 1)
            var lowChanges = batteryLowSpy.count
            battery(true, 10)
            compare(powerGroup.batteryLevelLow, false)
            compare(batteryLowSpy.count, lowChanges + 1)
            compare(powerGroup.statusText, "EXTERNAL")
            compare(powerGroup.mode, powerGroup.attentionMode, "the battery is still critical")
            var icon = item(powerGroup, "powerIcon")
            compare(icon.visible, true)
            compare(String(icon.source), "qrc:/images/icon-power-battery-attention.png")
            tryCompare(notice, "visible", false)
            headerShows(powerGroup, "powerStatus")
            Screenshots.save(powerGroup, "power-external-critical")
        }

        function test_battery_missing_on_external_power() {
            battery(false, 50)
            powerGroup.isOpen = false
            battery(true, 0, false)
            var b = batteryBar()
            compare(b.showError, true)
            compare(b.title, "NO BATTERY")
            compare(powerGroup.statusText, "EXTERNAL")
            compare(powerGroup.mode, powerGroup.attentionMode)
            compare(powerGroup.isOpen, true)
            compare(powerGroup.batteryLevelLow, false)
            compare(String(item(powerGroup, "powerIcon").source), "qrc:/images/icon-power-battery-attention.png")
            battery(false, 50)
        }

        function test_features_without_battery_or_media_module() {
            powerGroup.isOpen = true
            storageGroup.isOpen = true
            root.featuresOverride = { "battery": false, "mediaModule": false }
            compare(powerGroup.enabled, false)
            compare(powerGroup.isOpen, false)
            compare(storageGroup.enabled, false)
            compare(storageGroup.isOpen, false)
            compare(storageGroup.statusText, "Not Supported")
            // A click on a disabled header opens nothing.
            mouseMove(powerGroup, 100, 10)
            mouseClick(powerGroup, 100, 10)
            compare(powerGroup.isOpen, false)
        }

        // The standalone gauge: its fill, colour and texts from what its group gives it.
        function test_storage_bar_fill_and_colour_data() {
            return [
                { tag: "500 total, 100 free", full: 500, free: 100, value: 0.2, state: 1 },
                { tag: "50 free", full: 500, free: 50, value: 0.1, state: 2 },
                { tag: "101 free", full: 500, free: 101, value: 0.202, state: 0 },
                { tag: "no total", full: 0, free: 3, value: 1, state: 0 },
                { tag: "more free than total", full: 10, free: 30, value: 1, state: 0 },
                { tag: "negative free", full: 10, free: -3, value: 0, state: 2 }
            ]
        }

        function test_storage_bar_fill_and_colour(data) {
            bar.showError = false
            bar.formatting = false
            bar.repairing = false
            bar.timeMode = true
            bar.fullCapacity = data.full
            bar.availableCapacity = data.free
            bar.availableTime = 12
            fuzzyCompare(bar.value, data.value, 1e-9)
            compare(bar.valueState, data.state)
            compare(bar.title, "STORAGE")
            compare(bar.text, "MINS LEFT")
            compare(bar.valueText, "12")
            bar.timeMode = false
            compare(bar.text, "GB LEFT")
            compare(bar.valueText, String(data.free))
            fuzzyCompare(bar.value, data.value, 1e-9, "the ring fills by capacity in both views")
            bar.timeMode = true
        }

        function test_storage_bar_faces() {
            bar.fullCapacity = 500
            bar.availableCapacity = 100
            bar.showError = false
            bar.formatting = false
            bar.repairing = false
            // Error wins over a running format.
            bar.formatting = true
            bar.showError = true
            bar.errorTitle = "NO MEDIA"
            compare(bar.title, "NO MEDIA")
            compare(bar.valueText, "-")
            compare(bar.valueState, bar.valueStateCritical)
            compare(bar.modeToggleEnabled, false)
            bar.showError = false
            // Formatting and repairing together read as formatting.
            bar.repairing = true
            compare(bar.title, "FORMATTING")
            compare(bar.valueState, bar.valueStateCritical)
            bar.formatting = false
            compare(bar.title, "REPAIRING")
            bar.repairing = false
            compare(bar.progress, 0)
            // Disabled without an error: a full ring and a dash.
            bar.enabled = false
            compare(bar.value, 1)
            compare(bar.valueText, "-")
            compare(bar.title, "")
            bar.enabled = true
            compare(bar.title, "STORAGE")
        }

        function test_storage_bar_progress_kept_while_busy() {
            bar.formatting = false
            bar.repairing = false
            bar.progress = 55
            bar.repairing = true
            bar.formatting = true
            bar.formatting = false
            compare(bar.progress, 55, "a repair still running keeps it")
            bar.repairing = false
            compare(bar.progress, 0)
        }

        // Entering the format face draws the ring at its progress at once instead of sweeping there.
        function test_storage_bar_format_starts_at_its_progress() {
            bar.showError = false
            bar.fullCapacity = 10
            bar.availableCapacity = 0
            bar.availableCapacity = 10
            tryCompare(bar, "_value", 1, 2000)
            bar.valueTransitionEnabled = true
            bar.progress = 40
            bar.formatting = true
            compare(bar._value, 0.4)
            compare(bar.valueText, "40%")
            colourSettles(bar, Style.color.attention)
            compare(bar._value, 0.4)
            var image = grabImage(root)
            near(ringPixel(image, bar, 100, ringRadius), Style.color.attention, "lit at 100 degrees")
            unlike(ringPixel(image, bar, 200, ringRadius), Style.color.attention, "dark at 200 degrees")
            bar.progress = 50
            // Then it follows the progress smoothly.
            verify(bar._value < 0.5)
            tryCompare(bar, "_value", 0.5, 5000)
            bar.formatting = false
            bar.valueTransitionEnabled = false
        }

        function test_storage_bar_click_switches_the_view() {
            bar.showError = true
            mouseMove(bar, bar.width / 2, bar.height / 2)
            mouseClick(bar, bar.width / 2, bar.height / 2)
            compare(bar.initialMode, true)
            wait(400)
            compare(bar.timeMode, true, "a click on the error face does nothing")
            bar.showError = false
            bar.fullCapacity = 500
            bar.availableCapacity = 100
            var clicked = Date.now()
            var switched = 0
            var stamp = function() { if (!bar.timeMode) switched = Date.now() }
            bar.timeModeChanged.connect(stamp)
            mouseClick(bar, bar.width / 2, bar.height / 2)
            compare(bar.initialMode, false, "the indicator switches at the click")
            compare(bar.timeMode, true)
            tryCompare(bar, "text", "GB LEFT", 3000)
            bar.timeModeChanged.disconnect(stamp)
            // 300 ms of fade and pause; animations end on a frame, up to one frame early.
            verify(switched - clicked >= 250, "after the fade and the pause: " + (switched - clicked))
            tryCompare(bar.valueTextItem, "opacity", 1)
            bar.timeMode = true
        }

        function test_storage_capacity_data() {
            return [
                { tag: "100 of 500 GB", free: 100 * gigabyte, total: 500 * gigabyte, capacity: 100, minutes: 10,
                  mode: 4 },
                { tag: "50 of 500 GB", free: 50 * gigabyte, total: 500 * gigabyte, capacity: 50, minutes: 5, mode: 2,
                  notice: "Low storage level." },
                { tag: "101 of 500 GB", free: 101 * gigabyte, total: 500 * gigabyte, capacity: 101, minutes: 10,
                  mode: 1 },
                { tag: "a byte short of 1 GB", free: 999999999, total: 500 * gigabyte, capacity: 0, minutes: 0,
                  mode: 2, full: true, notice: "Storage space is full." },
                { tag: "1 GB", free: 1000000000, total: 500 * gigabyte, capacity: 1, minutes: 0, mode: 2,
                  notice: "Low storage level." },
                { tag: "119 seconds", free: 119 * recordingBytesPerSecond, total: 500 * gigabyte, capacity: 19,
                  minutes: 1, mode: 2, notice: "Low storage level." },
                { tag: "59 seconds", free: 59 * recordingBytesPerSecond, total: 500 * gigabyte, capacity: 9,
                  minutes: 0, mode: 2, notice: "Low storage level." },
                // A smaller module: its free space against the old total would be critical.
                { tag: "3 of 4 GB", free: 3 * gigabyte, total: 4 * gigabyte, capacity: 3, minutes: 0, mode: 1 }
            ]
        }

        function test_storage_capacity(data) {
            // From plenty free, so that the row's level is a change of mode.
            storage(true, CaptureDevice.MediaOk, 300 * gigabyte, 500 * gigabyte)
            storageGroup.isOpen = false
            storage(true, CaptureDevice.MediaOk, data.free, data.total)
            var b = storageBar()
            compare(b.availableCapacity, data.capacity)
            compare(b.availableTime, data.minutes)
            compare(storageGroup.mediaFull, !!data.full)
            compare(storageGroup.statusText, data.minutes + " MINS")
            compare(storageGroup.mode, data.mode)
            compare(storageGroup.storageLevelLow, data.notice !== undefined)
            compare(storageGroup.isOpen, data.mode === storageGroup.attentionMode)
            var notice = item(storageGroup, "storageWarningText")
            if (data.notice !== undefined) {
                tryCompare(notice, "opacity", 1)
                compare(notice.text, data.notice)
            } else {
                tryCompare(notice, "visible", false)
            }
        }

        function test_storage_notices_while_capturing_and_after() {
            storage(true, CaptureDevice.MediaOk, 50 * gigabyte, 500 * gigabyte)
            var notice = item(storageGroup, "storageWarningText")
            tryCompare(notice, "opacity", 1)
            host.rig.sendCaptureState(1)
            tryCompare(storageGroup, "storageLevelLowCapturing", true)
            compare(notice.text, "Low storage level. Please prepare to stop capturing and switch the media module.")
            host.rig.sendCaptureState(0)
            tryCompare(storageGroup, "storageLevelLowCapturing", false)
            compare(notice.text, "Low storage level.")
            compare(notice.visible, true, "the notice stays")
            compare(notice.opacity, 1)
            // Formatting hides it and leaves the header normal, whatever the fill.
            storage(true, CaptureDevice.MediaFormatting, 50 * gigabyte, 500 * gigabyte, 30)
            compare(storageGroup.storageLevelLow, false)
            compare(storageGroup.mode, storageGroup.normalMode)
            compare(storageGroup.statusText, "Formatting")
            compare(storageBar().title, "FORMATTING")
            compare(storageBar().progress, 30)
            tryCompare(notice, "visible", false)
            storageGroup.busyHoldInterval = 50
            storage(true, CaptureDevice.MediaOk, 100 * gigabyte, 500 * gigabyte)
            tryCompare(storageGroup, "statusText", "10 MINS")
            compare(storageBar().progress, 0, "reset when formatting ends")
            storageGroup.busyHoldInterval = 2500
        }

        // Progress counts only while the camera formats or repairs.
        function test_storage_progress_outside_formatting_is_ignored() {
            storage(true, CaptureDevice.MediaOk, 100 * gigabyte, 500 * gigabyte, 0)
            storage(true, CaptureDevice.MediaOk, 100 * gigabyte, 500 * gigabyte, 60)
            compare(device().mediaProgress, 0.6)
            compare(storageBar().progress, 0)
            storage(true, CaptureDevice.MediaOk, 100 * gigabyte, 500 * gigabyte, 0)
        }

        function test_storage_format_dialog_cancel_and_format() {
            storage(true, CaptureDevice.MediaUnknown, 0, 500 * gigabyte)
            compare(storageGroup.mediaUnformatted, true)
            compare(storageGroup.statusText, "Unformatted")
            compare(storageBar().title, "UNFORMATTED")
            storageGroup.isOpen = true
            var button = item(storageGroup, "storageFormatButton")
            tryCompare(button, "visible", true)
            awaitOpen(storageGroup)
            var dialog = item(storageGroup, "storageFormatDialog")
            host.rig.clearCameraRequests()

            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button)
            tryCompare(dialog, "visible", true)
            tryCompare(findChild(dialog, "windowOverlay"), "visible", false)
            Screenshots.save(dialog.contentItem, "storage-format-dialog")
            press(dialog, "Cancel")
            tryCompare(dialog, "visible", false)
            flushRequests()
            compare(host.rig.cameraRequests(1024), 0, "Cancel asks for no format")
            compare(storageGroup.statusText, "Unformatted")

            storageGroup.busyHoldInterval = 600
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button)
            tryCompare(dialog, "visible", true)
            press(dialog, "Format")
            compare(storageGroup.statusText, "Formatting", "the formatting face shows at once")
            compare(storageBar().formatting, true)
            tryVerify(function() { return host.rig.cameraRequests(1024) === 1 }, 5000, "one format request")
            tryCompare(dialog, "visible", false)

            // The camera formats, then reports the module usable: the face stays for the hold.
            storage(true, CaptureDevice.MediaFormatting, 0, 500 * gigabyte, 40)
            tryCompare(storageBar(), "_value", 0.4, 5000)
            headerShows(storageGroup, "storageStatus")
            Screenshots.save(storageGroup, "storage-formatting")
            var left = 0
            var ended = 0
            var stampLeft = function() { if (device().mediaStatus === CaptureDevice.MediaOk) left = Date.now() }
            var stampEnded = function() { if (!storageBar().formatting) ended = Date.now() }
            device().mediaStatusChanged.connect(stampLeft)
            storageBar().formattingChanged.connect(stampEnded)
            storage(true, CaptureDevice.MediaOk, 400 * gigabyte, 500 * gigabyte)
            compare(storageGroup.statusText, "Formatting")
            tryVerify(function() { return ended > 0 }, 5000, "the formatting face ends")
            device().mediaStatusChanged.disconnect(stampLeft)
            storageBar().formattingChanged.disconnect(stampEnded)
            verify(ended - left >= 580, "held after the camera's report: " + (ended - left))
            compare(storageGroup.statusText, "40 MINS")
            storageGroup.busyHoldInterval = 2500
        }

        function test_storage_media_pulled() {
            storage(true, CaptureDevice.MediaOk, 300 * gigabyte, 500 * gigabyte)
            storageGroup.isOpen = false
            storage(false, CaptureDevice.MediaUnknown, 0, 0)
            var b = storageBar()
            compare(b.showError, true)
            compare(b.title, "NO MEDIA")
            compare(storageGroup.statusText, "Not Present")
            compare(storageGroup.mode, storageGroup.attentionMode)
            compare(storageGroup.isOpen, true)
            awaitOpen(storageGroup)
            tryCompare(b, "_value", 0, 5000)
            headerShows(storageGroup, "storageStatus")
            Screenshots.save(storageGroup, "storage-no-media")
        }

        function test_temperature_a_single_reading_firmware() {
            temperatureGroup.isOpen = true
            host.rig.sendCameraTemperature(55.5)
            tryCompare(device(), "temperatureProcessor", 55.5)
            compare(device().temperatureSurface, CaptureDevice.InvalidTemperature)
            var shell = item(temperatureGroup, "temperatureBarSurface")
            var processor = item(temperatureGroup, "temperatureBarProcessor")
            compare(shell.temperature, CaptureDevice.InvalidTemperature)
            compare(item(temperatureGroup, "shelltemp").text, "-")
            compare(processor.temperature, 55)
            tryCompare(item(temperatureGroup, "temperatureTextItem2"), "opacity", 1)
            compare(temperatureGroup.indicatorMode, temperatureGroup.indicatorOk)
        }

        function test_temperature_levels_data() {
            return [
                { tag: "40 and 65", shell: 40, core: 65, indicator: 0 },
                { tag: "shell 41", shell: 41, core: 65, indicator: 2 },
                { tag: "shell 43", shell: 43, core: 65, indicator: 1 },
                { tag: "processor 70", shell: 38, core: 70, indicator: 2 },
                { tag: "processor 90", shell: 38, core: 90, indicator: 1 },
                { tag: "shell at 0", shell: 0, core: 50, indicator: 0, noShell: true },
                { tag: "processor at 0", shell: 38, core: 0, indicator: 0, noProcessor: true }
            ]
        }

        function test_temperature_levels(data) {
            temperatures(38, 50)
            temperatureGroup.isOpen = false
            temperatures(data.shell, data.core)
            verify(temperatureGroup.enabled)
            compare(temperatureGroup.hasIndicator, true)
            compare(temperatureGroup.indicatorMode, data.indicator)
            compare(temperatureGroup.isOpen, data.indicator === temperatureGroup.indicatorError)
            compare(item(temperatureGroup, "shelltemp").text, data.noShell ? "-" : String(data.shell))
            compare(item(temperatureGroup, "processortemp").text, data.noProcessor ? "-" : String(data.core))
            var standby = item(temperatureGroup, "temperatureTextItem")
            tryCompare(standby, "opacity", data.indicator === temperatureGroup.indicatorError ? 1 : 0)
            tryCompare(item(temperatureGroup, "temperatureTextItem2"), "opacity", data.noShell ? 1 : 0)
            if (data.indicator === temperatureGroup.indicatorError) {
                // Back below the critical limits the notice goes and the group stays open.
                temperatures(38, 50)
                tryCompare(standby, "visible", false)
                compare(temperatureGroup.isOpen, true)
            }
        }

        function test_temperature_units_switch_together() {
            temperatures(38, 60)
            temperatureGroup.isOpen = true
            var shell = item(temperatureGroup, "temperatureBarSurface")
            var processor = item(temperatureGroup, "temperatureBarProcessor")
            shell.fahrenheitMode = true
            compare(processor.fahrenheitMode, false)
            awaitOpen(temperatureGroup)
            var area = gaugeArea(processor)
            mouseMove(area, area.width / 2, area.height / 2)
            mouseClick(area, area.width / 2, area.height / 2)
            tryVerify(function() { return shell.fahrenheitMode && processor.fahrenheitMode }, 3000, "both in Fahrenheit")
            wait(600)
            verify(shell.fahrenheitMode && processor.fahrenheitMode, "and they stay there")
            compare(item(temperatureGroup, "processortemp").text, "140")
            mouseClick(area, area.width / 2, area.height / 2)
            tryVerify(function() { return !shell.fahrenheitMode && !processor.fahrenheitMode }, 3000, "both in Celsius")
        }

        // Each ring in the colour of its level, probed at angles it covers and one it does not, and
        // the four groups shown in each.
        function test_views_ok_warning_critical_data() {
            return [
                { tag: "ok", capacity: 50, free: 300, shell: 38, core: 60, colour: Style.color.activeMedium,
                  lit: 120, dark: 250, shellLit: 200, shellDark: 330, coreLit: 150, coreDark: 250 },
                { tag: "warning", capacity: 15, free: 75, shell: 42, core: 80, colour: Style.color.warning,
                  lit: 20, dark: 90, shellLit: 300, shellDark: 345, coreLit: 250, coreDark: 320 },
                { tag: "critical", capacity: 8, free: 25, shell: 43, core: 95, colour: Style.color.attention,
                  lit: 6, dark: 60, shellLit: 320, shellDark: 355, coreLit: 320, coreDark: 355 }
            ]
        }

        function test_views_ok_warning_critical(data) {
            battery(false, data.capacity)
            storage(true, CaptureDevice.MediaOk, data.free * gigabyte, 500 * gigabyte)
            temperatures(data.shell, data.core)
            powerGroup.isOpen = true
            storageGroup.isOpen = true
            temperatureGroup.isOpen = true
            audioGroup.isOpen = true
            var b = batteryBar()
            var s = storageBar()
            colourSettles(b, data.colour)
            colourSettles(s, data.colour)
            var texts = [item(temperatureGroup, "shelltemp"), item(temperatureGroup, "processortemp")]
            for (var t = 0; t < texts.length; ++t)
                tryVerify(function() { return Qt.colorEqual(texts[t].color, data.colour) }, 2000, "gauge colour")
            awaitOpen(powerGroup)
            awaitOpen(storageGroup)
            awaitOpen(temperatureGroup)
            awaitOpen(audioGroup)
            tryCompare(b, "_value", b.value, 5000)
            tryCompare(s, "_value", s.value, 5000)
            headerShows(powerGroup, "powerStatus")
            headerShows(storageGroup, "storageStatus")
            var image = grabImage(root)
            near(ringPixel(image, b, data.lit, ringRadius), data.colour, "battery at " + data.lit)
            unlike(ringPixel(image, b, data.dark, ringRadius), data.colour, "battery at " + data.dark)
            near(ringPixel(image, s, data.lit, ringRadius), data.colour, "storage at " + data.lit)
            unlike(ringPixel(image, s, data.dark, ringRadius), data.colour, "storage at " + data.dark)
            var shell = gaugeArea(item(temperatureGroup, "temperatureBarSurface"))
            var processor = gaugeArea(item(temperatureGroup, "temperatureBarProcessor"))
            near(ringPixel(image, shell, data.shellLit, smallRingRadius, true), data.colour, "shell at " + data.shellLit)
            unlike(ringPixel(image, shell, data.shellDark, smallRingRadius, true), data.colour,
                   "shell at " + data.shellDark)
            near(ringPixel(image, processor, data.coreLit, smallRingRadius, true), data.colour,
                 "processor at " + data.coreLit)
            unlike(ringPixel(image, processor, data.coreDark, smallRingRadius, true), data.colour,
                   "processor at " + data.coreDark)
            Screenshots.save(root, "status-groups-" + data.tag)
        }

        function test_z_disconnect() {
            battery(false, 10)
            storage(true, CaptureDevice.MediaUnknown, 0, 500 * gigabyte)
            powerGroup.isOpen = true
            storageGroup.isOpen = true
            temperatureGroup.isOpen = true
            var dialog = item(storageGroup, "storageFormatDialog")
            var button = item(storageGroup, "storageFormatButton")
            awaitOpen(storageGroup)
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button)
            tryCompare(dialog, "visible", true)
            host.rig.clearCameraRequests()

            host.rig.dropCamera()
            tryCompare(gCameraManager, "activeCaptureDevice", null, 5000)
            tryCompare(dialog, "visible", false)
            compare(host.rig.cameraRequests(1024), 0, "no format for a camera that went")
            tryCompare(cameraStateMachine, "notconnected", true)
            compare(powerGroup.statusText, "NOT CONNECTED")
            compare(powerGroup.mode, powerGroup.normalMode)
            compare(powerGroup.isOpen, false)
            compare(powerGroup.batteryLevelLow, false)
            compare(storageGroup.statusText, "NOT CONNECTED")
            compare(storageGroup.isOpen, false)
            compare(temperatureGroup.enabled, false)
            compare(temperatureGroup.isOpen, false)
            compare(temperatureGroup.hasIndicator, false)
            compare(audioGroup.enabled, false)

            // The camera connected again has sent no battery report on this connection.
            ensureConnected()
            var b = batteryBar()
            compare(b.__batteryCapacityReceived, false)
            compare(b.__batteryPresentReceived, false)
            compare(b.value, 1)
            compare(powerGroup.batteryLevelLow, false)
            battery(false, 10)
            compare(powerGroup.batteryLevelLow, true)
        }
    }
}
