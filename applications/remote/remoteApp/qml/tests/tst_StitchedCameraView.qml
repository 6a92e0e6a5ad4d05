import QtQuick 2.4
import QtTest 1.2
import XVT 1.0
import IxaTesting 1.0
import "qrc:/"
import "StitchingReference.js" as Reference

// The stitched preview on the real picture items and the real view manager, fed coordinate
// pictures: what it registers when shown and when the eye changes, where each eye cuts, the pan
// with its wrap-around, the exposure aids' limits, the seam overlay it hosts, and the screenshots
// of both eyes with the seams hidden and highlighted.
Rectangle {
    id: host
    width: 760
    height: 420
    color: "#ff00ff"

    readonly property var background: [255, 0, 255]
    readonly property int viewX: 20
    readonly property int viewY: 30

    // The camera view's, the view controls' and the multi-camera view's names the preview reads.
    Item {
        id: cameraView
        property bool showUnderexposure: false
        property bool showOverexposure: false
        property bool showMiddleexposure: false
        property int middleZebraValueMin: 49
        property int middleZebraValueMax: 52
        property bool enableGrid: false
        property bool flipViews: false
        property var stitchSeamsAsset: null
        function enableSorvantaView(yaw, pitch) {}
    }
    Item {
        id: viewControls
        property bool isRemote: true
        opacity: 1
    }
    Item {
        id: multiCameraView
        height: 360
        property Image patternSourceImage: zebraTile
        property real stitchPreviewBackseamConvergence: 1
    }
    Image {
        id: zebraTile
        source: "qrc:/images/pattern-exclude-zebra.png"
        smooth: false
        visible: false
    }
    ListModel {
        id: cameraModel
        Component.onCompleted: {
            for (var sensor = 0; sensor < 8; ++sensor)
                append({ sourceId: sensor })
        }
    }
    SensorFeed { id: feed }
    RecordingViewManager {
        id: multiCameraViewManager
        enabled: true
        provider: feed.provider
    }

    StitchedCameraView {
        id: stitched
        x: host.viewX
        y: host.viewY
        width: 720
        height: 360
        visible: false
        cameraView: cameraView
        viewControls: viewControls
        multiCameraView: multiCameraView
        cameraModel: cameraModel
        multiCameraViewManager: multiCameraViewManager
    }

    SignalSpy { id: midPointsAnnounced; target: stitched.stitchedSeamsView; signalName: "seamMidPointsChanged" }

    TestCase {
        name: "StitchedCameraView"
        when: windowShown

        // The preview's children of a kind, in their order (the layers add items of their own).
        function childrenWith(name) {
            var found = []
            for (var i = 0; i < stitched.children.length; ++i) {
                if (stitched.children[i][name] !== undefined)
                    found.push(stitched.children[i])
            }
            return found
        }
        function rightEye() { return childrenWith("activateCameras")[0] }
        function leftEye() { return childrenWith("activateCameras")[1] }
        function exposure() { return childrenWith("overexposureLimit")[0] }
        function grid() { return childrenWith("onlyDrawInsideCircle")[0] }

        readonly property var ringBlues: [40, 100, 160, 220]

        function eyeSettings(left, smoothing) {
            var m = stitched.stitchedSeamsView.seamMidPoints
            var w = stitched.stitchedSeamsView.seamWidths
            var first = left ? 1 : 0
            return Reference.settings({
                seam1midpoint: m[first], seam2midpoint: m[first + 1], seam3midpoint: m[first + 2],
                seam1width: w[first], seam2width: w[first + 1], seam3width: w[first + 2],
                seamSmoothing: smoothing
            })
        }

        // The view's pixel (px, py) in a grab of the host.
        function pixel(shot, px, py) {
            var x = host.viewX + px
            var y = host.viewY + py
            return [shot.red(x, y), shot.green(x, y), shot.blue(x, y)]
        }

        function pixelAt(shot, yaw, pitch) {
            return pixel(shot, Reference.column(yaw, stitched.width), Reference.row(pitch, stitched.height))
        }

        function expectReference(shot, yaw, pitch, u, what) {
            var px = Reference.column(yaw, stitched.width)
            var py = Reference.row(pitch, stitched.height)
            var actual = pixel(shot, px, py)
            var expected = Reference.shown(Reference.stitched((px + 0.5) / stitched.width, (py + 0.5) / stitched.height,
                                                              u, 64, ringBlues), host.background)
            for (var k = 0; k < 3; ++k)
                verify(Math.abs(actual[k] - expected[k]) <= 3,
                       what + ": shown " + actual + ", reference " + expected.map(Math.round))
        }

        function initTestCase() {
            feed.publishCoordinates(64)
            stitched.visible = true
            tryVerify(function() { return pixelAt(grabImage(host), -140, 0)[2] === 40 }, 5000, "the pictures arrive")
        }

        function init() {
            stitched.visible = true
            stitched.showLefteye = true
            stitched.seamHighlights = false
            stitched.seamSmoothing = true
            stitched.stitchedSeamsView.offset = 0
            cameraView.showUnderexposure = false
            cameraView.showOverexposure = false
            cameraView.showMiddleexposure = false
            cameraView.middleZebraValueMin = 49
            cameraView.middleZebraValueMax = 52
            cameraView.enableGrid = false
            viewControls.isRemote = true
            viewControls.opacity = 1
            multiCameraViewManager.clearRecord()
        }

        // The calls end with the eye's eight items, each under its own sensor, and one refresh.
        function expectActivated(eye) {
            var calls = multiCameraViewManager.calls()
            verify(calls.length >= 9, "calls " + calls.length)
            var last = calls.slice(calls.length - 9)
            for (var i = 0; i < 8; ++i) {
                compare(last[i].call, "setCameraView")
                compare(last[i].sourceId, i)
                compare(last[i].view.parent, eye, "row " + i + " is the shown eye's item")
                compare(registeredCameraView(multiCameraViewManager, i), last[i].view)
            }
            compare(last[8].call, "forceRefresh")
        }

        function test_becoming_visible_activates_the_shown_eye_once() {
            stitched.visible = false
            compare(multiCameraViewManager.calls().length, 0, "hiding registers nothing")
            stitched.visible = true
            compare(multiCameraViewManager.calls().length, 9)
            expectActivated(leftEye())
        }

        // Without smoothing each eye cuts at its own three seams: the right eye at -102.5, -42.5
        // and 42.5, the left eye at -42.5, 42.5 and 102.5.
        function test_eye_switch_reregisters_and_cuts_at_that_eyes_seams_data() {
            return [
                { tag: "right eye", left: false, blues: [[-105, 40], [-100, 100], [-45, 100], [-40, 160], [100, 220], [105, 220]] },
                { tag: "left eye", left: true, blues: [[-105, 40], [-100, 40], [-45, 40], [-40, 100], [100, 160], [105, 220]] },
            ]
        }

        function test_eye_switch_reregisters_and_cuts_at_that_eyes_seams(data) {
            stitched.showLefteye = !data.left
            multiCameraViewManager.clearRecord()
            stitched.seamSmoothing = false
            stitched.showLefteye = data.left
            expectActivated(data.left ? leftEye() : rightEye())
            // The other eye's picture items draw with the next frame or two.
            var shot
            tryVerify(function() {
                shot = grabImage(host)
                return pixelAt(shot, data.blues[0][0], 10)[2] === data.blues[0][1]
            }, 5000, "the eye's pictures arrive")
            for (var i = 0; i < data.blues.length; ++i) {
                var yaw = data.blues[i][0]
                compare(pixelAt(shot, yaw, 10)[2], data.blues[i][1], "blue at yaw " + yaw)
                expectReference(shot, yaw, 10, eyeSettings(data.left, false), "yaw " + yaw)
            }
            // Smoothed, the eye's bands blend.
            stitched.seamSmoothing = true
            shot = grabImage(host)
            var probes = [-150, -103, -95, -40, 0, 44, 101, 178]
            for (i = 0; i < probes.length; ++i)
                expectReference(shot, probes[i], -20, eyeSettings(data.left, true), "smoothed, yaw " + probes[i])
        }

        // Panning turns the panorama about the vertical: a column that leaves one side comes back
        // on the other.
        function test_pan_wraps_data() {
            return [
                { tag: "a quarter turn", offset: 90, shift: -180 },
                { tag: "back by a turn and a quarter", offset: -450, shift: 180 },
                { tag: "a turn and a quarter", offset: 450, shift: -180 },
            ]
        }

        function test_pan_wraps(data) {
            var still = grabImage(host)
            stitched.stitchedSeamsView.offset = data.offset
            var panned = grabImage(host)
            var columns = [5, 100, 300, 550, 715]
            for (var i = 0; i < columns.length; ++i) {
                var from = (columns[i] + data.shift + 720) % 720
                var a = pixel(panned, columns[i], 200)
                var b = pixel(still, from, 200)
                for (var k = 0; k < 3; ++k)
                    verify(Math.abs(a[k] - b[k]) <= 1, "column " + columns[i] + " shows column " + from + ": " + a + " / " + b)
            }
            stitched.centerView()
            compare(stitched.stitchedSeamsView.offset, 0)
        }

        function test_exposure_limits_follow_the_aids_data() {
            return [
                { tag: "all off", under: false, over: false, middle: false, limits: [1.1, -0.1, -0.1, -0.1] },
                { tag: "under-exposure", under: true, over: false, middle: false, limits: [1.1, 0.03, -0.1, -0.1] },
                { tag: "over-exposure", under: false, over: true, middle: false, limits: [0.99, -0.1, -0.1, -0.1] },
                { tag: "middle zebra", under: false, over: false, middle: true, limits: [1.1, -0.1, 0.49, 0.52] },
            ]
        }

        function test_exposure_limits_follow_the_aids(data) {
            cameraView.showUnderexposure = data.under
            cameraView.showOverexposure = data.over
            cameraView.showMiddleexposure = data.middle
            verify(exposure().visible, "the aids' shader stays visible")
            compare(exposure().overexposureLimit, data.limits[0])
            compare(exposure().underexposureLimit, data.limits[1])
            fuzzyCompare(exposure().middleZebraValueMin, data.limits[2], 1e-9)
            fuzzyCompare(exposure().middleZebraValueMax, data.limits[3], 1e-9)
        }

        // All aids off pass the panorama through; a zebra band over every level stripes all of it.
        function test_exposure_aids_draw_over_the_panorama() {
            var shot = grabImage(host)
            expectReference(shot, -140, 0, eyeSettings(true, true), "aids off")
            cameraView.middleZebraValueMin = 0
            cameraView.middleZebraValueMax = 100
            cameraView.showMiddleexposure = true
            shot = grabImage(host)
            var striped = 0
            for (var x = 100; x < 120; ++x) {
                var c = pixel(shot, x, 180)
                if (c[0] === c[1] && c[1] === c[2])
                    ++striped
            }
            verify(striped === 20, "the zebra tile's grey levels over the coloured panorama: " + striped)
            cameraView.enableGrid = true
            verify(grid().visible)
        }

        function test_seam_overlay_bindings() {
            var seams = stitched.stitchedSeamsView
            compare(seams.height, multiCameraView.height)
            compare(seams.width, stitched.width)
            compare(seams.showLefteye, true)
            stitched.showLefteye = false
            compare(seams.showLefteye, false)
            compare(seams.asset, null)
            cameraView.flipViews = true
            compare(seams.viewIsFlipped, true)
            cameraView.flipViews = false
            compare(seams.cameraLabelsOpacity, 0, "a remote view shows no labels")
            viewControls.isRemote = false
            viewControls.opacity = 0.4
            compare(seams.cameraLabelsOpacity, 0.4, "the labels follow the view controls")
            stitched.seamHighlights = true
            compare(seams.showSeams, true)
            compare(seams.cameraLabelsOpacity, 1, "highlighted seams show the labels")
        }

        function test_reset_seams_restores_the_defaults_and_feeds_the_eyes() {
            var seams = stitched.stitchedSeamsView
            seams.seamMidPoints = [-100, -40, 40, 100]
            seams.seamWidths = [10, 12, 14, 16]
            compare(rightEye().seam1midpoint, -100)
            compare(leftEye().seam3midpoint, 100)
            compare(leftEye().seam3width, 16)
            midPointsAnnounced.clear()
            stitched.resetSeamsPositions()
            verify(seams.seamsUpdatingExternally)
            compare(seams.seamMidPoints, [-102.5, -42.5, 42.5, 102.5])
            compare(seams.seamWidths, [25, 25, 25, 25])
            verify(seams.seamMidPoints !== seams.seamMidPointsDefault, "a copy, not the defaults themselves")
            verify(midPointsAnnounced.count >= 1)
            compare(rightEye().seam1midpoint, -102.5)
            compare(leftEye().seam1midpoint, -42.5)
            seams.seamsUpdatingExternally = false
        }

        function test_screenshots_data() {
            return [
                { tag: "left eye", left: true, highlights: false },
                { tag: "left eye seams", left: true, highlights: true },
                { tag: "right eye", left: false, highlights: false },
                { tag: "right eye seams", left: false, highlights: true },
            ]
        }

        function test_screenshots(data) {
            viewControls.isRemote = false
            stitched.showLefteye = data.left
            stitched.seamHighlights = data.highlights
            waitForRendering(host)
            verify(Screenshots.save(stitched, "stitched-" + data.tag.replace(/ /g, "-")).length > 0)
        }
    }
}
