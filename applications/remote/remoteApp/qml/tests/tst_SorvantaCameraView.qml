import QtQuick 2.4
import QtTest 1.2
import XVT 1.0
import SorvantaView 1.0
import IxaTesting 1.0
import "qrc:/"

// The camera view in the preview container, on the real view manager, player, headset device and
// the sensors' test feed: its view modes as its operations change them, the transitions that the
// order of the states picks, the pointer over one enlarged sensor, the docking of the bar and the
// direction the spatial audio is rendered for, and the panorama's double click that turns the 360
// view to the sensor clicked.
Rectangle {
    id: root
    width: 614
    height: 930
    color: "#1f2121"

    // The live-source control on its test feeds, streaming an SDI input; a stand-in for a clip
    // played back.
    LiveSourceRig { id: liveSources }
    FakeFrameSource {
        id: frames
        signalStatus: FrameSource.Streaming
        streamType: FrameSource.LiveStream
    }
    FakeHeadset { id: headset }

    PreviewContainerHost {
        id: host
        width: root.width
        height: root.height
        gFrameSourceControl: liveSources.frameSourceControl
    }

    Component {
        id: deviceFactory
        RecordingOvrDevice {}
    }
    // A headset device of a kind that offers dismissing the runtime's notice.
    Component {
        id: dismissingDeviceFactory
        RecordingOvrDevice {
            property int dismissals: 0
            function dismissHSWDisplay() { ++dismissals }
        }
    }
    Component {
        id: managerFactory
        MultiCameraViewManager {}
    }

    SignalSpy { id: switches; signalName: "viewInHMDChanged" }
    Connections {
        id: barWatch
        target: null
        function onYChanged() {
            testCase.barPlaces.push(barWatch.target.y)
        }
    }

    TestCase {
        id: testCase
        name: "SorvantaCameraView"
        when: windowShown

        readonly property string grid: "multiCameraFisheyeMode"
        readonly property string single: "singleCameraFisheyeMode"
        readonly property string next: "nextSingleCamera"
        readonly property string stitch: "multiCameraStitchPreviewMode"
        readonly property string player: "sorvantaMode"
        readonly property string hmd: "hmdMode"
        readonly property var modes: [stitch, grid, single, next, player, hmd]

        property var barPlaces: []
        property var view: host.cameraView
        property var viewMode: host.cameraView.viewMode

        // The view's parts, found by what only they have.
        function findIn(item, test) {
            var list = item.data !== undefined ? item.data : item.children
            if (!list)
                return null
            for (var i = 0; i < list.length; ++i) {
                if (test(list[i]))
                    return list[i]
                var found = findIn(list[i], test)
                if (found)
                    return found
            }
            return null
        }
        function container() { return view.children[0] }
        function multiCameraView() { return findIn(view, function(o) { return o.cameraRepeater !== undefined }) }
        function fisheyeArea() { return findIn(view, function(o) { return o.centerPointX !== undefined }) }
        function singleView() { return view.singleCameraView }
        function sorvantaPlayer() { return findIn(view, function(o) { return o.targetYaw !== undefined }) }
        function bar() { return findIn(view, function(o) { return o.multiCameraY !== undefined }) }
        function hoverTimer() { return findIn(container(), function(o) { return o.interval === 200 && o.repeat === false }) }
        function hmdNotice() {
            var kids = container().children
            for (var i = 0; i < kids.length; ++i) {
                if (kids[i] === sorvantaPlayer())
                    return kids[i + 1]
            }
            return null
        }
        function overlay() {
            for (var i = 0; i < view.children.length; ++i) {
                if (view.children[i].autoHideDelay !== undefined)
                    return view.children[i]
            }
            return null
        }
        function changeTimer() {
            var modes = findIn(view, function(o) { return o._transitions !== undefined })
            return findIn(modes, function(o) { return o.interval === 0 && o.repeat === false })
        }
        function tile(i) { return multiCameraView().cameraRepeater.itemAt(i) }
        function selected() { return multiCameraView().selectedCameraView }

        // Until the transition has ended and a step to the next sensor has been made.
        function settle() {
            tryCompare(view, "transitionRunning", false, 5000)
            tryVerify(function() { return viewMode.state !== next || !changeTimer().running }, 5000)
            tryCompare(view, "transitionRunning", false, 5000)
        }

        function run(operation) {
            switch (operation) {
            case "open": view.__openCamera(tile(2)); break
            case "nextCamera": view.nextCamera(); break
            case "prevCamera": view.prevCamera(); break
            case "minimize": view.minimize(); break
            case "enableFisheye": view.enableFisheye(); break
            case "enableStitchPreview": view.enableStitchPreview(); break
            case "enableHmd": view.enableHmd(); break
            case "disableHmd": view.disableHmd(); break
            case "enableSorvantaView": view.enableSorvantaView(20, 10); break
            case "forceOn": view.forcedToPannableMode = true; break
            case "forceOff": view.forcedToPannableMode = false; break
            default: fail("no operation " + operation)
            }
            settle()
        }

        function backToGrid() {
            view.forcedToPannableMode = false
            settle()
            if (sorvantaPlayer().viewInHMD)
                sorvantaPlayer().switchView()
            viewMode.state = grid
            settle()
            viewMode.__previousState = ""
            viewMode.__previousFisheyeModeState = grid
            viewMode.__previousStateNonForced = ""
            multiCameraView().selectedCameraView = tile(0)
        }

        function streamLive(valid) {
            liveSources.reportMetadata(valid)
            tryCompare(liveSources.frameSourceControl, "receivingFrames", valid, 5000)
        }

        function initTestCase() {
            liveSources.addSdiInput("DeckLink Test Input")
            verify(liveSources.awaitDeviceThread())
            liveSources.frameSourceControl.activateFirstSdiSource()
            verify(liveSources.awaitDeviceThread())
            streamLive(true)
            compare(view.viewEnabled, true)
            host.feed.publish(32)
            for (var i = 0; i < 8; ++i)
                tryCompare(tile(i), "hasTexture", true, 5000)
        }

        function init() {
            view.animationDuration = 1
            view.dockViewControls = true
            view.fisheyeZoomingEnabled = false
            host.width = root.width
            host.height = root.height
            host.gFrameSourceControl = liveSources.frameSourceControl
            backToGrid()
            // A zoom step of the test before may still be animating the size.
            tryVerify(function() { return singleView().height === singleView().targetSize }, 2000)
            singleView().resetToCenter()
            switches.target = sorvantaPlayer()
            switches.clear()
        }

        function cleanup() {
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            view.headTrackingEnabled = false
            view.illuminantOverrideExtended = false
            headset.runtimeInstalled = false
            mouseMove(root, 1, 1)
        }

        // Every operation from the modes it acts in and from some it must leave alone: the mode
        // reached, what disableHmd would return to, and whether the picture moved to or from the
        // headset on the way.
        function test_operations_data() {
            return [
                { tag: "grid, open a sensor", path: [], op: "open", mode: single, previous: "", switched: 0 },
                { tag: "grid, next camera", path: [], op: "nextCamera", mode: grid, previous: "", switched: 0 },
                { tag: "grid, previous camera", path: [], op: "prevCamera", mode: grid, previous: "", switched: 0 },
                { tag: "grid, minimise", path: [], op: "minimize", mode: grid, previous: "", switched: 0 },
                { tag: "grid, fisheye", path: [], op: "enableFisheye", mode: grid, previous: "", switched: 0 },
                { tag: "grid, stitched", path: [], op: "enableStitchPreview", mode: stitch, previous: grid, switched: 0 },
                { tag: "grid, leave headset", path: [], op: "disableHmd", mode: grid, previous: "", switched: 0 },
                { tag: "grid, 360", path: [], op: "enableSorvantaView", mode: player, previous: "", switched: 0 },
                { tag: "single, open another", path: ["open"], op: "open", mode: single, previous: "", switched: 0 },
                { tag: "single, minimise", path: ["open"], op: "minimize", mode: grid, previous: "", switched: 0 },
                { tag: "single, next camera", path: ["open"], op: "nextCamera", mode: single, previous: "", switched: 0 },
                { tag: "single, stitched", path: ["open"], op: "enableStitchPreview", mode: stitch, previous: single, switched: 0 },
                { tag: "stitched after the grid, fisheye", path: ["enableStitchPreview"], op: "enableFisheye", mode: grid, previous: grid, switched: 0 },
                { tag: "stitched after a sensor, fisheye", path: ["open", "enableStitchPreview"], op: "enableFisheye", mode: single, previous: single, switched: 0 },
                { tag: "stitched after a sensor and back, fisheye", path: ["open", "minimize", "enableStitchPreview"], op: "enableFisheye", mode: grid, previous: grid, switched: 0 },
                { tag: "stitched, minimise", path: ["enableStitchPreview"], op: "minimize", mode: stitch, previous: grid, switched: 0 },
                { tag: "stitched, stitched", path: ["enableStitchPreview"], op: "enableStitchPreview", mode: stitch, previous: grid, switched: 0 },
                { tag: "stitched, 360", path: ["enableStitchPreview"], op: "enableSorvantaView", mode: player, previous: grid, switched: 0 },
                { tag: "360, minimise", path: ["enableSorvantaView"], op: "minimize", mode: stitch, previous: "", switched: 0 },
                { tag: "360, next camera", path: ["enableSorvantaView"], op: "nextCamera", mode: player, previous: "", switched: 0 },
                { tag: "360, fisheye", path: ["enableSorvantaView"], op: "enableFisheye", mode: grid, previous: "", switched: 0 },
                { tag: "360 after a sensor, fisheye", path: ["open", "enableStitchPreview", "enableSorvantaView"], op: "enableFisheye", mode: single, previous: single, switched: 0 },
                { tag: "360, stitched", path: ["enableSorvantaView"], op: "enableStitchPreview", mode: stitch, previous: player, switched: 0 },
                { tag: "360, headset", path: ["enableSorvantaView"], op: "enableHmd", mode: hmd, previous: player, switched: 1 },
                { tag: "headset twice", path: ["enableHmd"], op: "enableHmd", mode: hmd, previous: grid, switched: 1 },
                { tag: "headset twice, leave", path: ["open", "enableHmd", "enableHmd"], op: "disableHmd", mode: single, previous: single, switched: 2 },
                { tag: "headset, leave", path: ["enableStitchPreview", "enableHmd"], op: "disableHmd", mode: stitch, previous: stitch, switched: 2 },
                { tag: "headset, stitched", path: ["enableHmd"], op: "enableStitchPreview", mode: stitch, previous: hmd, switched: 1 },
                { tag: "headset, fisheye", path: ["open", "enableHmd"], op: "enableFisheye", mode: single, previous: single, switched: 2 },
                { tag: "headset, next camera and minimise", path: ["open", "enableHmd", "nextCamera"], op: "minimize", mode: hmd, previous: single, switched: 1 },
                { tag: "forced from the grid", path: [], op: "forceOn", mode: player, previous: "", switched: 0 },
                { tag: "forced, minimise refused", path: ["forceOn"], op: "minimize", mode: player, previous: "", switched: 0 },
                { tag: "forced and released in the grid", path: ["forceOn"], op: "forceOff", mode: grid, previous: "", switched: 0 },
                { tag: "forced from a sensor and released", path: ["open", "forceOn"], op: "forceOff", mode: single, previous: "", switched: 0 },
                { tag: "forced in the headset", path: ["open", "enableHmd"], op: "forceOn", mode: player, previous: single, switched: 2 },
                { tag: "forced, headset, leave", path: ["forceOn", "enableHmd"], op: "disableHmd", mode: player, previous: player, switched: 2 },
                { tag: "forced in the headset and released", path: ["enableStitchPreview", "enableHmd", "forceOn", "enableHmd"], op: "forceOff", mode: stitch, previous: stitch, switched: 4 },
            ]
        }

        function test_operations(data) {
            for (var i = 0; i < data.path.length; ++i)
                run(data.path[i])
            run(data.op)
            compare(viewMode.state, data.mode)
            compare(viewMode.__previousState, data.previous)
            compare(switches.count, data.switched)
            compare(sorvantaPlayer().viewInHMD, data.mode === hmd || data.switched % 2 === 1)
        }

        // The request is dropped, not queued: once the running transition ends, nothing follows.
        function test_requests_during_a_transition_are_dropped() {
            view.animationDuration = 300
            view.__openCamera(tile(3))
            verify(view.transitionRunning)
            var requests = ["minimize", "enableStitchPreview", "enableHmd", "enableSorvantaView", "nextCamera", "prevCamera"]
            for (var i = 0; i < requests.length; ++i) {
                switch (requests[i]) {
                case "minimize": view.minimize(); break
                case "enableStitchPreview": view.enableStitchPreview(); break
                case "enableHmd": view.enableHmd(); break
                case "enableSorvantaView": view.enableSorvantaView(10, 10); break
                case "nextCamera": view.nextCamera(); break
                case "prevCamera": view.prevCamera(); break
                }
                compare(viewMode.state, single, requests[i])
            }
            view.__openCamera(tile(5))
            settle()
            compare(viewMode.state, single)
            compare(selected(), tile(3))
            compare(viewMode.__previousState, "")
            compare(switches.count, 0)
        }

        // Sensors 0, 2 and 5 have pictures.
        function test_stepping_through_the_sensors_data() {
            return [
                { tag: "next: to the neighbour with a picture", sensors: [0, 2, 5], from: 1, op: "nextCamera", to: 2 },
                { tag: "next: the neighbour has none, back to 0", sensors: [0, 2, 5], from: 2, op: "nextCamera", to: 0 },
                { tag: "next: neither has one, still 0", sensors: [2, 5], from: 2, op: "nextCamera", to: 0 },
                { tag: "next: past the last", sensors: [0, 2, 5, 7], from: 7, op: "nextCamera", to: 0 },
                { tag: "previous: down to the nearest with a picture", sensors: [0, 2, 5], from: 5, op: "prevCamera", to: 2 },
                { tag: "previous: from 0 down from the last", sensors: [0, 2, 5], from: 0, op: "prevCamera", to: 5 },
                { tag: "previous: from 0 to the last", sensors: [0, 1, 2, 3, 4, 5, 6, 7], from: 0, op: "prevCamera", to: 7 },
                { tag: "previous: none below, tile 0", sensors: [2, 5], from: 2, op: "prevCamera", to: 0 },
            ]
        }

        function test_stepping_through_the_sensors(data) {
            host.feed.publishSensors(32, data.sensors)
            for (var i = 0; i < 8; ++i)
                tryCompare(tile(i), "hasTexture", data.sensors.indexOf(i) >= 0, 5000)
            view.__openCamera(tile(data.from))
            settle()
            run(data.op)
            compare(viewMode.state, single)
            compare(selected(), tile(data.to))
            compare(selected().view.parent, singleView())
            compare(host.manager.activeCameras, 1 << data.to)
            compare(viewMode.__previousFisheyeModeState, single)
            host.feed.publish(32)
            for (var j = 0; j < 8; ++j)
                tryCompare(tile(j), "hasTexture", true, 5000)
        }

        // The transitions that animate (the others apply at once), from the table of which
        // transition serves which change.
        readonly property var animated: [
            [stitch, grid], [stitch, single], [stitch, player],
            [grid, stitch], [grid, single],
            [single, stitch], [single, grid], [single, player],
            [player, stitch], [player, grid], [player, single],
        ]

        function isAnimated(from, to) {
            for (var i = 0; i < animated.length; ++i) {
                if (animated[i][0] === from && animated[i][1] === to)
                    return true
            }
            return false
        }

        // Writes the mode as the operations do, straight into the state.
        function enterMode(mode) {
            if (mode === next)
                multiCameraView().nextCameraView = selected()
            viewMode.state = mode
        }

        function reachMode(mode) {
            if (mode === single || mode === next || mode === player) {
                viewMode.state = grid
                settle()
                viewMode.state = single
                settle()
            }
            if (mode === next) {
                // Held there: the step that would follow is the timer's.
                viewMode.state = next
                changeTimer().stop()
                return
            }
            viewMode.state = mode
            settle()
        }

        // What each mode shows once entered (the base values where a mode leaves them).
        readonly property var endState: ({
            "multiCameraStitchPreviewMode": { panorama: 1, grid: true, selectedOpacity: 0, single: false, player: false, managed: true },
            "multiCameraFisheyeMode": { panorama: 0, grid: true, selectedOpacity: 1, single: false, player: false, managed: true },
            "singleCameraFisheyeMode": { panorama: 0, grid: false, selectedOpacity: 1, single: true, player: false, managed: true },
            "nextSingleCamera": { panorama: 0, grid: false, selectedOpacity: 1, single: true, player: false, managed: true },
            "sorvantaMode": { panorama: 0, grid: false, selectedOpacity: 0, single: false, player: true, managed: false },
            "hmdMode": { panorama: 0, grid: false, selectedOpacity: 1, single: false, player: true, managed: false },
        })

        function test_which_changes_animate() {
            sorvantaPlayer().targetPitch = 5
            var failures = []
            for (var f = 0; f < modes.length; ++f) {
                for (var t = 0; t < modes.length; ++t) {
                    if (f === t)
                        continue
                    backToGrid()
                    reachMode(modes[f])
                    sorvantaPlayer().sorvantaView.pitch = 20
                    enterMode(modes[t])
                    var rose = view.transitionRunning
                    var tag = modes[f] + " to " + modes[t]
                    if (rose !== isAnimated(modes[f], modes[t]))
                        failures.push(tag + (rose ? " animated" : " did not animate"))
                    settle()
                    // Entering and leaving the headset level the 360 view; entering the player
                    // from one sensor or the panorama turns it to the target.
                    var pitch = modes[f] === hmd || modes[t] === hmd ? 0
                              : modes[t] === player && (modes[f] === single || modes[f] === stitch) ? 5 : 20
                    if (sorvantaPlayer().sorvantaView.pitch !== pitch)
                        failures.push(tag + ": pitch " + sorvantaPlayer().sorvantaView.pitch)
                    // Whatever ran, the mode entered holds in the end.
                    var end = endState[modes[t]]
                    var got = {
                        panorama: multiCameraView().stitchPreviewEnabled,
                        grid: multiCameraView().visible,
                        selectedOpacity: selected().view.opacity,
                        single: singleView().visible,
                        player: sorvantaPlayer().visible,
                        managed: host.manager.enabled,
                    }
                    for (var key in end) {
                        if (got[key] !== end[key])
                            failures.push(tag + ": " + key + " " + got[key])
                    }
                }
            }
            compare(failures, [])
        }

        function test_manager_and_selected_view_per_mode_data() {
            return [
                { tag: "grid", mode: grid, enabled: true, cameras: 255, inSingle: false },
                { tag: "stitched", mode: stitch, enabled: true, cameras: 255, inSingle: false },
                { tag: "single", mode: single, enabled: true, cameras: 8, inSingle: true },
                { tag: "changing sensor", mode: next, enabled: true, cameras: "base", inSingle: false },
                { tag: "360", mode: player, enabled: false, cameras: 8, inSingle: true },
                { tag: "headset", mode: hmd, enabled: false, cameras: "base", inSingle: false },
            ]
        }

        function test_manager_and_selected_view_per_mode(data) {
            var fresh = managerFactory.createObject(root)
            var base = fresh.activeCameras
            fresh.destroy()
            multiCameraView().selectedCameraView = tile(3)
            var cell = tile(3).view.parent
            reachMode(data.mode)
            compare(viewMode.state, data.mode)
            compare(host.manager.enabled, data.enabled)
            compare(host.manager.activeCameras, data.cameras === "base" ? base : data.cameras)
            var view3 = tile(3).view
            compare(view3.parent === singleView(), data.inSingle)
            if (data.inSingle) {
                compare(view3.x, 0)
                compare(view3.width, singleView().width)
                compare(view3.height, singleView().height)
            } else {
                compare(view3.parent, cell)
            }
            Screenshots.save(view, "camera-view-mode-" + data.mode)
            viewMode.state = grid
            settle()
            compare(tile(3).view.parent, cell)
        }

        // Docked with zooming on the two bar places differ: the bar slides only between the grid
        // and one sensor.
        function test_bar_slides_only_between_grid_and_sensor_data() {
            return [
                { tag: "grid to sensor", from: grid, to: single, slides: true },
                { tag: "sensor to grid", from: single, to: grid, slides: true },
                { tag: "stitched to sensor", from: stitch, to: single, slides: false },
                { tag: "360 to grid", from: player, to: grid, slides: false },
            ]
        }

        function test_bar_slides_only_between_grid_and_sensor(data) {
            view.fisheyeZoomingEnabled = true
            reachMode(data.from)
            // The full duration, so that a loaded machine still draws the bar between its places.
            view.animationDuration = 400
            var startY = bar().y
            barPlaces = []
            barWatch.target = bar()
            enterMode(data.to)
            settle()
            barWatch.target = null
            var endY = bar().y
            verify(endY !== startY)
            var between = barPlaces.filter(function(y) {
                return y > Math.min(startY, endY) && y < Math.max(startY, endY)
            })
            compare(between.length > 0, data.slides, "places of the bar: " + barPlaces)
        }

        function test_pointer_over_a_wide_view() {
            view.dockViewControls = false
            host.width = 1614
            host.height = 930
            compare(container().width, 1600)
            compare(container().height, 900)
            view.__openCamera(tile(1))
            settle()
            compare(singleView().x, 350)
            compare(singleView().y, 0)
            compare(singleView().width, 900)
            compare(fisheyeArea().isPannable, false)
            // The window shows the view's left part.
            mouseMove(container(), 400, 450)
            compare(overrideCursorShape(), "")
            mousePress(container(), 400, 450)
            mouseMove(container(), 500, 450)
            mouseMove(container(), 600, 450)
            mouseRelease(container(), 600, 450)
            compare(singleView().x, 350)
            var zoom = view.viewControlsImageZoom.zoomLevel
            mouseWheel(container(), 400, 450, 0, 120)
            compare(view.viewControlsImageZoom.zoomLevel, zoom)
            Screenshots.save(view, "camera-view-single-wide")
            // A double click returns to the grid.
            mouseDoubleClickSequence(container(), 400, 450)
            settle()
            compare(viewMode.state, grid)
        }

        function test_dragging_a_pannable_sensor() {
            view.dockViewControls = false
            host.width = 614
            host.height = 930
            view.__openCamera(tile(1))
            settle()
            compare(singleView().x, -150)
            verify(fisheyeArea().isPannable)
            // Out of the view and back over the picture after the release outside it.
            mouseMove(root, 1, 1)
            compare(overrideCursorShape(), "")
            mouseMove(container(), 300, 450)
            compare(overrideCursorShape(), "HandPan")
            mousePress(container(), 300, 450)
            compare(overrideCursorShape(), "HandGrab")
            for (var step = 1; step <= 10; ++step)
                mouseMove(container(), 300 + step * 100, 450)
            mouseRelease(container(), 1300, 450)
            compare(singleView().x, 300)
            compare(fisheyeArea().centerPointX, 0)
            // Out of the view and back over the picture after the release outside it.
            mouseMove(root, 1, 1)
            compare(overrideCursorShape(), "")
            mouseMove(container(), 300, 450)
            compare(overrideCursorShape(), "HandPan")
            mousePress(container(), 300, 450)
            for (step = 1; step <= 10; ++step)
                mouseMove(container(), 300 - step * 100, 450)
            mouseRelease(container(), -700, 450)
            compare(singleView().x, -600)
            compare(fisheyeArea().centerPointX, 1)
            compare(view.fisheyeAtAuto, false)
            mouseMove(container(), 300, 400)
            mousePress(container(), 300, 400)
            mouseMove(container(), 300, 450)
            mouseMove(container(), 300, 500)
            mouseRelease(container(), 300, 500)
            compare(singleView().y, 100)
            compare(fisheyeArea().centerPointY, 350 / 900)
            Screenshots.save(view, "camera-view-single-panned")
            // Back to the grid and in again: the centre is the middle again.
            mouseDoubleClickSequence(container(), 300, 450)
            settle()
            compare(viewMode.state, grid)
            compare(fisheyeArea().isCentered, true)
            mouseMove(root, 1, 1)
            compare(overrideCursorShape(), "")
            view.__openCamera(tile(4))
            settle()
            compare(singleView().x, -150)
            compare(singleView().y, 0)
            // And it stays centred as the view narrows.
            host.width = 514
            compare(singleView().x, -200)
        }

        function test_wheel_steps_data() {
            return [
                { tag: "two small turns make a step", deltas: [30, 30], steps: 1 },
                { tag: "one notch", deltas: [120], steps: 1 },
                { tag: "exactly one third back is no step", deltas: [20, -60], steps: 0 },
                { tag: "back by a notch", deltas: [-120], steps: -1 },
            ]
        }

        function test_wheel_steps(data) {
            view.fisheyeZoomingEnabled = true
            view.__openCamera(tile(1))
            settle()
            var zoom = view.viewControlsImageZoom
            zoom.fitToHeight()
            var levels = [0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1, 1.25, 1.5, 2, 3]
            var before = levels.indexOf(zoom.zoomLevel)
            fisheyeArea().wheelZooming = 0
            mouseMove(container(), 400, 300)
            for (var i = 0; i < data.deltas.length; ++i)
                mouseWheel(container(), 400, 300, 0, data.deltas[i])
            compare(levels.indexOf(zoom.zoomLevel), before + data.steps)
            // The new size animates into place around the same centre.
            tryCompare(singleView(), "height", 2048 * zoom.zoomLevel, 5000)
            tryCompare(singleView(), "sizeBehaviorOn", false, 5000)
            compare(fisheyeArea().isCentered, true)
        }

        function test_hover_reveals_the_floating_bar() {
            view.dockViewControls = false
            var controls = bar()
            mouseMove(root, 2, 2)
            controls.hovered = false
            mouseMove(container(), 400, 300)
            compare(controls.hovered, true)
            mouseMove(root, 2, 2)
            compare(controls.hovered, true)
            tryCompare(controls, "hovered", false, 2000)
            // With a panel open the bar stays.
            mouseMove(container(), 400, 300)
            view.illuminantOverrideExtended = true
            mouseMove(root, 2, 2)
            compare(hoverTimer().running, false)
            compare(controls.hovered, true)
            view.illuminantOverrideExtended = false
            mouseMove(container(), 400, 300)
            mouseMove(root, 2, 2)
            tryCompare(controls, "hovered", false, 2000)
            // Docked, the pointer changes nothing.
            view.dockViewControls = true
            mouseMove(container(), 400, 300)
            compare(controls.hovered, false)
            compare(hoverTimer().running, false)
        }

        // Docked, the bar sits directly under the grid of 150-pixel cells and under the enlarged
        // sensor, which fills the container; floating, it lies over the view's bottom edge.
        function test_docking_data() {
            return [
                { tag: "docked", docked: true, container: 830, gridBar: 300, sensorBar: 830 },
                { tag: "floating", docked: false, container: 900, gridBar: 830, sensorBar: 830 },
            ]
        }

        function test_docking(data) {
            view.dockViewControls = data.docked
            var controls = bar()
            compare(view.width, 600)
            compare(view.height, 900)
            compare(container().width, 600)
            compare(container().height, data.container)
            compare(container().y, 0)
            compare(multiCameraView().y, 0)
            compare(multiCameraView().height, 300, "as high as the grid")
            compare(controls.width, 600)
            compare(controls.height, 70)
            compare(controls.y, data.gridBar)
            compare(controls.forceShow, data.docked)
            // The panels open above the bar; the health notice ends there only when docked.
            compare(view.viewControlsImageZoom.y + view.viewControlsImageZoom.height, data.gridBar)
            compare(view.viewControlsImageZoom.x, controls.rowX + 480)
            compare(overlay().y, 0)
            compare(overlay().height, data.docked ? data.gridBar : 900)
            if (!data.docked)
                compare(String(controls.backgroundColor), "#80000000")
            Screenshots.save(view, "camera-view-grid-" + data.tag)
            view.__openCamera(tile(0))
            settle()
            compare(controls.y, data.sensorBar)
            compare(view.viewControlsImageZoom.y + view.viewControlsImageZoom.height, data.sensorBar)
            compare(overlay().height, data.docked ? data.sensorBar : 900)
            Screenshots.save(view, "camera-view-" + data.tag)
        }

        function test_the_bar_without_a_picture_data() {
            return [
                { tag: "an SDI input without a picture", sources: "live", enabled: true },
                { tag: "no live-source control", sources: "none", enabled: false },
            ]
        }

        // A frame device but no picture still leaves the bar usable.
        function test_the_bar_without_a_picture(data) {
            if (data.sources === "live")
                streamLive(false)
            else
                host.gFrameSourceControl = undefined
            compare(view.viewEnabled, false)
            compare(view.isRemote, data.sources === "live")
            compare(view.isPlayBackStream, false)
            compare(bar().viewEnabled, data.enabled)
            if (data.sources === "live")
                streamLive(true)
        }

        function levelLoader() { return findIn(container(), function(o) { return o.cameraOrientationHint !== undefined && o.sourceComponent !== undefined }) }

        // Loaded while the picture is live and the level is asked for, not for a recorded clip; over
        // the sensor shown, hidden while the mode changes.
        function test_level_loading() {
            host.gFrameSourceControl = frames
            var loader = levelLoader()
            view.enablePitchRoll = true
            verify(loader.item !== null)
            // Over the middle of the grid, not of the area below it.
            var gridCentre = loader.mapToItem(multiCameraView(), loader.width / 2, loader.height / 2)
            compare(gridCentre.x, multiCameraView().width / 2)
            compare(gridCentre.y, multiCameraView().height / 2)
            compare(multiCameraView().height, 2 * view.__cameraSideLength)
            Screenshots.save(view, "camera-view-grid-level")
            frames.streamType = FrameSource.PlaybackStream
            compare(loader.item, null)
            frames.streamType = FrameSource.LiveStream
            verify(loader.item !== null)
            frames.signalStatus = FrameSource.NoSignal
            compare(loader.item, null)
            frames.signalStatus = FrameSource.Streaming
            view.animationDuration = 100
            view.__openCamera(tile(0))
            compare(loader.visible, false)
            settle()
            compare(loader.visible, true)
            var centre = loader.mapToItem(singleView(), loader.width / 2, loader.height / 2)
            compare(centre.x, singleView().width / 2)
            compare(centre.y, singleView().height / 2)
            Screenshots.save(view, "camera-view-single-level")
            view.enablePitchRoll = false
            compare(loader.item, null)
        }

        function test_audio_follows_the_view() {
            var audio = view.audioSourcePlayer
            var viewer = sorvantaPlayer().sorvantaView
            viewer.yaw = 25
            viewer.pitch = -10
            compare(audio.viewYaw, 25)
            compare(audio.viewPitch, -10)
            compare(audio.viewRoll, 0)
            compare(audio.sorvantaProvider, host.feed.provider)
            host.mainWindow.audioGain = 20
            compare(audio.gain, 10)
        }

        function test_audio_adds_the_headset_only_while_it_tracks() {
            headset.runtimeInstalled = true
            headset.setHeadTurn(30, 0, 0)
            var device = deviceFactory.createObject(root)
            device.updateHmdConnection()
            tryCompare(device, "deviceFound", true, 5000)
            view.externalOvrDevice = device
            view.useExternalOvrDevice = true
            compare(view.hmdIsAvailable, true)
            view.headTrackingEnabled = true
            run("enableSorvantaView")
            var viewer = sorvantaPlayer().sorvantaView
            viewer.yaw = 10
            // The device's turn is read on the render thread and announced a moment later.
            var audio = view.audioSourcePlayer
            tryVerify(function() {
                return Math.abs(device.yaw) > 1 && Math.abs(audio.viewYaw - 10 - device.yaw) < 1e-9
            }, 5000)
            // Without head tracking the headset's turn no longer counts, though it is still there.
            view.headTrackingEnabled = false
            verify(Math.abs(device.yaw) > 1)
            compare(audio.viewYaw, 10)
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            device.destroy()
        }

        function test_headset_operations_on_a_device_without_dismissing() {
            var device = deviceFactory.createObject(root)
            view.externalOvrDevice = device
            view.useExternalOvrDevice = true
            var viewer = sorvantaPlayer().sorvantaView
            viewer.yaw = 40
            viewer.pitch = 15
            view.resetHMDCenterPose()
            compare(device.recenters, 1)
            compare(viewer.yaw, 0)
            compare(viewer.pitch, 0)
            // The device has no such operation: nothing happens, and no script error ends the call.
            view.dismissHSWOverlay()
            var dismissing = dismissingDeviceFactory.createObject(root)
            view.externalOvrDevice = dismissing
            view.dismissHSWOverlay()
            compare(dismissing.dismissals, 1)
            compare(view.showHSWNotification, false)
            compare(overlay().visible, false)
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            device.destroy()
            dismissing.destroy()
        }

        // Headset mode's notice shows only while the 360 view does not mirror the headset, which it
        // always does here.
        function test_headset_mode_with_and_without_a_headset() {
            compare(view.hmdIsAvailable, false)
            run("enableHmd")
            compare(hmdNotice().visible, false)
            compare(bar().y, 830)
            Screenshots.save(view, "camera-view-headset")
            // The container warns in the headset while the live source has no signal, only there.
            compare(sorvantaPlayer().showHmdSignalWarning, false)
            streamLive(false)
            compare(sorvantaPlayer().showHmdSignalWarning, true)
            streamLive(true)
            compare(sorvantaPlayer().showHmdSignalWarning, false)
            run("disableHmd")
            compare(viewMode.state, grid)
            streamLive(false)
            compare(sorvantaPlayer().showHmdSignalWarning, false)
            streamLive(true)
        }

        // The view's point that place() gives once the panorama stands still there and shows the
        // sensor: the panorama takes its place when the layout is next polished, which a busy
        // machine puts off, so the point is asked again each time until two looks in a row agree.
        function settledPanoramaPoint(place, sensor) {
            var last = null, at = null
            tryVerify(function() {
                at = place()
                var same = last !== null && last.x === at.x && last.y === at.y
                last = at
                return same && sensorAt(grabImage(view), at.x, at.y) === sensor
            }, 15000)
            return at
        }

        function sensorAt(shot, x, y) {
            for (var s = 0; s < 4; ++s) {
                var c = host.feed.sensorColour(s)
                if (Math.abs(shot.red(x, y) - c.r * 255) < 30 && Math.abs(shot.green(x, y) - c.g * 255) < 30
                        && Math.abs(shot.blue(x, y) - c.b * 255) < 30)
                    return s
            }
            return -1
        }

        // The 360 view shows the left eye, so the panorama does too. The ring lies in it from
        // Side L on the left to Side R on the right; a double click on a sensor's sector turns
        // the 360 view to that sensor.
        function test_double_click_on_the_panorama_looks_at_that_sensor_data() {
            return [
                { tag: "Front L", sensor: 1 },
                { tag: "Front R", sensor: 2 },
            ]
        }

        function test_double_click_on_the_panorama_looks_at_that_sensor(data) {
            host.feed.publishRing(32)
            view.enableStitchPreviewLefteye()
            run("enableStitchPreview")
            var seams = multiCameraView().stitchedCameraView.stitchedSeamsView
            var at = settledPanoramaPoint(function() {
                return seams.mapToItem(view, seams.middlePos(data.sensor), seams.height / 2)
            }, data.sensor)
            mouseMove(view, at.x, at.y)
            mouseDoubleClickSequence(view, at.x, at.y)
            settle()
            compare(viewMode.state, player)
            tryVerify(function() {
                return sensorAt(grabImage(view), container().width / 2, container().height / 2) === data.sensor
            }, 15000)
            Screenshots.save(view, "camera-view-360-" + data.tag.replace(/ /g, "-"))
            view.enableStitchPreviewRighteye()
            run("minimize")
            run("enableFisheye")
            host.feed.publish(32)
            for (var i = 0; i < 8; ++i)
                tryCompare(tile(i), "hasTexture", true, 5000)
        }

        // The seam overlay lies on the panorama, whatever room the view leaves it: a double click
        // a fraction of the way down the picture looks that far up or down in the 360 view. The
        // tall area is the usual window's, where the grid, and the panorama with it, is only half
        // as high as the area; in the low one the height limits the panorama.
        function test_double_click_looks_as_far_up_as_clicked_data() {
            return [
                { tag: "tall area, a tenth down", height: 930, down: 0.1, pitch: 72 },
                { tag: "tall area, a quarter down", height: 930, down: 0.25, pitch: 45, seams: true },
                { tag: "tall area, the horizon", height: 930, down: 0.5, pitch: 0 },
                { tag: "tall area, three quarters down", height: 930, down: 0.75, pitch: -45 },
                { tag: "fitting area, a quarter down", height: 400, down: 0.25, pitch: 45 },
                { tag: "low area, a quarter down", height: 330, down: 0.25, pitch: 45, seams: true },
                { tag: "low area, near the bottom", height: 330, down: 0.9, pitch: -72 },
            ]
        }

        function test_double_click_looks_as_far_up_as_clicked(data) {
            host.height = data.height
            run("enableStitchPreview")
            var stitched = multiCameraView().stitchedCameraView
            var seams = stitched.stitchedSeamsView
            verify(stitched.height > 0)
            compare(stitched.width, 2 * stitched.height)
            var picture = stitched.mapToItem(view, 0, 0)
            var overlay = seams.mapToItem(view, 0, 0)
            compare(overlay.y, picture.y, "the overlay's top on the picture's")
            compare(seams.height, stitched.height, "the overlay as high as the picture")
            compare(bar().y, picture.y + stitched.height, "the bar under the picture")
            // Shown seams (what the bar's seams button asks for, out of this narrow window's
            // reach): the overlay's other pointer area takes the double click then.
            if (data.seams) {
                view.enableStitchPreviewHighlights()
                compare(seams.showSeams, true)
                host.feed.publishRing(32)
                settledPanoramaPoint(function() {
                    return seams.mapToItem(view, seams.middlePos(1), seams.height / 2)
                }, 1)
                Screenshots.save(view, "camera-view-stitched-seams-" + data.height)
            }
            var at = stitched.mapToItem(view, stitched.width / 2, stitched.height * data.down)
            mouseMove(view, at.x, at.y)
            mouseDoubleClickSequence(view, at.x, at.y)
            settle()
            compare(viewMode.state, player)
            // One pixel of the picture is 180 / its height degrees.
            var pixel = 180 / stitched.height
            verify(Math.abs(sorvantaPlayer().targetPitch - data.pitch) <= pixel,
                   "looks at " + sorvantaPlayer().targetPitch + " degrees, not " + data.pitch)
            verify(Math.abs(sorvantaPlayer().sorvantaView.pitch - data.pitch) <= pixel,
                   "the 360 view at " + sorvantaPlayer().sorvantaView.pitch + " degrees")
            view.disableStitchPreviewHighlights()
            run("minimize")
            run("enableFisheye")
            if (data.seams) {
                host.feed.publish(32)
                for (var i = 0; i < 8; ++i)
                    tryCompare(tile(i), "hasTexture", true, 5000)
            }
        }
    }
}

