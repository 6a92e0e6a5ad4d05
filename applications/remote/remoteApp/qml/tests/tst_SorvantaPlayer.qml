import QtQuick 2.4
import QtQuick.Window 2.2
import QtTest 1.2
import SorvantaView 1.0
import IxaTesting 1.0
import "qrc:/"

// The 360-degree player on the real viewer, headset device and headset window: its size, the drag
// that turns it (also upside down), which notice it hands the viewer and that the viewer shows it
// in the view, the move into the headset window and back, and the lid hooks with a device that
// has them and with one that has none.
Rectangle {
    id: host
    width: 800
    height: 800
    // Grey, so that the probe below tells the dark notice from the black one.
    color: "#808080"

    // The camera view's and the main window's names the player reads.
    Item {
        id: cameraView
        property bool flipViews: false
    }
    Item {
        id: mainWindow
        property int activations: 0
        function requestActivate() { ++activations }
    }

    SensorFeed { id: feed }

    SorvantaPlayer {
        id: player
        mainWindow: mainWindow
        flipViews: cameraView.flipViews
        width: 800
        height: 600
        provider: feed.provider
    }

    // What the viewer was handed to draw into the view, drawn from the same texture it takes.
    ShaderEffect {
        id: overlayProbe
        property variant source: player.sorvantaView.overlay ? player.sorvantaView.overlay : blank
        x: 0
        y: 600
        width: 200
        height: 200
        visible: !!player.sorvantaView.overlay
    }
    Rectangle { id: blank; width: 1; height: 1; color: "transparent"; visible: false; layer.enabled: true }

    RecordingOvrDevice { id: recordingDevice }
    // A device of a kind that reports its lid and its disconnection.
    Component {
        id: lidDevice
        RecordingOvrDevice {
            signal hmdDisconnected()
            signal lidClosed()
            signal lidOpened()
        }
    }
    Component {
        id: playerFactory
        SorvantaPlayer {
            width: 200
            height: 100
            mainWindow: player.mainWindow
            flipViews: cameraView.flipViews
        }
    }

    SignalSpy { id: lidClosedSpy; signalName: "lidClosed" }
    SignalSpy { id: dragCancels; signalName: "canceled" }
    SignalSpy { id: disconnectedSpy; signalName: "hmdDisconnected" }

    TestCase {
        name: "SorvantaPlayer"
        when: windowShown

        property var hmdWindow: null

        function viewer() { return player.sorvantaView }
        function area() { return viewer().children[0] }

        // The headset window among the player's objects.
        function findHmdWindow() {
            for (var i = 0; i < player.data.length; ++i) {
                if (player.data[i].objectName === "hmdWindow")
                    return player.data[i]
            }
            return null
        }

        // The first and last column of a row of the grab whose colour passes the test; -1 for none.
        function matchingColumns(shot, y, from, to, test) {
            var found = { first: -1, last: -1 }
            for (var x = from; x < to; ++x) {
                if (test(shot.red(x, y), shot.green(x, y), shot.blue(x, y))) {
                    if (found.first < 0)
                        found.first = x
                    found.last = x
                }
            }
            return found
        }

        function initTestCase() {
            feed.publish(64)
            hmdWindow = findHmdWindow()
            verify(hmdWindow !== null)
        }

        function init() {
            if (player.viewInHMD)
                player.switchView()
            player.width = 800
            player.height = 600
            player.showHSWOverlay = false
            player.showHmdSignalWarning = false
            player.useExternalOvrDevice = false
            player.externalOvrDevice = null
            player.displayChangeDelay = 3000
            cameraView.flipViews = false
            viewer().yaw = 0
            viewer().pitch = 0
            mainWindow.activations = 0
        }

        function test_viewer_covers_the_player_data() {
            return [
                { tag: "800 x 600", w: 800, h: 600 },
                { tag: "600 x 800", w: 600, h: 800 },
            ]
        }

        function test_viewer_covers_the_player(data) {
            player.width = data.w
            player.height = data.h
            compare(viewer().width, 800)
            compare(viewer().height, 800)
            compare(viewer().x, (data.w - 800) / 2)
            compare(viewer().y, (data.h - 800) / 2)
            verify(player.clip)
        }

        function test_drag_turns_the_view_data() {
            return [
                { tag: "upright", flipped: false, yaw: 358, pitch: 1.5, roll: 0 },
                { tag: "upside down", flipped: true, yaw: 352, pitch: -1.5, roll: 180 },
            ]
        }

        // A drag from the middle. Another test's window that takes the display's focus mid-drag
        // cancels the press; the drag then starts again from the angles it started from.
        function drag(dx, dy) {
            dragCancels.target = area()
            for (var attempt = 0; attempt < 3; ++attempt) {
                var yaw = viewer().yaw
                var pitch = viewer().pitch
                dragCancels.clear()
                mouseMove(area(), 300, 300)
                mouseDrag(area(), 300, 300, dx, dy)
                if (dragCancels.count === 0)
                    return
                console.log("the drag was cancelled; once more")
                viewer().yaw = yaw
                viewer().pitch = pitch
            }
            fail("every drag was cancelled")
        }

        function test_drag_turns_the_view(data) {
            cameraView.flipViews = data.flipped
            compare(viewer().roll, data.roll)
            compare(viewer().invertTracker, data.flipped)
            viewer().yaw = 355
            viewer().pitch = 0
            drag(20, 10)
            fuzzyCompare(viewer().yaw, data.yaw, 1e-9)
            fuzzyCompare(viewer().pitch, data.pitch, 1e-9)
            if (!data.flipped) {
                // Past 360 the remainder takes over.
                drag(20, 0)
                fuzzyCompare(viewer().yaw, 1, 1e-9)
                fuzzyCompare(viewer().pitch, 1.5, 1e-9)
            }
        }

        function test_notice_handed_to_the_viewer_data() {
            return [
                { tag: "none", hsw: false, signal: false, overlay: "" },
                { tag: "signal lost", hsw: false, signal: true, overlay: "signal" },
                { tag: "health and safety", hsw: true, signal: false, overlay: "hsw" },
                { tag: "health and safety over signal lost", hsw: true, signal: true, overlay: "hsw" },
            ]
        }

        function test_notice_handed_to_the_viewer(data) {
            player.showHSWOverlay = data.hsw
            player.showHmdSignalWarning = data.signal
            var overlay = viewer().overlay
            if (data.overlay === "") {
                compare(overlay, null)
                return
            }
            // Both notices are layered 1024 squares that stay hidden as items.
            verify(overlay.layer.enabled)
            compare(overlay.visible, false)
            compare(overlay.width, 1024)
            compare(overlay.height, 1024)
            compare(typeof overlay.dismiss === "function", data.overlay === "hsw")
            compare(viewer().overlayDisparity, 30)
            // The grab draws a frame of its own: the viewer keeps the window drawing, so a wait
            // for the next frame could end on one drawn before the notice changed.
            var shot = grabImage(host)
            if (data.overlay === "hsw") {
                // Opaque black around the runtime's picture.
                compare(shot.red(2, 602), 0)
                compare(shot.red(100, 602), 0)
            } else {
                // Black at 0.7 over the grey, the red warning sign just above the centre.
                fuzzyCompare(shot.red(2, 602), Math.round(0.3 * 128), 3)
                var sign = false
                for (var y = 680; y < 705 && !sign; ++y) {
                    for (var x = 85; x < 115 && !sign; ++x)
                        sign = shot.red(x, y) > 150 && shot.green(x, y) < 80
                }
                verify(sign, "the warning sign shows")
            }
            // The viewer draws the notice into its own picture: 600 pixels high in the 800 viewer
            // (three quarters of it), centred in the player.
            if (data.overlay === "hsw") {
                var border = matchingColumns(shot, 300, 0, 800, function(r, g, b) { return r > 200 && g > 150 && b < 100 })
                verify(border.first >= 0, "the warning's yellow frame shows in the view")
                fuzzyCompare((border.first + border.last) / 2, 400, 3)
                verify(border.last - border.first > 500, "the warning fills most of the view: " + border.first + " to " + border.last)
            } else {
                var signInView = matchingColumns(shot, 295, 300, 500, function(r, g, b) { return r > 150 && g < 80 })
                verify(signInView.first >= 0, "the warning sign shows in the view")
                fuzzyCompare((signInView.first + signInView.last) / 2, 400, 3)
                var text = false
                for (var ty = 315; ty < 340 && !text; ++ty)
                    text = matchingColumns(shot, ty, 350, 450, function(r, g, b) { return r > 200 && g > 200 && b > 200 }).first >= 0
                verify(text, "the notice's text shows in the view")
            }
            Screenshots.save(host, "player-overlay-" + data.tag.replace(/ /g, "-"))
        }

        function test_switch_view_moves_the_viewer_into_the_headset_window_and_back() {
            player.useExternalOvrDevice = true
            player.externalOvrDevice = recordingDevice
            compare(viewer().ovr, recordingDevice)
            var recenters = recordingDevice.recenters
            compare(viewer().preview, true)

            player.switchView()
            compare(player.viewInHMD, true)
            compare(recordingDevice.recenters, recenters + 1)
            compare(mainWindow.activations, 1)
            compare(viewer().preview, false)
            compare(viewer().Window.window, hmdWindow)
            tryCompare(hmdWindow, "visible", true, 5000)
            compare(hmdWindow.visibility, Window.FullScreen)
            // In the headset window the viewer fills it.
            tryCompare(viewer(), "width", hmdWindow.width, 5000)
            compare(viewer().height, hmdWindow.height)
            compare(hmdWindow.width, Screen.width)

            player.switchView()
            compare(player.viewInHMD, false)
            compare(recordingDevice.recenters, recenters + 1)
            compare(mainWindow.activations, 1)
            compare(viewer().preview, true)
            compare(viewer().Window.window, host.Window.window)
            compare(hmdWindow.visible, false)
            compare(viewer().width, 800)
            compare(viewer().y, -100)
        }

        function test_default_device_offers_no_lid_signals() {
            clearConsoleMessages()
            var made = playerFactory.createObject(host)
            verify(made.ovrDevice !== null)
            compare(made.sorvantaView.ovr, made.ovrDevice)
            lidClosedSpy.target = made
            disconnectedSpy.target = made
            // The engine would name a signal it could not connect.
            var messages = consoleMessages()
            for (var i = 0; i < messages.length; ++i)
                verify(!/hmdDisconnected|lidClosed|lidOpened|TypeError|not a function/.test(messages[i]), messages[i])
            compare(made.ovrDevice.deviceFound, false)
            compare(lidClosedSpy.count, 0)
            compare(disconnectedSpy.count, 0)
            made.destroy()
        }

        function test_lid_of_a_device_that_reports_it() {
            var device = lidDevice.createObject(host)
            player.useExternalOvrDevice = true
            player.externalOvrDevice = device
            lidClosedSpy.target = player
            lidClosedSpy.clear()
            disconnectedSpy.target = player
            disconnectedSpy.clear()
            clearConsoleMessages()

            device.hmdDisconnected()
            compare(disconnectedSpy.count, 1)
            // A closed lid sends the view to the headset.
            device.lidClosed()
            compare(lidClosedSpy.count, 1)
            compare(consoleMessageCount("lid closed"), 1)
            compare(player.viewInHMD, true)
            compare(mainWindow.activations, 1)

            // A mirrored headset is left where it is once the displays have settled.
            player.displayChangeDelay = 50
            device.lidOpened()
            compare(consoleMessageCount("Waiting for displays..."), 1)
            verify(delayRunning())
            tryVerify(function() { return !delayRunning() }, 5000)
            compare(consoleMessageCount("Waited for 3s to get displays ready"), 0)
            compare(mainWindow.activations, 1)

            // Without a device the window is moved again.
            player.externalOvrDevice = null
            compare(player.ovrDevice, null)
            player.lidOpened()
            tryCompare(mainWindow, "activations", 2, 5000)
            compare(consoleMessageCount("Waited for 3s to get displays ready"), 1)
            compare(hmdWindow.visibility, Window.FullScreen)
            device.destroy()
        }

        function delayRunning() {
            for (var i = 0; i < player.data.length; ++i) {
                var d = player.data[i]
                if (d.hasOwnProperty("interval") && d.interval === player.displayChangeDelay)
                    return d.running
            }
            return false
        }
    }
}
