import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import RemoteSettings 1.0
import XVT 1.0
import TextFileLoader 1.0

// The program's main window on the real camera manager and the loopback camera: the first run's
// geometry and keys, closing while maximized, a changed key in a new window, the status bar's
// live-source readouts, the connection line and the user's disconnect, the camera's features, one
// Preferences window at a time, closed first when the main window closes, the About window, and the
// side panel in its place, asking for the Preferences window at a camera, and clicks held back while
// the camera view changes its mode.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
    }
    FakeFrameSource {
        id: frames
    }

    // What the store holds under "commonSettings", read by a settings object made after the window
    // wrote it; it declares every key of the group, so that it removes none.
    Component {
        id: commonSettingsReader
        RemoteSettings {
            settingsGroup: "commonSettings"
            property int x: -1
            property int y: -1
            property int width: -1
            property int height: -1
            property bool maximized: false
            property bool allowWifiPopup: true
            property bool headTrackingEnabled: false
            property bool cameraGrid: false
            property int quality: 1
        }
    }

    SignalSpy {
        id: helpMessages
        signalName: "showHelpMessage"
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TextFileLoader {
        id: legalNotice
        fileName: ":/legal_notice.txt"
    }

    property var dots: []
    Connections {
        id: dotWatch
        target: null
        ignoreUnknownSignals: true
        function onTextChanged() { top.dots.push({ text: dotWatch.target.text, at: Date.now() }) }
    }

    TestCase {
        id: testCase
        name: "MainWindow"
        when: windowShown

        property var window: null

        function item(name) { return findChild(window, name) }
        // The window's whole scene: menu bar, content and status bar.
        function sceneRoot() {
            var root = window.contentItem
            while (root.parent)
                root = root.parent
            return root
        }
        function shown(name) { return item(name).visible }
        function ensureWindow() {
            if (!window)
                window = host.open()
            verify(window !== null)
            tryCompare(window, "visible", true)
            verify(waitForRendering(item("recorderRoot"), 5000))
        }
        function reopen() {
            host.closeWindow()
            window = null
            ensureWindow()
        }
        function storedCommonSettings() {
            var reader = commonSettingsReader.createObject(top)
            var stored = { x: reader.x, y: reader.y, width: reader.width, height: reader.height,
                           maximized: reader.maximized }
            reader.destroy()
            return stored
        }
        function brightPixels(image, width, height) {
            var count = 0
            for (var x = 0; x < width; ++x)
                for (var y = 0; y < height; ++y) {
                    var c = image.pixel(x, y)
                    if (c.r > 0.45 && c.g > 0.45 && c.b > 0.45)
                        ++count
                }
            return count
        }

        function initTestCase() {
            compare(host.rig.error, "")
            clearConsoleMessages()
            ensureWindow()
        }

        function cleanup() {
            host.gFrameSourceControl = host.rig.frameSourceControl
            frames.stillImageRequested = false
            frames.hiResImageShown = false
            frames.signalStatus = FrameSource.NoSignal
        }

        function test_1_first_run() {
            compare(window.objectName, "remoteMainWindow")
            compare(window.title, "Ixa Remote")
            compare([window.x, window.y, window.width, window.height], [0, 0, 1600, 900])
            compare(window.visibility, Window.Windowed)
            compare([window.minimumWidth, window.minimumHeight], [1280, 600])
            var keys = window.remoteShortcuts
            compare([keys.searchForDevices, keys.disconnect, keys.showLowClipping, keys.showHighClipping,
                     keys.showMidrange, keys.showPreviewIlluminant, keys.rectilinarize, keys.hmdmode, keys.hmdcenter],
                    ["Ctrl+K", "Ctrl+Alt+K", "Ctrl+[", "Ctrl+]", "Ctrl+/", "Ctrl+L", "V", "H", "C"])
            // No full-screen key of its own here: the window's shortcut object has Ctrl+Meta+F.
            compare(keys.fullscreen, "")
            compare(consoleMessageCount("Undetected OS linux"), 1)
            compare(window.currentCameraFeatures, null)

            // Drawn undimmed once no other window of the program is in front: the strip between the
            // preview's header and its camera view shows the content's own colour.
            tryVerify(function() { return String(grabImage(item("recorderRoot")).pixel(400, 25)) === "#1f2121" }, 5000,
                      "the content's colour")
            var line = item("statusBarConnectionStatus")
            tryVerify(function() { return !line.__transitionRunning && line._activeLabel !== null }, 5000)
            Screenshots.save(sceneRoot(), "mainWindowFirstRun")
            Screenshots.save(line, "mainWindowFirstRunStatus")
            // The bar lies below the content, along the window's bottom edge.
            var whole = grabImage(sceneRoot())
            var bar = { pixel: function(x, y) { return whole.pixel(x, whole.height - 26 + y) } }
            verify(brightPixels(bar, 200, 26) > 10, "the status line is drawn")
        }

        function test_2_closing_maximized_keeps_the_windowed_geometry() {
            window.remoteSettings.x = 40
            window.remoteSettings.y = 30
            window.remoteSettings.width = 1400
            window.remoteSettings.height = 700
            tryCompare(window, "width", 1400)
            window.showMaximized()
            tryCompare(window, "visibility", Window.Maximized)
            clearConsoleMessages()
            host.closeWindow()
            window = null
            compare(consoleMessageCount("Closing window do cleanup.."), 1)
            compare(JSON.stringify(storedCommonSettings()),
                    JSON.stringify({ x: 40, y: 30, width: 1400, height: 700, maximized: true }))

            // The next window opens maximized; closing it windowed stores where it is.
            ensureWindow()
            compare(window.visibility, Window.Maximized)
            window.showNormal()
            tryCompare(window, "visibility", Window.Windowed)
            window.remoteSettings.maximized = false
            window.width = 1300
            tryCompare(window, "width", 1300)
            host.closeWindow()
            window = null
            var stored = storedCommonSettings()
            compare([stored.width, stored.maximized], [1300, false])
            ensureWindow()
        }

        function test_3_a_changed_key_survives_a_new_window() {
            window.remoteShortcuts.searchForDevices = "Ctrl+J"
            reopen()
            compare(window.remoteShortcuts.searchForDevices, "Ctrl+J")
            window.remoteShortcuts.searchForDevices = "Ctrl+K"
        }

        function test_windows_one_preferences_closed_first_on_closing() {
            if (!host.gCameraManager.activeCaptureDevice)
                verify(host.rig.connectCamera(), "the camera connects")
            var cam = host.gCameraManager.activeCaptureDevice
            var loader = item("preferencesDialog")
            compare(loader.active, false)
            loader.openCaptureDevice(cam)
            var preferences = loader.item
            verify(preferences !== null)
            tryCompare(preferences, "visible", true)
            // Opened again for the camera: the same window, raised.
            loader.openCaptureDevice(cam)
            compare(loader.item, preferences)
            // Hidden: gone, and the next opening makes a new one.
            preferences.hide()
            tryCompare(loader, "active", false)
            loader.openCaptureDevice(cam)
            tryCompare(loader.item, "visible", true)
            // Closing the main window ends the Preferences window before anything else. The window
            // system holds a close request back while the modal Preferences window shows, so the
            // window's closing handler is run here as a close request runs it, without the request,
            // whose acceptance it then cannot mark.
            var cleanupLinesWhenGone = -1
            var whenGone = function() {
                if (!loader.active)
                    cleanupLinesWhenGone = consoleMessageCount("Closing window do cleanup..")
            }
            loader.activeChanged.connect(whenGone)
            clearConsoleMessages()
            ignoreWarning(/main\.qml:\d+: TypeError: Value is null/)
            var view = window.previewContainer.cameraView
            view.enableHmd()
            tryCompare(view, "hmdEnabled", true)
            window.closing(null)
            loader.activeChanged.disconnect(whenGone)
            compare(view.hmdEnabled, false, "the headset view ends on closing")
            compare(consoleMessageCount("Closing window do cleanup.."), 1)
            compare(cleanupLinesWhenGone, 0, "cleanup lines when the preferences went: " + cleanupLinesWhenGone)
            compare(loader.item, null)
            host.gCameraManager.disconnect()
            // The connection offered the camera's firmware: that notice goes with this window.
            window.firmwareUpdateNotifier.close()
            tryCompare(window.firmwareUpdateNotifier, "visible", false)
            reopen()
        }

        // The side panel: the left column of the content, answering its camera-info request with
        // the Preferences window at that camera, its error text re-exported by the window.
        function test_side_panel_hosted() {
            driver.render(window)
            var panel = item("sidePanel")
            var content = item("recorderRoot")
            verify(panel !== null)
            compare(panel.width, 330)
            compare(panel.mapToItem(content, 0, 0).x, 0)
            compare(panel.mapToItem(content, 0, 0).y, 0)
            compare(panel.height, content.height)
            window.errorMessageSDI = "No adapter"
            compare(panel.latestErrorMessage, "No adapter")
            panel.latestErrorMessage = ""
            compare(window.errorMessageSDI, "")
            // The monitoring gain and automatic gain, for the preview area's audio player.
            compare(window.audioGain, 10)
            panel.audioGainSlider.sliderComponent.value = 6
            compare(window.audioGain, 6)
            panel.audioGainSlider.sliderComponent.value = 10
            panel.audioGainSlider.autoGainToggled = true
            compare(window.audioAutoGain, true)
            panel.audioGainSlider.autoGainToggled = false
            compare(window.audioAutoGain, false)
            // A new camera, without its prompt: not what this asks about.
            window.remoteSettings.allowWifiPopup = false
            verify(host.rig.addNetwork("wlan-ixa-61", "IXA_PC01000061"))
            tryVerify(function() { return host.gCameraManager.model.count > 0 }, 5000, "a camera is listed")
            var camera = host.gCameraManager.model.getItem(0)
            var loader = item("preferencesDialog")
            compare(loader.active, false)
            panel.showCaptureDeviceInfo(camera)
            verify(loader.item !== null)
            tryCompare(loader.item, "visible", true)
            compare(loader.item.selectedCaptureDevice, camera)
            loader.item.hide()
            tryCompare(loader, "active", false)
            verify(host.rig.removeNetwork("wlan-ixa-61"))
            window.remoteSettings.allowWifiPopup = true
            // After a Preferences window came and went, this window's timers stall for a while under
            // Xvfb (the status bar's dots stop): the next tests get a new window, as after the
            // Preferences test.
            reopen()
        }

        // The preview area: right of the side panel to the content's right edge, the camera view
        // below its header, and no input blocked while no view transition runs.
        function test_preview_hosted() {
            driver.render(window)
            var content = item("recorderRoot")
            var preview = item("previewContainer")
            verify(preview !== null)
            compare(preview.mapToItem(content, 0, 0).x, 330)
            compare(preview.mapToItem(content, 0, 0).y, 0)
            compare(preview.width, content.width - 330)
            compare(preview.height, content.height)
            var view = preview.cameraView
            compare(view.visible, true)
            compare(view.mapToItem(content, 0, 0).x, 337)
            compare(view.mapToItem(content, 0, 0).y, 30)
            compare(view.width, preview.width - 14)
            compare(item("transitionBlocker").enabled, false)
            // The side panel's monitoring gain in decibels, as a factor.
            compare(window.audioGain, 10)
            fuzzyCompare(view.audioSourcePlayer.gain, Math.pow(10, 10 / 20), 1e-9)
            driver.shoot(window, "main-window-preview")
        }

        // The blocker takes the mouse only while the camera view changes its mode: a click on the
        // view bar's Wi-Fi source button, which asks for a help message while no Wi-Fi preview is
        // listed, is lost during the change to the panorama and heard once it has ended.
        function test_preview_clicks_wait_for_the_view_transition() {
            var preview = item("previewContainer")
            var view = preview.cameraView
            var wifi = item("wifiSourceButtonOverlay")
            compare(host.gFrameSourceControl.wifiSourceAvailable, false)
            compare(view.viewMode.state, "multiCameraFisheyeMode")
            helpMessages.target = preview
            helpMessages.clear()
            driver.activate(window)
            driver.render(window)
            mouseMove(wifi, wifi.width / 2, wifi.height / 2)
            // Long enough that a loaded machine still clicks inside it.
            view.animationDuration = 1500
            view.enableStitchPreview()
            verify(preview.transitionRunning)
            compare(item("transitionBlocker").enabled, true)
            mouseClick(wifi, wifi.width / 2, wifi.height / 2)
            verify(view.transitionRunning, "the click came after the transition")
            compare(helpMessages.count, 0)
            tryCompare(view, "transitionRunning", false, 5000)
            compare(view.viewMode.state, "multiCameraStitchPreviewMode")
            compare(item("transitionBlocker").enabled, false)
            driver.shoot(window, "main-window-after-transition")
            mouseMove(wifi, wifi.width / 2, wifi.height / 2)
            mouseClick(wifi, wifi.width / 2, wifi.height / 2)
            compare(helpMessages.count, 1)
            compare(helpMessages.signalArguments[0][0], "To monitor over WIFI, please connect to camera via WIFI first.")
            view.animationDuration = 1
            view.enableFisheye()
            tryCompare(view, "transitionRunning", false, 5000)
            compare(view.viewMode.state, "multiCameraFisheyeMode")
            view.animationDuration = 400
            helpMessages.target = null
        }

        function test_0_the_about_window() {
            var about = window.aboutWindow
            compare(about.title, "Quelm Ixa Remote")
            compare(about.version, "Release 2.0.0")
            compare(about.buildId, gApplicationBuildId)
            compare(about.externalText, legalNotice.fileContent)
            compare(about.item, null, "an About window before it is asked for")
            // Shown twice: the window hidden is destroyed, and made anew with the same texts.
            for (var round = 0; round < 2; ++round) {
                about.show()
                tryCompare(about, "shown", true)
                var shown = about.item
                compare(shown.title, "Quelm Ixa Remote")
                compare(shown.externalText, legalNotice.fileContent)
                driver.shoot(shown, "mainWindowAbout")
                // Drawn undimmed: no other window of the program is in front of it.
                var page = grabImage(shown.__panel)
                verify(page.red(300, 300) > 0xc0, "the page's colour: " + page.pixel(300, 300))
                about.hide()
                tryCompare(about, "shown", false)
                tryCompare(about, "item", null)
            }
            driver.activate(window)
        }

        function test_readouts_data() {
            return [
                { tag: "Wi-Fi preview", wifi: true, status: FrameSource.Streaming, stream: FrameSource.LiveStream,
                  latency: 2, fps: 30, text: "Wifi preview: 2s latency" },
                { tag: "SDI preview", wifi: false, status: FrameSource.Streaming, stream: FrameSource.LiveStream,
                  latency: 0, fps: 29.97, text: "SDI preview: 30.0fps" },
                { tag: "playback", wifi: false, status: FrameSource.Streaming, stream: FrameSource.PlaybackStream,
                  latency: 0, fps: 29.97, text: "" },
                { tag: "buffering", wifi: true, status: FrameSource.Buffering, stream: FrameSource.LiveStream,
                  latency: 2, fps: 30, text: "" },
            ]
        }
        function test_readouts(data) {
            host.gFrameSourceControl = frames
            frames.activeDeviceIsWifi = data.wifi
            frames.signalStatus = data.status
            frames.streamType = data.stream
            frames.latency = data.latency
            frames.fps = data.fps
            compare(shown("fpsText"), data.text !== "")
            if (data.text !== "")
                compare(item("fpsText").text, data.text)
            compare(shown("stillImageText"), false)
            compare(shown("stillImageRenderingText"), false)
        }

        function test_still_image_readouts() {
            host.gFrameSourceControl = frames
            frames.activeDeviceIsWifi = false
            frames.signalStatus = FrameSource.Streaming
            frames.streamType = FrameSource.LiveStream
            frames.fps = 30
            compare(shown("fpsText"), true)
            frames.stillImageRequested = true
            compare(shown("stillImageRenderingText"), true)
            compare(shown("fpsText"), false)
            compare(item("stillImageRenderingText").text, "Rendering")
            // The dots run through none to three, 300 ms a step.
            top.dots = []
            dotWatch.target = item("animationDot")
            tryVerify(function() { return top.dots.length >= 8 }, 6000)
            dotWatch.target = null
            var texts = top.dots.map(function(d) { return d.text })
            var start = texts.indexOf("")
            verify(start >= 0 && start + 4 <= texts.length, texts.join("|"))
            compare(texts.slice(start, start + 4), ["", ".", "..", "..."])
            // A late tick is followed by an early one: the timer keeps its period on average.
            var period = (top.dots[top.dots.length - 1].at - top.dots[0].at) / (top.dots.length - 1)
            verify(period >= 270, "a step of " + period + " ms on average")
            frames.hiResImageShown = true
            compare(shown("stillImageText"), true)
            compare(item("stillImageText").text, "HiRes")
            compare(shown("stillImageRenderingText"), false)
            compare(shown("fpsText"), false)
        }

        function test_the_users_disconnect_reads_as_ended() {
            var line = item("statusBarConnectionStatus")
            verify(host.rig.connectCamera(), "the camera connects")
            tryCompare(window.cameraStateMachine, "state", "standby")
            var features = window.currentCameraFeatures
            verify(features !== null)
            compare(features.supportedCompensationValues.length, 13)
            tryVerify(function() {
                var label = line._activeLabel
                return !line.__transitionRunning && label && findChild(label, "statusText").text === "Connected to IXA PC01000042"
            }, 8000)
            Screenshots.save(sceneRoot(), "mainWindowConnected")
            window.cameraStateMachine.disconnect()
            compare(line.connectionDisconnected, true)
            tryCompare(window.cameraStateMachine, "state", "notconnected")
            compare(line.connectionLost, false)
            compare(window.currentCameraFeatures, null)
            tryVerify(function() {
                var label = line._activeLabel
                return !line.__transitionRunning && label && findChild(label, "statusText").text === "Disconnected from IXA PC01000042"
            }, 5000)
        }
    }
}
