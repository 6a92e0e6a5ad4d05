import QtQuick 2.5
import QtTest 1.2
import XVT 1.0
import CameraManager 1.0
import SorvantaView 1.0
import IxaTesting 1.0
import "qrc:/qml"

// The preview area on the real live-source control: the header's account of what is monitored and
// why nothing is, the camera's serials entering its message as text, the "No SDI adapter!" panel's
// start-up wait and its ways out, the keys stepping between sensors, and the override of the
// illuminant handed to the picture and to the camera.
Rectangle {
    id: top
    width: 900
    height: 640
    color: "#1f2121"

    // The names the container and its header read from the main window.
    property var gFrameSourceControl: liveSources.frameSourceControl
    property var gCameraManager: cameraManager
    property bool devDisableIlluminance: false
    property alias cameraStateMachine: machine
    property alias mainWindow: mainWindow
    property alias remoteSettings: remoteSettings
    property alias sidePanel: sidePanel
    property alias updateAvailableNotification: updateNotice

    LiveSourceRig { id: liveSources }
    SensorFeed { id: feed }
    MultiCameraViewManager {
        id: viewManager
        provider: feed.provider
    }

    FakeCameraManager {
        id: cameraManager
        property var colorTemperatures: []
        function setColorTemperature(kelvin) { colorTemperatures = colorTemperatures.concat([kelvin]) }
    }
    QtObject {
        id: camera
        property string cameraSerial: "PC01000042"
        property string displayName: "IXA PC01000042"
        property int illuminance: 5003
        property bool broadcasting: false
        property bool capturing: false
    }
    CameraConnectionState { id: machine }

    QtObject {
        id: mainWindow
        property var multiCameraViewManager: viewManager
        property real audioGain: 0
        property bool audioAutoGain: false
        property string errorMessageSDI: ""
        function requestActivate() {}
    }
    QtObject {
        id: remoteSettings
        property bool cameraGrid: false
        property bool headTrackingEnabled: false
    }
    // The side panel's illuminant slider, as far as the container moves it.
    QtObject {
        id: sidePanel
        property var illuminanceSlider: QtObject {
            property var values: []
            function setValue(kelvin) { values = values.concat([kelvin]) }
        }
    }
    QtObject {
        id: updateNotice
        property bool visible: false
    }

    // A clip played back, whose override calls are recorded.
    FakeFrameSource {
        id: recorded
        sceneKelvin: 6504
        property var overrides: []
        signal motionDataChanged(int roll, int pitch)
        signal cameraOrientationChanged(int orientationType)
        function setColorTemperatureOverride(kelvin) { overrides = overrides.concat([kelvin]) }
    }

    PreviewContainer {
        id: container
        anchors.fill: parent
        mainWindow: mainWindow
        remoteSettings: remoteSettings
        sidePanel: sidePanel
        cameraStateMachine: machine
        updateAvailableNotification: updateNotice
        devDisableIlluminance: top.devDisableIlluminance
    }
    // A header made while the camera already stands by, as at a start with the saved camera.
    Component {
        id: headerAtStart
        ContentHeader {
            animationTime: 100
            cameraStateMachine: machine
            updateAvailableNotification: updateNotice
        }
    }
    SignalSpy { id: orientations; target: container.cameraView; signalName: "cameraOrientationChanged" }

    TestCase {
        id: testCase
        name: "PreviewContainer"
        when: windowShown

        property var header: container.children[0]
        property var view: container.cameraView
        property int sdiInput: -1

        function label() { return header.children[2]._activeLabel }
        function message() { return header.children[3] }
        function panel() { return container.children[2] }

        function awaitLabel(text1, text2, warning) {
            tryVerify(function() {
                var shown = label()
                return shown !== null && shown.text2 === text2 && shown.text1 === text1
                       && (String(shown.icon).indexOf("icon-notification-warning") >= 0) === warning
            }, 5000, text1 + " - " + text2 + (warning ? " with" : " without") + " the warning icon")
            tryCompare(header.children[2], "__transitionRunning", false, 3000)
        }
        // The running timer that will hide the header's message.
        function hideTimer() {
            var timer = findIn(message(), function(o) { return o.interval !== undefined && o.running })
            verify(timer !== null, "the message hides by itself")
            return timer
        }
        function awaitMessage(text) {
            tryCompare(message(), "text", text, 5000)
        }
        function awaitActive(type) {
            verify(liveSources.awaitDeviceThread())
            var active = gFrameSourceControl.activeFrameDevice
            compare(active === null ? "none" : active.type, type)
        }
        function frameDevice(type) {
            var devices = gFrameSourceControl.frameDevices
            for (var i = 0; i < devices.length; ++i) {
                if (devices[i].type === type)
                    return devices[i]
            }
            return null
        }
        function connect(broadcasting) {
            camera.broadcasting = broadcasting
            cameraManager.activeCaptureDevice = camera
            cameraManager.connectionStatus = CameraManager.Connected
        }
        function disconnect() {
            cameraManager.connectionStatus = CameraManager.Scanning
            cameraManager.activeCaptureDevice = null
        }
        // The accent line's colour at its middle.
        function accent() {
            var image = grabImage(header)
            return image.pixel(header.width / 2 + 200, header.height / 2)
        }

        // Runs first: the header and the panel wait out the start.
        function test_a_start_up_hold_and_the_sdi_panel() {
            mainWindow.errorMessageSDI = "DeckLink driver failed to open the card"
            // A loaded machine may have used up the hold before the first test runs.
            var holdTimer = function(item) { return findIn(item, function(o) { return o.interval === 3000 && o.repeat === false }) }
            if (holdTimer(header).running)
                compare(label(), null, "nothing shown during the hold")
            if (holdTimer(panel()).running)
                compare(panel().active, false, "no panel during the hold")
            awaitLabel("", "NO MONITORING SIGNAL", true)
            awaitMessage("To monitor, please connect to the camera via WiFi or check that your SDI adapter is properly attached.")
            tryVerify(function() { return panel().item !== null && panel().item.opened }, 5000)
            verify(panel().item.status.indexOf("DeckLink driver failed") > 0)
            tryCompare(panel().item, "opacity", 1)
            Screenshots.save(container, "preview-no-sdi-adapter")
            // Its close button clears the window's message; the panel goes.
            panel().item.closeClicked()
            compare(mainWindow.errorMessageSDI, "")
            tryCompare(panel(), "active", false, 3000)
            // A new message while no device is listed brings it back; an input arriving closes it.
            mainWindow.errorMessageSDI = "Card lost"
            tryVerify(function() { return panel().item !== null && panel().item.opened }, 3000)
            sdiInput = liveSources.addSdiInput("DeckLink Test Input")
            tryCompare(panel(), "active", false, 3000)
            mainWindow.errorMessageSDI = ""
        }

        // In the order the header is driven through them: each row the world's change and what
        // the header says.
        function test_b_header_states_data() {
            var sdi = function() {
                if (!gFrameSourceControl.activeDeviceIsSdi)
                    gFrameSourceControl.activateFirstSdiSource()
                awaitActive(FrameSource.BlackMagic)
            }
            return [
                { tag: "two sources, none chosen",
                  act: function() {
                      liveSources.listWifiSource(true)
                      gFrameSourceControl.activeFrameDevice = null
                      awaitActive("none")
                  },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "To monitor, please select the source channel from the toolbar.", mode: 0 },
                { tag: "SDI chosen, no signal",
                  act: function() { sdi(); liveSources.reportMetadata(false) },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "To monitor over SDI, please check that your camera is broadcasting and connected to a SDI adapter.", mode: 0 },
                { tag: "SDI live without a serial",
                  act: function() { liveSources.reportMetadata(true); liveSources.reportFrameTime(0) },
                  text1: "", text2: "SDI LIVE", warning: false, message: "", mode: 0 },
                { tag: "SDI live from the controlled camera, not connected",
                  act: function() { liveSources.reportSerial("PC01000042") },
                  text1: "Quelm Ixa PC01000042", text2: "SDI LIVE", warning: false, message: "", mode: 0 },
                { tag: "SDI live from the controlled camera, connected",
                  act: function() { connect(true) },
                  text1: "Quelm Ixa PC01000042", text2: "SDI LIVE", warning: false, message: "", mode: 1, shot: "sdi-live" },
                { tag: "another camera monitored",
                  act: function() { liveSources.reportSerial("PC01000077") },
                  text1: "Quelm Ixa PC01000077", text2: "SDI LIVE", warning: true,
                  message: "Controlled camera (PC01000042) and monitored camera (PC01000077) do not match.", mode: 0,
                  shot: "other-camera" },
                { tag: "played back from storage",
                  act: function() { liveSources.reportSerial(""); liveSources.reportFrameTime(120001) },
                  text1: "External Storage", text2: "PLAYBACK", warning: false, message: "", mode: 3, shot: "playback" },
                { tag: "a newer signal format",
                  act: function() { liveSources.reportNewerFormat() },
                  text1: "", text2: "UNSUPPORTED SIGNAL", warning: true,
                  message: "Monitoring signal not supported. Its format is newer than this Ixa Remote. Please update Ixa Remote from Ixa website.", mode: 0 },
                { tag: "a newer format while the update notice is open",
                  act: function() { liveSources.reportMetadata(false); updateNotice.visible = true; liveSources.reportNewerFormat() },
                  text1: "", text2: "UNSUPPORTED SIGNAL", warning: true, message: "", mode: 0 },
                // The Wi-Fi preview's port takes the connection and sends nothing: the header says it
                // switches while the stream comes up, then that no signal came.
                { tag: "switching to Wi-Fi",
                  act: function() { updateNotice.visible = false; gFrameSourceControl.activeFrameDevice = frameDevice(FrameSource.Wifi); awaitActive(FrameSource.Wifi)
                                       gFrameSourceControl.startStreamingActiveDevice(); verify(liveSources.awaitDeviceThread())
                                       tryVerify(function() { var shown = label(); return shown !== null && shown.text2 === "SWITCHING MONITORING SOURCE..."
                                                              && message().text === "" }, 5000, "switching, no message") },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "To monitor, please check that your camera is broadcasting.", mode: 0 },
                { tag: "Wi-Fi live",
                  act: function() { liveSources.reportMetadata(true); liveSources.reportFrameTime(0) },
                  text1: "", text2: "WIFI LIVE", warning: false, message: "", mode: 0 },
                { tag: "Wi-Fi without signal, camera in standby",
                  act: function() { connect(false); liveSources.reportMetadata(false) },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "No WiFi signal. Please set camera to broadcasting.", mode: 0 },
                // The program's own sequence: nothing listed before the camera connects; connecting
                // lists its Wi-Fi preview, which waits for the user: in standby the camera is to
                // broadcast, broadcasting the preview is to be chosen from the toolbar.
                { tag: "not connected, no source listed",
                  act: function() {
                      disconnect()
                      liveSources.listWifiSource(false)
                      liveSources.removeSdiInput(sdiInput)
                      awaitActive("none")
                  },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "To monitor, please connect to the camera via WiFi or check that your SDI adapter is properly attached.",
                  mode: 0, state: "noSdiAdapter" },
                { tag: "connected in standby, the Wi-Fi preview listed and not chosen",
                  act: function() {
                      connect(false)
                      liveSources.listWifiSource(true)
                      tryCompare(gFrameSourceControl, "wifiSourceAvailable", true)
                      awaitActive("none")
                      compare(gFrameSourceControl.frameDevices.length, 1)
                  },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "No WiFi signal. Please set camera to broadcasting.",
                  mode: 0, state: "noSignalFromWifi", shot: "standby-wifi-listed" },
                { tag: "broadcasting, the Wi-Fi preview listed and not chosen",
                  act: function() { camera.broadcasting = true },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "To monitor over WIFI, please select WIFI source from the toolbar.",
                  mode: 0, state: "noSignalBroadcastingWifiAvailable", shot: "broadcasting-wifi-listed" },
                { tag: "the camera back in standby",
                  act: function() { camera.broadcasting = false },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "No WiFi signal. Please set camera to broadcasting.", mode: 0, state: "noSignalFromWifi" },
                { tag: "broadcasting again",
                  act: function() { camera.broadcasting = true },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "To monitor over WIFI, please select WIFI source from the toolbar.",
                  mode: 0, state: "noSignalBroadcastingWifiAvailable" },
                // The connection lost while the preview stays listed, and made again into standby.
                { tag: "reconnected into standby",
                  act: function() {
                      camera.broadcasting = false
                      disconnect()
                      compare(machine.state, "")
                      connect(false)
                      compare(machine.state, "standby")
                  },
                  text1: "", text2: "NO MONITORING SIGNAL", warning: true,
                  message: "No WiFi signal. Please set camera to broadcasting.", mode: 0, state: "noSignalFromWifi",
                  shot: "reconnected-standby" },
            ]
        }

        function test_b_header_states(data) {
            data.act()
            awaitLabel(data.text1, data.text2, data.warning)
            awaitMessage(data.message)
            tryCompare(header, "mode", data.mode)
            // The accent line: off (the bar's own colour), the active green or the remote blue.
            var line = { 0: "#1f2121", 1: "#5e8e3f", 3: "#3689a8" }[data.mode]
            tryVerify(function() { return Qt.colorEqual(accent(), line) }, 3000, "accent line " + line + ", read " + accent())
            if (data.state !== undefined)
                compare(findIn(header, function(o) { return o.objectName === "labelState" }).state, data.state)
            if (data.shot) {
                // The message has faded in.
                tryCompare(message(), "opacity", 1)
                tryCompare(message(), "scale", 1)
                Screenshots.save(container, "preview-" + data.shot)
            }
        }

        // The camera's and the stream's serials are text in the message, never markup.
        function test_c_serials_enter_the_message_as_text() {
            if (!frameDevice(FrameSource.BlackMagic))
                sdiInput = liveSources.addSdiInput("DeckLink Test Input")
            tryVerify(function() { return frameDevice(FrameSource.BlackMagic) !== null }, 5000, "the input is listed")
            gFrameSourceControl.activateFirstSdiSource()
            awaitActive(FrameSource.BlackMagic)
            camera.cameraSerial = "<b>PC1</b>"
            connect(true)
            liveSources.reportSerial("PC2&<i>")
            liveSources.reportMetadata(true)
            liveSources.reportFrameTime(0)
            awaitLabel("Quelm Ixa PC2&<i>", "SDI LIVE", true)
            awaitMessage("Controlled camera (&lt;b&gt;PC1&lt;/b&gt;) and monitored camera (PC2&amp;&lt;i&gt;) do not match.")
            compare(hideTimer().interval, 10000, "the mismatch message goes after ten seconds")
            camera.cameraSerial = "PC01000042"
            liveSources.reportSerial("")
        }

        function findIn(item, test) {
            var list = item.data !== undefined ? item.data : item.children
            for (var i = 0; list && i < list.length; ++i) {
                if (test(list[i]))
                    return list[i]
                var found = findIn(list[i], test)
                if (found)
                    return found
            }
            return null
        }
        function multiCameraView() { return findIn(view, function(o) { return o.cameraRepeater !== undefined }) }
        function tile(i) { return multiCameraView().cameraRepeater.itemAt(i) }
        function settle() {
            tryCompare(view, "transitionRunning", false, 5000)
            tryVerify(function() { return view.viewMode.state !== "nextSingleCamera" }, 5000)
            tryCompare(view, "transitionRunning", false, 5000)
        }

        // From sensor 3 enlarged: the key pressed, and the sensor shown or the grid after it.
        function test_d_keys_step_between_sensors_data() {
            return [
                { tag: "Ctrl+Left", key: Qt.Key_Left, modifiers: Qt.ControlModifier, mode: "singleCameraFisheyeMode", sensor: 2 },
                { tag: "Ctrl+Right", key: Qt.Key_Right, modifiers: Qt.ControlModifier, mode: "singleCameraFisheyeMode", sensor: 4 },
                { tag: "Ctrl+Shift+Left", key: Qt.Key_Left, modifiers: Qt.ControlModifier | Qt.ShiftModifier, mode: "singleCameraFisheyeMode", sensor: 2 },
                { tag: "Escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier, mode: "multiCameraFisheyeMode", sensor: 3 },
                { tag: "Ctrl+Escape", key: Qt.Key_Escape, modifiers: Qt.ControlModifier, mode: "multiCameraFisheyeMode", sensor: 3 },
                { tag: "Left alone", key: Qt.Key_Left, modifiers: Qt.NoModifier, mode: "singleCameraFisheyeMode", sensor: 3 },
                { tag: "Right alone", key: Qt.Key_Right, modifiers: Qt.NoModifier, mode: "singleCameraFisheyeMode", sensor: 3 },
                { tag: "Ctrl+Right during the opening", key: Qt.Key_Right, modifiers: Qt.ControlModifier, mode: "singleCameraFisheyeMode", sensor: 3, during: true },
                { tag: "Escape during the opening", key: Qt.Key_Escape, modifiers: Qt.NoModifier, mode: "singleCameraFisheyeMode", sensor: 3, during: true },
            ]
        }

        function test_d_keys_step_between_sensors(data) {
            feed.publish(32)
            for (var i = 0; i < 8; ++i)
                tryCompare(tile(i), "hasTexture", true, 5000)
            view.animationDuration = data.during ? 300 : 1
            view.minimize()
            settle()
            container.forceActiveFocus()
            view.__openCamera(tile(3))
            if (data.during)
                verify(container.transitionRunning)
            else
                settle()
            keyClick(data.key, data.modifiers)
            settle()
            compare(view.viewMode.state, data.mode)
            compare(multiCameraView().selectedCameraView, tile(data.sensor))
            view.animationDuration = 1
        }

        // The override on the picture: sent on, again on a new value or scene temperature while on,
        // removed with -1, and nothing while off.
        function test_e_illuminant_override_reaches_the_picture() {
            gFrameSourceControl = recorded
            recorded.overrides = []
            view.illuminantOverrideValue = 4200
            view.illuminantOverrideToggled = true
            compare(recorded.overrides, [4200])
            view.illuminantOverrideValue = 6504
            compare(recorded.overrides, [4200, 6504])
            recorded.sceneKelvin = 3200
            compare(recorded.overrides, [4200, 6504, 6504])
            view.illuminantOverrideToggled = false
            compare(recorded.overrides, [4200, 6504, 6504, -1])
            view.illuminantOverrideValue = 5003
            recorded.sceneKelvin = 5600
            compare(recorded.overrides, [4200, 6504, 6504, -1])
            gFrameSourceControl = liveSources.frameSourceControl
        }

        // Applying moves the side panel's slider always, and reaches the camera only while connected.
        function test_f_illuminant_applied_to_the_camera() {
            disconnect()
            sidePanel.illuminanceSlider.values = []
            cameraManager.colorTemperatures = []
            view.illuminantOverrideValue = 3200
            compare(view.illuminantOverrideToCameraEnabled, false)
            view.applyIlluminantToCamera()
            compare(sidePanel.illuminanceSlider.values, [3200])
            compare(cameraManager.colorTemperatures, [])
            connect(true)
            camera.illuminance = 5003
            compare(view.illuminantOverrideToCameraEnabled, true)
            var logged = consoleMessageCount("illuminance modified by previewIlluminant3200")
            view.applyIlluminantToCamera()
            compare(consoleMessageCount("illuminance modified by previewIlluminant3200"), logged + 1)
            compare(sidePanel.illuminanceSlider.values, [3200, 3200])
            compare(cameraManager.colorTemperatures, [3200])
            camera.illuminance = 3200
            compare(view.illuminantOverrideToCameraEnabled, false, "the camera has it already")
            camera.illuminance = 5003
            camera.capturing = true
            compare(view.illuminantOverrideToCameraEnabled, false, "not while capturing")
            camera.capturing = false
        }

        // The temperature the override starts from: the clip's while one plays back, else the camera's.
        function test_g_original_illuminant_data() {
            return [
                { tag: "playback", source: "recorded", status: FrameSource.Streaming, stream: FrameSource.PlaybackStream, connected: true, kelvin: 6504 },
                { tag: "playback without a camera", source: "recorded", status: FrameSource.Streaming, stream: FrameSource.PlaybackStream, connected: false, kelvin: 6504 },
                { tag: "live", source: "recorded", status: FrameSource.Streaming, stream: FrameSource.LiveStream, connected: true, kelvin: 4230 },
                { tag: "playback on hold of signal", source: "recorded", status: FrameSource.NoSignal, stream: FrameSource.PlaybackStream, connected: true, kelvin: 4230 },
                { tag: "no camera", source: "live", connected: false, kelvin: 0 },
            ]
        }

        function test_g_original_illuminant(data) {
            recorded.sceneKelvin = 6504
            recorded.signalStatus = data.status === undefined ? FrameSource.NoSignal : data.status
            recorded.streamType = data.stream === undefined ? FrameSource.UnknownStream : data.stream
            camera.illuminance = 4230
            gFrameSourceControl = data.source === "recorded" ? recorded : liveSources.frameSourceControl
            if (data.connected)
                connect(true)
            else
                disconnect()
            compare(view.illuminantOriginalValue, data.kelvin)
            gFrameSourceControl = liveSources.frameSourceControl
            camera.illuminance = 5003
        }

        function test_h_gain_from_decibels_data() {
            return [
                { tag: "0 dB", db: 0, factor: 1 },
                { tag: "20 dB", db: 20, factor: 10 },
                { tag: "-20 dB", db: -20, factor: 0.1 },
            ]
        }

        function test_h_gain_from_decibels(data) {
            mainWindow.audioGain = data.db
            fuzzyCompare(view.audioSourcePlayer.gain, data.factor, 1e-9)
            mainWindow.audioGain = 0
        }

        // Motion and orientation reach the view; a help message shows for six seconds.
        function test_i_reports_and_help_reach_the_view() {
            gFrameSourceControl = recorded
            recorded.motionDataChanged(12, -7)
            compare(view.cameraRoll, 12)
            compare(view.cameraPitch, -7)
            orientations.clear()
            recorded.cameraOrientationChanged(2)
            compare(orientations.count, 1)
            compare(orientations.signalArguments[0][0], 2)
            gFrameSourceControl = liveSources.frameSourceControl
            container.showHelpMessage("Drag to look around")
            awaitMessage("Drag to look around")
            compare(hideTimer().interval, 6000)
        }

        // Made while the camera stands by with its Wi-Fi preview listed and not chosen: once the
        // start-up hold is over, the header asks for a broadcast instead of staying blank.
        function test_k_a_header_made_in_standby() {
            gFrameSourceControl = liveSources.frameSourceControl
            if (frameDevice(FrameSource.BlackMagic))
                liveSources.removeSdiInput(sdiInput)
            // Listed once, as a connection lists it.
            liveSources.listWifiSource(false)
            liveSources.listWifiSource(true)
            verify(liveSources.awaitDeviceThread())
            gFrameSourceControl.activeFrameDevice = null
            awaitActive("none")
            tryCompare(gFrameSourceControl.frameDevices, "length", 1)
            camera.broadcasting = false
            connect(false)
            compare(machine.state, "standby")
            var made = headerAtStart.createObject(top, { y: top.height - 120, width: top.width })
            verify(made !== null)
            var shown = function() { return made.children[2]._activeLabel }
            compare(shown(), null, "nothing during the hold")
            tryVerify(function() { return shown() !== null && shown().text2 === "NO MONITORING SIGNAL" }, 6000)
            tryCompare(made.children[3], "text", "No WiFi signal. Please set camera to broadcasting.", 3000)
            tryCompare(made.children[3], "opacity", 1)
            compare(made.width, top.width)
            Screenshots.save(made.children[3], "header-made-in-standby")
            made.destroy()
        }

        // Without the live-source control the header says an SDI adapter is wanted.
        function test_j_without_the_live_source_control() {
            gFrameSourceControl = null
            awaitLabel("", "NO SDI ADAPTER", true)
            awaitMessage("You need to install an SDI Adapter to preview over SDI")
            compare(view.viewEnabled, false)
            gFrameSourceControl = liveSources.frameSourceControl
        }
    }
}
