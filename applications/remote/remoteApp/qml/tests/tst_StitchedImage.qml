import QtQuick 2.4
import QtTest 1.2
import XVT 1.0
import IxaTesting 1.0
import "qrc:/"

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
    }

    TestCase {
        id: testCase
        name: "StitchedImage"
        when: windowShown

        // --- The reference, in double precision ---

        readonly property real piShort: 3.14159265
        readonly property real piLong: 3.14159265359

        function fisheye(s, t, direction, convergence, fov) {
            var pi = piShort
            var theta = 2 * pi * (s - 0.5)
            var phi = pi * (t - 0.5)
            var turned = theta - direction * pi / 180
            var x = Math.cos(phi) * Math.sin(turned)
            var y = Math.cos(phi) * Math.cos(turned)
            var z = Math.sin(phi)
            var offAxis = Math.atan2(Math.sqrt(x * x + z * z), y)
            var azimuth = Math.atan2(z, x)
            if (offAxis > fov * 0.5 * pi / 180)
                return [-1, -1]
            var a2 = offAxis * offAxis
            var distorted = offAxis * (1 + 0.03456 * a2 - 0.0356 * a2 * a2 + 0.0192 * Math.pow(a2, 3) - 0.00375 * Math.pow(a2, 4))
            var r = 0.5 * (990 / 1024) * (590.9091 * distorted * convergence) / 1024
            return [0.5 + r * Math.cos(azimuth), 0.5 + r * Math.sin(azimuth)]
        }

        function backseamFactor(p, ranges, convergence, fov) {
            var pi = piShort
            var u = 2 * p[0] - 1
            var v = 2 * p[1] - 1
            var rho = Math.sqrt(u * u + v * v)
            var azimuth = Math.atan2(v, u)
            var offAxis = 0.5 * rho * fov * pi / 180
            var x = Math.sin(offAxis) * Math.cos(azimuth)
            var z = Math.cos(offAxis)
            var w = -Math.atan2(z, x) * 180 / pi + 90
            if (ranges[0] < w && w < ranges[1])
                return (convergence - 1) * (1 - Math.abs(ranges[0] - w) / Math.abs(ranges[0] - ranges[1])) + 1
            if (ranges[2] < w && w < ranges[3])
                return (convergence - 1) * (1 - Math.abs(ranges[3] - w) / Math.abs(ranges[3] - ranges[2])) + 1
            return 1
        }

        // A generated picture at p, as its texture gives it: clamped to the edge texels, the ramps
        // inside the circle, transparent outside. Values 0..1.
        function picture(sensor, p, size, blues) {
            var half = 0.5 / size
            var u = Math.min(Math.max(p[0], half), 1 - half)
            var v = Math.min(Math.max(p[1], half), 1 - half)
            if (Math.sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) > 0.5)
                return [0, 0, 0, 0]
            return [u, v, blues[sensor] / 255, 1]
        }

        function gaussian(x) {
            var sigma = 2.7
            return Math.pow(2.71828182846, -(x * x) / (2 * sigma * sigma)) / Math.sqrt(2 * piLong * sigma * sigma)
        }

        function lowBand(sensor, p, size, blues) {
            var sum = [0, 0, 0, 0]
            for (var i = -8; i <= 8; ++i) {
                for (var j = -8; j <= 8; ++j) {
                    var c = picture(sensor, [p[0] + i * 0.001, p[1] + j * 0.001], size, blues)
                    var w = gaussian(i) * gaussian(j)
                    for (var k = 0; k < 4; ++k)
                        sum[k] += w * c[k]
                }
            }
            return sum
        }

        function blend(l, r, points, colours, midpoint, high, low, yaw, size, blues) {
            var lowL = lowBand(l, points[l], size, blues)
            var lowR = lowBand(r, points[r], size, blues)
            var aL = Math.min(Math.max((yaw - midpoint + low / 2) / low, 0), 1)
            var aH = Math.min(Math.max((yaw - midpoint + high / 2) / high, 0), 1)
            var result = []
            for (var k = 0; k < 4; ++k) {
                var highL = colours[l][k] - lowL[k]
                var highR = colours[r][k] - lowR[k]
                result.push(lowL[k] * (1 - aL) + lowR[k] * aL + highL * (1 - aH) + highR * aH)
            }
            return result[3] > 0.99 ? result : [0, 0, 0, 0]
        }

        // The panorama's colour at (s, t) for the settings u (the shader's uniform names), from
        // pictures of this size whose blues are the ring rows' (the test's own when not given),
        // values 0..1.
        function stitched(s, t, u, size, rowBlues) {
            var blues = rowBlues || host.sensorBlue
            var directions = [u.cameraDirection1, u.cameraDirection2, u.cameraDirection3, u.cameraDirection4]
            var convergences = [u.cameraConvergence1, u.cameraConvergence2, u.cameraConvergence3, u.cameraConvergence4]
            var points = []
            for (var n = 0; n < 4; ++n)
                points.push(fisheye(s, t, directions[n], convergences[n], u.fov))
            var k1 = backseamFactor(points[0], [-90, -60, 90, 90], u.backseamConvergence, u.fov)
            var k4 = backseamFactor(points[3], [-90, -90, 60, 90], u.backseamConvergence, u.fov)
            points[0] = fisheye(s, t, directions[0], k1, u.fov)
            points[3] = fisheye(s, t, directions[3], k4, u.fov)
            var colours = []
            for (n = 0; n < 4; ++n) {
                var c = picture(n, points[n], size, blues)
                colours.push([c[0], c[1], c[2], 1])
            }
            var yaw = 360 * s - 180
            var m = [u.seam1midpoint, u.seam2midpoint, u.seam3midpoint]
            var widths = [u.seam1width, u.seam2width, u.seam3width]
            if (!u.seamSmoothing) {
                for (n = 0; n < 3; ++n) {
                    if (yaw < m[n])
                        return colours[n]
                }
                return colours[3]
            }
            var bw = u.backseamwidth
            if (yaw < -180 + bw / 2)
                return blend(3, 0, points, colours, -180, bw / 2, bw, yaw, size, blues)
            for (n = 0; n < 3; ++n) {
                var h = 0.08 * widths[n]
                var l = Math.min(7 * h, 17)
                if (yaw < m[n] - l / 2)
                    return colours[n]
                if (yaw < m[n] + l / 2)
                    return blend(n, n + 1, points, colours, m[n], h, l, yaw, size, blues)
            }
            if (yaw < 180 - bw / 2)
                return colours[3]
            return blend(3, 0, points, colours, 180, bw / 2, bw, yaw, size, blues)
        }

        // What the window shows of a colour: premultiplied over the background, in codes.
        function shown(c) {
            var a = Math.min(Math.max(c[3], 0), 1)
            var out = []
            for (var k = 0; k < 3; ++k)
                out.push(255 * Math.min(Math.max(c[k], 0), 1) + host.background[k] * (1 - a))
            return out
        }

        // --- Probing ---

        readonly property var defaults: ({
            cameraDirection1: -90, cameraDirection2: -30, cameraDirection3: 30, cameraDirection4: 90,
            cameraConvergence1: 1, cameraConvergence2: 1, cameraConvergence3: 1, cameraConvergence4: 1,
            seam1midpoint: -102.5, seam2midpoint: -42.5, seam3midpoint: 42.5,
            seam1width: 25, seam2width: 25, seam3width: 25,
            backseamConvergence: 1, backseamwidth: 4, fov: 195, seamSmoothing: true
        })

        function settings(changes) {
            var u = {}
            for (var key in defaults)
                u[key] = defaults[key]
            for (key in changes)
                u[key] = changes[key]
            return u
        }

        function apply(target, u) {
            for (var key in u)
                target[key] = u[key]
        }

        function column(yaw, width) {
            return Math.min(Math.max(Math.round((yaw + 180) / 360 * width - 0.5), 0), width - 1)
        }

        function row(pitch, height) {
            return Math.min(Math.max(Math.round((pitch + 90) / 180 * height - 0.5), 0), height - 1)
        }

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
            apply(panorama, u)
            var px = column(yaw, panorama.width)
            var py = row(pitch, panorama.height)
            var actual = probe(panorama, px, py)
            var expected = shown(stitched((px + 0.5) / panorama.width, (py + 0.5) / panorama.height, u, 1024))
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
            apply(panorama, defaults)
            panorama.visible = true
            eye.visible = false
        }

        function test_1_pictures_are_rendered() {
            // The pictures are layers of hidden items; the panorama samples them from the first frame.
            var centre = probeAgainstReference(defaults, -140, 0, "sensor 1 interior")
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
            probeAgainstReference(defaults, data.yaw, data.pitch, data.tag)
        }

        // The first and the last column are the same even mix of sensors 4 and 1, so the panorama
        // closes without an edge.
        function test_first_and_last_columns_are_the_same_mix_data() {
            return [{ tag: "horizon", pitch: 0 }, { tag: "pitch 45", pitch: 45 }, { tag: "pitch -60", pitch: -60 }]
        }

        function test_first_and_last_columns_are_the_same_mix(data) {
            var py = row(data.pitch, panorama.height)
            var first = probe(panorama, 0, py)
            var last = probe(panorama, panorama.width - 1, py)
            var t = (py + 0.5) / panorama.height
            expectNear(first, shown(stitched(0.5 / panorama.width, t, defaults, 1024)), 2, "column s = 0")
            expectNear(last, shown(stitched(1 - 0.5 / panorama.width, t, defaults, 1024)), 2, "column s = 1")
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
            var c = probeAgainstReference(settings({ seamSmoothing: false }), data.yaw, 0, data.tag)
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
            var c = probeAgainstReference(settings({ seam1width: 250 }), data.yaw, 0, data.tag)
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
            var plain = probeAgainstReference(defaults, data.yaw, 0, data.tag + " at 1")
            var same = probeAgainstReference(settings({ backseamConvergence: 1 }), data.yaw, 0, data.tag + " at 1 again")
            compare(same, plain)
            var converged = probeAgainstReference(settings({ backseamConvergence: 1.05 }), data.yaw, 0, data.tag + " at 1.05")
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
            var c = probeAgainstReference(settings({ seam1midpoint: 20 }), data.yaw, 0, data.tag)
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
            var px = column(yaw, eye.width)
            var py = row(pitch, eye.height)
            var actual = probe(eye, px, py)
            // The picture items show the feed's coordinate pictures unscaled; the ring's rows carry
            // the blues of the sensors the model puts there.
            var blues = ringOrder.slice(0, 4).map(function(sensor) { return feed.coordinateBlue(sensor) })
            var expected = shown(stitched((px + 0.5) / eye.width, (py + 0.5) / eye.height, defaults, 64, blues))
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
            var px = column(-140, eye.width)
            var py = row(0, eye.height)
            // The pictures arrive with a frame or two.
            tryVerify(function() { return probe(eye, px, py)[2] === feed.coordinateBlue(data.order[0]) }, 5000,
                      "sensor row 0 shows")
            var probes = [[-140, 0], [-75, 30], [0, -40], [120, 10], [-105, 0], [-42.5, 0], [44, 20]]
            for (var i = 0; i < probes.length; ++i)
                eyeProbeAgainstReference(probes[i][0], probes[i][1], data.order, "at " + probes[i])
        }
    }
}
