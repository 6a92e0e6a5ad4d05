import QtQuick 2.4
import QtTest 1.2
import XVT 1.0
import IxaTesting 1.0
import "qrc:/"
import "StitchingReference.js" as Reference

// The stitching shader of the preview, run over four generated sensor pictures whose red and green
// are the texture coordinate they were sampled at and whose blue names the sensor, against a
// double-precision working of the same lens model, back-seam estimate and two-band blend; then
// once through the real picture items of an eye image, on the real view manager.
Rectangle {
    id: host
    width: 40
    height: 40
    // Shows through where the panorama is transparent.
    color: "#ff00ff"

    readonly property int probeX: 20
    readonly property int probeY: 20
    readonly property var background: [255, 0, 255]
    readonly property var sensorBlue: [40, 100, 160, 220]

    // The sensors' pictures: the coordinate ramps inside the fisheye circle, transparent outside it.
    Repeater {
        id: pictures
        model: 4
        ShaderEffect {
            width: 1024
            height: 1024
            visible: false
            layer.enabled: true
            layer.smooth: true
            property real blue: host.sensorBlue[index] / 255
            fragmentShader: "
                varying highp vec2 qt_TexCoord0;
                uniform highp float blue;
                void main() {
                    gl_FragColor = distance(qt_TexCoord0, vec2(0.5)) <= 0.5 ? vec4(qt_TexCoord0, blue, 1.0) : vec4(0.0);
                }"
        }
    }

    // The panorama, 0.1 degree a pixel, moved so that the probed pixel lies under the window's
    // probe point; only the pixels in the window are shaded.
    ShaderEffect {
        id: panorama
        width: 3600
        height: 1800
        // Assigned once the pictures exist.
        property variant camera1
        property variant camera2
        property variant camera3
        property variant camera4
        property real cameraDirection1: -90.0
        property real cameraDirection2: -30.0
        property real cameraDirection3: 30.0
        property real cameraDirection4: 90.0
        property real cameraConvergence1: 1.0
        property real cameraConvergence2: 1.0
        property real cameraConvergence3: 1.0
        property real cameraConvergence4: 1.0
        property real seam1midpoint: -102.5
        property real seam2midpoint: -42.5
        property real seam3midpoint: 42.5
        property real seam1width: 25
        property real seam2width: 25
        property real seam3width: 25
        property real backseamConvergence: 1.0
        property real backseamwidth: 4.0
        property real fov: 195.0
        property bool seamSmoothing: true
        fragmentShader: "qrc:/StitchedImage.frag"
    }

    // An eye image on its real picture items, fed coordinate pictures through the real manager.
    SensorFeed { id: feed }
    RecordingViewManager {
        id: multiCameraViewManager
        enabled: true
        provider: feed.provider
    }
    ListModel {
        id: cameraModel
    }
    StitchedImage {
        id: eye
        width: 720
        height: 360
        visible: false
        seam1midpoint: -102.5
        seam2midpoint: -42.5
        seam3midpoint: 42.5
        seam1width: 25
        seam2width: 25
        seam3width: 25
        cameraModel: cameraModel
        multiCameraViewManager: multiCameraViewManager
    }

    TestCase {
        id: testCase
        name: "StitchedImage"
        when: windowShown

        // --- Probing ---

        // The panorama's pixel (px, py) as the window shows it; the grab draws a frame of its own.
        function probe(item, px, py) {
            item.x = host.probeX - px
            item.y = host.probeY - py
            var shot = grabImage(host)
            return [shot.red(host.probeX, host.probeY), shot.green(host.probeX, host.probeY),
                    shot.blue(host.probeX, host.probeY)]
        }

        function expectNear(actual, expected, tolerance, what) {
            for (var k = 0; k < 3; ++k) {
                verify(Math.abs(actual[k] - expected[k]) <= tolerance,
                       what + ": shader " + actual + ", reference " + expected.map(Math.round))
            }
        }

        // The panorama's pixel at (yaw, pitch) under the settings, checked against the reference.
        function probeAgainstReference(u, yaw, pitch, what) {
            Reference.apply(panorama, u)
            var px = Reference.column(yaw, panorama.width)
            var py = Reference.row(pitch, panorama.height)
            var actual = probe(panorama, px, py)
            var expected = Reference.shown(Reference.stitched((px + 0.5) / panorama.width, (py + 0.5) / panorama.height, u, 1024, host.sensorBlue), host.background)
            expectNear(actual, expected, 2, what)
            return actual
        }

        function initTestCase() {
            panorama.camera1 = pictures.itemAt(0)
            panorama.camera2 = pictures.itemAt(1)
            panorama.camera3 = pictures.itemAt(2)
            panorama.camera4 = pictures.itemAt(3)
        }

        function init() {
            Reference.apply(panorama, Reference.defaults)
            panorama.visible = true
            eye.visible = false
        }

        function test_1_pictures_are_rendered() {
            // The pictures are layers of hidden items; the panorama samples them from the first frame.
            var centre = probeAgainstReference(Reference.defaults, -140, 0, "sensor 1 interior")
            verify(centre[0] > 0 || centre[1] > 0, "a picture is sampled: " + centre)
        }

        function test_matches_the_reference_data() {
            return [
                { tag: "sensor 1 interior", yaw: -140, pitch: 0 },
                { tag: "sensor 1 high up", yaw: -150, pitch: 70 },
                { tag: "sensor 2 interior", yaw: -75, pitch: 30 },
                { tag: "sensor 3 interior", yaw: 0, pitch: -40 },
                { tag: "sensor 4 interior", yaw: 120, pitch: 10 },
                { tag: "sensor 4 low down", yaw: 80, pitch: -75 },
                // Far off the axes, where the lens polynomial bends the radius most.
                { tag: "sensor 1 near its edge", yaw: -170, pitch: 40 },
                { tag: "sensor 2 near its edge", yaw: -75, pitch: -82 },
                { tag: "seam 1 low band left", yaw: -108, pitch: 0 },
                { tag: "seam 1 high band", yaw: -102.2, pitch: 20 },
                { tag: "seam 1 low band right", yaw: -97, pitch: -10 },
                { tag: "seam 2 low band left", yaw: -48, pitch: 0 },
                { tag: "seam 2 high band", yaw: -42.8, pitch: 0 },
                { tag: "seam 2 low band right", yaw: -37, pitch: 40 },
                { tag: "seam 3 low band left", yaw: 37, pitch: -20 },
                { tag: "seam 3 high band", yaw: 43.1, pitch: 0 },
                { tag: "seam 3 low band right", yaw: 48, pitch: 0 },
                { tag: "back seam left", yaw: -179, pitch: 0 },
                { tag: "back seam right", yaw: 179, pitch: 30 },
                { tag: "back seam at its band's end", yaw: -178.2, pitch: 0 },
            ]
        }

        function test_matches_the_reference(data) {
            probeAgainstReference(Reference.defaults, data.yaw, data.pitch, data.tag)
        }

        // The first and the last column are the same even mix of sensors 4 and 1, so the panorama
        // closes without an edge.
        function test_first_and_last_columns_are_the_same_mix_data() {
            return [{ tag: "horizon", pitch: 0 }, { tag: "pitch 45", pitch: 45 }, { tag: "pitch -60", pitch: -60 }]
        }

        function test_first_and_last_columns_are_the_same_mix(data) {
            var py = Reference.row(data.pitch, panorama.height)
            var first = probe(panorama, 0, py)
            var last = probe(panorama, panorama.width - 1, py)
            var t = (py + 0.5) / panorama.height
            expectNear(first, Reference.shown(Reference.stitched(0.5 / panorama.width, t, Reference.defaults, 1024, host.sensorBlue), host.background), 2, "column s = 0")
            expectNear(last, Reference.shown(Reference.stitched(1 - 0.5 / panorama.width, t, Reference.defaults, 1024, host.sensorBlue), host.background), 2, "column s = 1")
            // Half sensor 4's blue, half sensor 1's.
            verify(Math.abs(first[2] - 130) <= 3 && Math.abs(last[2] - 130) <= 3, "even mix " + first + " / " + last)
        }

        // Hard cuts: the seam's own pixel belongs to the sensor after it.
        function test_without_smoothing_the_seam_cuts_data() {
            return [
                { tag: "just before seam 1", yaw: -102.55, sensor: 0 },
                { tag: "just after seam 1", yaw: -102.45, sensor: 1 },
                { tag: "just before seam 3", yaw: 42.45, sensor: 2 },
                { tag: "just after seam 3", yaw: 42.55, sensor: 3 },
            ]
        }

        function test_without_smoothing_the_seam_cuts(data) {
            var c = probeAgainstReference(Reference.settings({ seamSmoothing: false }), data.yaw, 0, data.tag)
            compare(c[2], host.sensorBlue[data.sensor], "blue names the sensor")
        }

        // Width 250: a high band of 20 degrees and a low band held at 17, outside which nothing blends.
        function test_wide_seam_is_held_to_its_low_band_data() {
            return [
                { tag: "outside the low band, left", yaw: -111.05, blended: false, sensor: 0 },
                { tag: "at the low band's left edge", yaw: -110.95 },
                { tag: "inside the low band, left", yaw: -109, blended: true },
                { tag: "inside the high band", yaw: -97.5, blended: true },
                { tag: "inside the low band, right", yaw: -96, blended: true },
                { tag: "at the low band's right edge", yaw: -94.05 },
                { tag: "outside the low band, right", yaw: -93.95, blended: false, sensor: 1 },
            ]
        }

        function test_wide_seam_is_held_to_its_low_band(data) {
            var c = probeAgainstReference(Reference.settings({ seam1width: 250 }), data.yaw, 0, data.tag)
            if (data.blended === undefined)
                return
            if (data.blended)
                verify(c[2] > host.sensorBlue[0] + 1 && c[2] < host.sensorBlue[1] - 1, "a mix of sensors 1 and 2: " + c)
            else
                compare(c[2], host.sensorBlue[data.sensor], "one sensor")
        }

        // The back-seam convergence: 1 changes nothing, 1.05 moves only the side sensors' back edges.
        function test_back_seam_convergence_data() {
            return [
                { tag: "sensor 1 back edge", yaw: -177, moves: true },
                { tag: "sensor 4 back edge", yaw: 177, moves: true },
                { tag: "sensor 1 front half", yaw: -110, moves: false },
                { tag: "sensor 2", yaw: -70, moves: false },
                { tag: "sensor 4 front half", yaw: 100, moves: false },
            ]
        }

        function test_back_seam_convergence(data) {
            var plain = probeAgainstReference(Reference.defaults, data.yaw, 0, data.tag + " at 1")
            var same = probeAgainstReference(Reference.settings({ backseamConvergence: 1 }), data.yaw, 0, data.tag + " at 1 again")
            compare(same, plain)
            var converged = probeAgainstReference(Reference.settings({ backseamConvergence: 1.05 }), data.yaw, 0, data.tag + " at 1.05")
            var moved = Math.max(Math.abs(converged[0] - plain[0]), Math.abs(converged[1] - plain[1]))
            if (data.moves)
                verify(moved >= 3, "the back edge moves: " + plain + " -> " + converged)
            else
                verify(moved <= 1, "nothing else moves: " + plain + " -> " + converged)
        }

        // A seam moved past sensor 1's 97.5 degrees: beyond it the single read is the texture's
        // transparent corner made opaque, and where the blend's detail has gone over to sensor 2 but
        // its coarse part still owes sensor 1 the result is less than opaque and left out.
        function test_directions_beyond_the_field_of_view_data() {
            return [
                { tag: "single read beyond", yaw: 10, transparent: false },
                { tag: "blend, detail from sensor 1", yaw: 18, transparent: false },
                { tag: "blend, detail from sensor 2", yaw: 22, transparent: true },
            ]
        }

        function test_directions_beyond_the_field_of_view(data) {
            var c = probeAgainstReference(Reference.settings({ seam1midpoint: 20 }), data.yaw, 0, data.tag)
            if (data.transparent)
                compare(c, host.background, "transparent")
            else
                verify(c[0] !== host.background[0] || c[2] !== host.background[2], "opaque " + c)
        }

        // --- The eye image on its picture items ---

        function fillModel(order) {
            cameraModel.clear()
            for (var i = 0; i < order.length; ++i)
                cameraModel.append({ sourceId: order[i] })
        }

        function test_eye_image_registers_its_items_under_their_sensors_data() {
            return [
                { tag: "normal order", order: [0, 1, 2, 3, 4, 5, 6, 7] },
                { tag: "flipped", order: [3, 2, 1, 0, 7, 6, 5, 4] },
            ]
        }

        function test_eye_image_registers_its_items_under_their_sensors(data) {
            fillModel(data.order)
            multiCameraViewManager.clearRecord()
            eye.activateCameras()
            compare(multiCameraViewManager.registeredSourceIds(), data.order)
            var calls = multiCameraViewManager.calls()
            compare(calls.length, 9)
            compare(calls[8].call, "forceRefresh")
            for (var sensor = 0; sensor < 8; ++sensor) {
                var item = registeredCameraView(multiCameraViewManager, sensor)
                verify(item !== null, "sensor " + sensor + " registered")
                compare(item.sourceId, sensor, "the item registered for sensor " + sensor + " draws it")
            }
        }

        function eyeProbeAgainstReference(yaw, pitch, ringOrder, what) {
            var px = Reference.column(yaw, eye.width)
            var py = Reference.row(pitch, eye.height)
            var actual = probe(eye, px, py)
            // The picture items show the feed's coordinate pictures unscaled; the ring's rows carry
            // the blues of the sensors the model puts there.
            var blues = ringOrder.slice(0, 4).map(function(sensor) { return feed.coordinateBlue(sensor) })
            var expected = Reference.shown(Reference.stitched((px + 0.5) / eye.width, (py + 0.5) / eye.height, Reference.defaults, 64, blues), host.background)
            expectNear(actual, expected, 3, what)
            return actual
        }

        function test_eye_image_stitches_through_its_picture_items_data() {
            return [
                { tag: "normal order", order: [0, 1, 2, 3, 4, 5, 6, 7] },
                { tag: "flipped", order: [3, 2, 1, 0, 7, 6, 5, 4] },
            ]
        }

        function test_eye_image_stitches_through_its_picture_items(data) {
            fillModel(data.order)
            feed.publishCoordinates(64)
            panorama.visible = false
            eye.visible = true
            eye.activateCameras()
            var px = Reference.column(-140, eye.width)
            var py = Reference.row(0, eye.height)
            // The pictures arrive with a frame or two.
            tryVerify(function() { return probe(eye, px, py)[2] === feed.coordinateBlue(data.order[0]) }, 5000,
                      "sensor row 0 shows")
            var probes = [[-140, 0], [-75, 30], [0, -40], [120, 10], [-105, 0], [-42.5, 0], [44, 20]]
            for (var i = 0; i < probes.length; ++i)
                eyeProbeAgainstReference(probes[i][0], probes[i][1], data.order, "at " + probes[i])
        }
    }
}
