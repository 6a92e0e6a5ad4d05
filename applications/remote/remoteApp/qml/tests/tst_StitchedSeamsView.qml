import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The seam overlay of the stitched panorama, 360 pixels wide so that a pixel is a degree: edge and
// body drags against their limits, panning, the hover zones, the sector labels of each eye, the
// double click's direction, the flipped layout, the cursor the application shows, and with an
// attached asset what reaches it, in which order and what is read back.
Rectangle {
    id: host
    width: 800
    height: 240
    color: "#808080"

    // The camera view's and the multi-camera view's names the overlay reads.
    Item {
        id: cameraView
        property var lookRequests: []
        function enableSorvantaView(yaw, pitch) {
            lookRequests.push([yaw, pitch])
        }
    }
    Item {
        id: multiCameraView
        height: 180
        property real stitchPreviewBackseamConvergence: 1
    }

    StitchedSeamsView {
        id: seams
        x: 20
        y: 20
        width: 360
        height: multiCameraView.height
        cameraView: cameraView
        multiCameraView: multiCameraView
    }

    Component {
        id: assetComponent
        SeamsAsset {}
    }

    SignalSpy { id: midPointsAnnounced; target: seams; signalName: "seamMidPointsChanged" }
    SignalSpy { id: widthsAnnounced; target: seams; signalName: "seamWidthsChanged" }

    TestCase {
        name: "StitchedSeamsView"
        when: windowShown

        property var asset: null

        readonly property var defaultMidPoints: [-102.5, -42.5, 42.5, 102.5]
        readonly property var defaultWidths: [25, 25, 25, 25]
        readonly property real bandColorAlpha: 0.6

        function leavePointer() {
            mouseMove(host, 700, 220)
        }

        function init() {
            leavePointer()
            seams.asset = null
            seams.showSeams = true
            seams.showLefteye = true
            seams.viewIsFlipped = false
            seams.cameraLabelsOpacity = 1
            seams.offset = 0
            seams.seamMidPoints = seams.seamMidPointsDefault.slice()
            seams.seamWidths = seams.seamWidthsDefault.slice()
            seams.hoveredSeam = -1
            seams.seamSelectedArea = 0
            seams.seamsUpdatingExternally = false
            seams.mouseCursor = ""
            multiCameraView.stitchPreviewBackseamConvergence = 0.5
            cameraView.lookRequests = []
            midPointsAnnounced.clear()
            widthsAnnounced.clear()
        }

        function cleanup() {
            leavePointer()
            seams.asset = null
            if (asset)
                asset.destroy()
            asset = null
        }

        function attach(settings) {
            asset = assetComponent.createObject(host, { customSettings: settings })
            seams.asset = asset
            return asset
        }

        // Into the view at x, coming from the pixel before it, or from fromX.
        function hover(x, fromX) {
            mouseMove(seams, fromX === undefined ? x - 1 : fromX, 100)
            mouseMove(seams, x, 100)
        }

        // A real drag from x by dx pixels in three steps; the pointer stays where it ends.
        function drag(x, dx) {
            hover(x)
            mousePress(seams, x, 100)
            mouseMove(seams, x + dx / 3, 100)
            mouseMove(seams, x + 2 * dx / 3, 100)
            mouseMove(seams, x + dx, 100)
        }

        function item(name) {
            var found = findChild(seams, name)
            verify(found !== null, name)
            return found
        }

        function seamItem(i) { return item("seamItem" + i) }

        function near(actual, expected, tolerance) { return Math.abs(actual - expected) <= tolerance }

        function pixelIs(shot, x, y, color) {
            var r = shot.red(x, y), g = shot.green(x, y), b = shot.blue(x, y)
            return near(r, color[0], 3) && near(g, color[1], 3) && near(b, color[2], 3)
        }

        // The colour of one layer of opacity a over the grey backdrop.
        function over(rgb, a) {
            return [Math.round(a * rgb[0] + (1 - a) * 128), Math.round(a * rgb[1] + (1 - a) * 128),
                    Math.round(a * rgb[2] + (1 - a) * 128)]
        }

        function test_drag_moves_the_seam_within_its_limits_data() {
            return [
                { tag: "seam 2 right edge rightwards", x: 235, dx: 40, seam: 2, area: 1, mid: 42.5, width: 25, offset: 0 },
                { tag: "seam 2 right edge 30 left", x: 235, dx: -30, seam: 2, area: 1, mid: 31, width: 2, offset: 0 },
                { tag: "seam 1 left edge 30 right", x: 125, dx: 30, seam: 1, area: -1, mid: -31, width: 2, offset: 0 },
                { tag: "seam 1 left edge 10 left", x: 125, dx: -10, seam: 1, area: -1, mid: -42.5, width: 25, offset: 0 },
                { tag: "seam 3 left edge 6 left", x: 270, dx: -6, seam: 3, area: -1, mid: 99.5, width: 31, offset: 0 },
                { tag: "seam 1 body +100", x: 137, dx: 100, seam: 1, area: 0, mid: -17.5, width: 25, offset: 0 },
                { tag: "seam 1 body -100", x: 137, dx: -100, seam: 1, area: 0, mid: -42.5, width: 25, offset: 0 },
                { tag: "seam 3 body +20", x: 282, dx: 20, seam: 3, area: 0, mid: 102.5, width: 25, offset: 0 },
                { tag: "pan a whole width right", x: 10, dx: 360, seam: -1, area: 0, offset: 65 },
                { tag: "pan a whole width left", x: 355, dx: -360, seam: -1, area: 0, offset: -65 },
                { tag: "pan 30 right", x: 180, dx: 30, seam: -1, area: 0, offset: 30 },
            ]
        }

        function test_drag_moves_the_seam_within_its_limits(data) {
            hover(data.x)
            compare(seams.hoveredSeam, data.seam)
            if (data.seam !== -1)
                compare(seams.seamSelectedArea, data.area)
            drag(data.x, data.dx)
            compare(seams.selectedSeam, data.seam)
            var announcedBeforeRelease = widthsAnnounced.count
            mouseRelease(seams, data.x + data.dx, 100)
            // Every release announces the lists, a pan and a drag that changed nothing included.
            compare(widthsAnnounced.count, announcedBeforeRelease + 1)
            compare(seams.offset, data.offset)
            for (var i = 0; i < 4; ++i) {
                var mid = i === data.seam ? data.mid : defaultMidPoints[i]
                var width = i === data.seam ? data.width : defaultWidths[i]
                compare(seams.seamMidPoints[i], mid, "mid point " + i)
                compare(seams.seamWidths[i], width, "width " + i)
                // The items follow the announced lists.
                compare(seamItem(i).x, mid - width / 2 + 180 + data.offset, "seam item x " + i)
                compare(seamItem(i).width, width, "seam item width " + i)
            }
            // The fraction of the width the host shifts its panorama by.
            fuzzyCompare(seams.relativeOffset, data.offset / 360, 1e-9)
        }

        function test_hover_zones_data() {
            return [
                { tag: "2 degrees left of seam 1's left edge", moves: [123], seam: -1, area: 0, cursor: "HandPan" },
                { tag: "within 2 degrees of seam 1's left edge", moves: [124], seam: 1, area: -1, cursor: "MoveCursor" },
                { tag: "on seam 1's left edge", moves: [125], seam: 1, area: -1, cursor: "MoveCursor" },
                { tag: "2 degrees inside seam 1's left edge", moves: [127], seam: 1, area: 0, cursor: "MoveCursor" },
                { tag: "within 2 degrees inside seam 1's right edge", moves: [149], seam: 1, area: 1, cursor: "MoveCursor" },
                { tag: "2 degrees right of seam 1's right edge", moves: [152], from: 153, seam: -1, area: 0, cursor: "HandPan" },
                { tag: "the area stays when leaving the seams", moves: [149, 160], seam: -1, area: 1, cursor: "HandPan" },
                { tag: "back seam body", moves: [77], seam: 0, area: 0, cursor: "MoveCursor" },
                { tag: "2-degree seam middle: left edge wins", narrow: true, moves: [211], seam: 2, area: -1, cursor: "MoveCursor" },
                { tag: "2-degree seam left edge: left edge wins", narrow: true, moves: [210], seam: 2, area: -1, cursor: "MoveCursor" },
                { tag: "2-degree seam right edge", narrow: true, moves: [212], seam: 2, area: 1, cursor: "MoveCursor" },
                { tag: "2-degree seam beyond the right edge", narrow: true, moves: [213], seam: 2, area: 1, cursor: "MoveCursor" },
                { tag: "panned 20: seam 1's left edge", offset: 20, moves: [145], seam: 1, area: -1, cursor: "MoveCursor" },
                { tag: "panned 20: where the edge was", offset: 20, moves: [125], seam: -1, area: 0, cursor: "HandPan" },
            ]
        }

        function test_hover_zones(data) {
            if (data.narrow) {
                seams.seamMidPoints[2] = 31
                seams.seamWidths[2] = 2
                seams.updateSeams(true)
            }
            if (data.offset)
                seams.panViewTo(data.offset)
            for (var i = 0; i < data.moves.length; ++i)
                hover(data.moves[i], data.from)
            compare(seams.hoveredSeam, data.seam)
            compare(seams.seamSelectedArea, data.area)
            compare(seams.mouseCursor, data.cursor)
            if (data.seam !== -1) {
                var hovered = seamItem(data.seam)
                compare(findChild(hovered, "leftEdge").visible, data.area <= 0)
                compare(findChild(hovered, "rightEdge").visible, data.area >= 0)
                compare(findChild(hovered, "leftHandle").visible, data.area === -1)
                compare(findChild(hovered, "rightHandle").visible, data.area === 1)
            }
            leavePointer()
            compare(seams.hoveredSeam, -1)
            compare(seams.mouseCursor, "")
        }

        function labelCentre(i) {
            var label = item("cameraLabel" + i)
            return label.mapToItem(seams, label.width / 2, 0).x
        }

        function test_camera_labels_centre_on_their_sectors_data() {
            return [
                { tag: "left eye", left: true, centres: [62.5, 180, 252.5, 327.5] },
                { tag: "right eye", left: false, centres: [32.5, 107.5, 180, 297.5] },
                { tag: "left eye panned 20", left: true, offset: 20, centres: [82.5, 200, 272.5, 347.5] },
                { tag: "left eye, seam 1 narrowed", left: true, narrowSeam1: true,
                  centres: [74, 180, 252.5, 327.5] },
                { tag: "right eye, seam 1 narrowed", left: false, narrowSeam1: true,
                  centres: [32.5, 119, 180, 297.5] },
            ]
        }

        function test_camera_labels_centre_on_their_sectors(data) {
            seams.showLefteye = data.left
            if (data.offset)
                seams.panViewTo(data.offset)
            if (data.narrowSeam1) {
                // As a drag of the left edge leaves it: edges -32 and -30.
                hover(125)
                drag(125, 30)
                mouseRelease(seams, 155, 100)
                compare(seams.seamMidPoints[1], -31)
            }
            for (var i = 0; i < 4; ++i) {
                compare(seams.middlePos(i), data.centres[i] - (data.offset || 0), "middlePos " + i)
                verify(near(labelCentre(i), data.centres[i], 0.01), "label " + i + " at " + labelCentre(i))
            }
            var back = [item("backLabel0"), item("backLabel1")]
            compare(back[0].text, "BACK    BACK")
            verify(near(back[0].mapToItem(seams, back[0].width / 2, 0).x, data.offset || 0, 0.01))
            verify(near(back[1].mapToItem(seams, back[1].width / 2, 0).x, 360 + (data.offset || 0), 0.01))
            compare([item("cameraLabel0").text, item("cameraLabel1").text, item("cameraLabel2").text,
                     item("cameraLabel3").text], ["Side L", "Front L", "Front R", "Side R"])
        }

        function degreeLabels(i) {
            var seam = seamItem(i)
            return [findChild(seam, "leftDegrees"), findChild(seam, "rightDegrees")]
        }

        function test_edge_degrees_round_halves_away_from_zero_data() {
            return [
                { tag: "defaults", mids: defaultMidPoints, widths: defaultWidths,
                  texts: [["-115", "-90"], ["-55", "-30"], ["30", "55"], ["90", "115"]] },
                { tag: "halves", mids: [-102.5, -42.5, 42.5, 102.5], widths: [24, 24, 24, 24],
                  texts: [["-115", "-91"], ["-55", "-31"], ["31", "55"], ["91", "115"]] },
                { tag: "around zero", mids: [-102.5, -20.25, 20.25, 102.5], widths: [25, 40, 40, 25],
                  texts: [["-115", "-90"], ["-40", "0"], ["0", "40"], ["90", "115"]] },
            ]
        }

        function test_edge_degrees_round_halves_away_from_zero(data) {
            seams.seamMidPoints = data.mids.slice()
            seams.seamWidths = data.widths.slice()
            for (var i = 0; i < 4; ++i) {
                var labels = degreeLabels(i)
                compare([labels[0].text, labels[1].text], data.texts[i], "seam " + i)
                compare(labels[0].font.pixelSize, 12)
                verify(near(labels[0].mapToItem(seamItem(i), labels[0].width / 2, 0).x, 0, 0.01))
                verify(near(labels[1].mapToItem(seamItem(i), labels[1].width / 2, 0).x, seamItem(i).width, 0.01))
                compare(labels[0].y, -20)
            }
        }

        function test_back_seam_is_faint_and_its_degrees_show_only_hovered_data() {
            return [
                { tag: "left eye", left: true, back: 0, body: 77 },
                { tag: "right eye", left: false, back: 3, body: 282 },
            ]
        }

        function test_back_seam_is_faint_and_its_degrees_show_only_hovered(data) {
            seams.showLefteye = data.left
            for (var i = 0; i < 4; ++i) {
                compare(degreeLabels(i)[0].opacity, i === data.back ? 0 : 1, "seam " + i)
                compare(degreeLabels(i)[1].opacity, i === data.back ? 0 : 1, "seam " + i)
            }
            var shot = grabImage(seams)
            var magenta = [255, 0, 255]
            var faint = shot.pixel(data.body, 120)
            verify(pixelIs(shot, data.body, 120, over(magenta, 0.1)), "back seam " + faint)
            var other = data.left ? 282 : 77
            verify(pixelIs(shot, other, 120, over(magenta, 0.3)), "front seam " + shot.pixel(other, 120))
            hover(data.body)
            compare(seams.hoveredSeam, data.back)
            compare(degreeLabels(data.back)[0].opacity, 1)
            compare(degreeLabels(data.back)[1].opacity, 1)
        }

        function test_double_click_looks_that_way_data() {
            return [
                { tag: "left edge's middle", x: 0, y: 90, yaw: 180, pitch: 0, cursor: "HandPan" },
                { tag: "left edge's middle, seams hidden", hidden: true, x: 0, y: 90, yaw: 180, pitch: 0, cursor: "HandPan" },
                { tag: "centre", x: 180, y: 90, yaw: 0, pitch: 0, cursor: "HandPan" },
                { tag: "top left", x: 0, y: 0, yaw: 180, pitch: 90, cursor: "HandPan" },
                { tag: "panned 30, centre: on seam 1's right edge", offset: 30, x: 180, y: 90, yaw: 30, pitch: 0,
                  cursor: "MoveCursor" },
                { tag: "panned -30, centre, seams hidden", hidden: true, offset: -30, x: 180, y: 45, yaw: -30, pitch: 45,
                  cursor: "HandPan" },
            ]
        }

        function test_double_click_looks_that_way(data) {
            seams.showSeams = !data.hidden
            if (data.offset)
                seams.panViewTo(data.offset)
            hover(data.x + 1)
            mouseMove(seams, data.x, data.y)
            mouseDoubleClickSequence(seams, data.x, data.y)
            compare(cameraView.lookRequests.length, 1)
            compare(cameraView.lookRequests[0][0], data.yaw)
            compare(cameraView.lookRequests[0][1], data.pitch)
            // The double click lets go of the seam; the release after it asks for the cursor again.
            compare(seams.hoveredSeam, -1)
            compare(seams.mouseCursor, data.cursor)
            compare(overrideCursorShape(), data.cursor)
        }

        function test_flipped_layout_data() {
            return [
                { tag: "upright", flipped: false, band: 38, seamTop: 45, seamBottom: 179, rotation: 0 },
                { tag: "flipped", flipped: true, band: 141, seamTop: 0, seamBottom: 134, rotation: 180 },
            ]
        }

        function test_flipped_layout(data) {
            seams.viewIsFlipped = data.flipped
            var shot = grabImage(seams)
            var band = over([0x1f, 0x21, 0x21], bandColorAlpha)
            var seamBody = over([255, 0, 255], 0.3)
            // Seam 1's body and the plain picture beside the seams.
            verify(pixelIs(shot, 137, data.band, band), "band over seam 1 " + shot.pixel(137, data.band))
            verify(pixelIs(shot, 137, data.seamTop, seamBody), "seam top " + shot.pixel(137, data.seamTop))
            verify(pixelIs(shot, 137, data.seamBottom, seamBody), "seam bottom " + shot.pixel(137, data.seamBottom))
            compare(seamItem(1).height, 140)
            compare(seamItem(1).y, data.flipped ? 0 : 40)
            compare(item("cameraLabels").y, data.flipped ? 160 : 0)
            compare(item("cameraLabel0").y, data.flipped ? 5 : 0)
            compare(item("backLabel0").y, data.flipped ? -16 : 20)
            compare(degreeLabels(1)[0].y, data.flipped ? 145 : -20)
            compare(item("cameraLabel0").rotation, data.rotation)
            compare(degreeLabels(1)[1].rotation, data.rotation)
            seams.cameraLabelsOpacity = 0
            shot = grabImage(seams)
            verify(pixelIs(shot, 137, data.band, [128, 128, 128]), "no band " + shot.pixel(137, data.band))
            compare(item("cameraLabels").visible, false)
        }

        function test_cursor_names_reach_the_application_data() {
            return [
                { tag: "seam editor", hidden: false },
                { tag: "pan area", hidden: true },
            ]
        }

        function test_cursor_names_reach_the_application(data) {
            seams.showSeams = !data.hidden
            compare(overrideCursorShape(), "")
            hover(180)
            compare(overrideCursorShape(), "HandPan")
            if (!data.hidden) {
                hover(137)
                compare(overrideCursorShape(), "MoveCursor")
                hover(180)
                compare(overrideCursorShape(), "HandPan")
            }
            mousePress(seams, 180, 100)
            compare(overrideCursorShape(), "HandGrab")
            mouseMove(seams, 190, 100)
            compare(overrideCursorShape(), "HandGrab")
            mouseRelease(seams, 190, 100)
            compare(overrideCursorShape(), "HandPan")
            compare(seams.mouseCursor, "HandPan")
            leavePointer()
            compare(overrideCursorShape(), "")
            // A drag that ends outside the view leaves no cursor of its own.
            if (!data.hidden) {
                drag(137, 10)
                mouseMove(seams, 500, 100)
                mouseRelease(seams, 500, 100)
                compare(seams.mouseCursor, "")
                compare(overrideCursorShape(), "")
            }
        }

        function test_asset_loads_or_receives_the_seams_data() {
            return [
                { tag: "empty asset gets the defaults", settings: {},
                  mids: defaultMidPoints, widths: defaultWidths, convergence: 1,
                  handOvers: [["seamMidPoints"], ["seamWidths"], ["backseamConvergence"]] },
                { tag: "stored seams and convergence", settings: {
                      seamMidPoints: [-100, -40, 40, 100], seamWidths: [10, 12, 14, 16], backseamConvergence: 1.05 },
                  mids: [-100, -40, 40, 100], widths: [10, 12, 14, 16], convergence: 1.05, handOvers: [] },
                { tag: "stored seams, no convergence", settings: {
                      seamMidPoints: [-100, -40, 40, 100], seamWidths: [10, 12, 14, 16], other: "kept" },
                  mids: [-100, -40, 40, 100], widths: [10, 12, 14, 16], convergence: 1,
                  handOvers: [["backseamConvergence"]] },
            ]
        }

        function test_asset_loads_or_receives_the_seams(data) {
            var stored = attach(data.settings)
            compare(seams.seamMidPoints, data.mids)
            compare(seams.seamWidths, data.widths)
            compare(multiCameraView.stitchPreviewBackseamConvergence, data.convergence)
            compare(stored.handOvers.length, data.handOvers.length)
            for (var i = 0; i < data.handOvers.length; ++i) {
                compare(stored.handOvers[i].keys, data.handOvers[i], "hand-over " + i)
                compare(stored.handOvers[i].reason, "")
                compare(stored.handOvers[i].externalUndo, true)
                compare(stored.handOvers[i].canUndo, false)
            }
            // The asset holds exactly the view's lists, and neither is the factory list.
            verify(stored.customSettings.seamMidPoints === seams.seamMidPoints)
            verify(stored.customSettings.seamWidths === seams.seamWidths)
            verify(seams.seamMidPoints !== seams.seamMidPointsDefault)
            verify(seams.seamWidths !== seams.seamWidthsDefault)
            compare(stored.customSettings.backseamConvergence, data.convergence)
            if (data.settings.other)
                compare(stored.customSettings.other, "kept")
        }

        function test_update_seams_hands_both_lists_over_then_announces_data() {
            return [
                { tag: "release", canUndo: true },
                { tag: "drag step", canUndo: false },
            ]
        }

        function test_update_seams_hands_both_lists_over_then_announces(data) {
            var stored = attach({})
            // Lists of the view's own, as a reset by the host leaves them.
            seams.seamMidPoints = [-100, -40, 40, 100]
            seams.seamWidths = [10, 12, 14, 16]
            stored.forget()
            midPointsAnnounced.clear()
            widthsAnnounced.clear()
            var announced = function(name) { return function() { stored.log.push(name) } }
            var onMid = announced("mid points announced"), onWidths = announced("widths announced")
            seams.seamMidPointsChanged.connect(onMid)
            seams.seamWidthsChanged.connect(onWidths)
            seams.updateSeams(data.canUndo)
            seams.seamMidPointsChanged.disconnect(onMid)
            seams.seamWidthsChanged.disconnect(onWidths)
            compare(stored.log, ["set seamMidPoints", "set seamWidths", "mid points announced", "widths announced"])
            compare(stored.handOvers[0].reason, "")
            compare(stored.handOvers[0].externalUndo, true)
            compare(stored.handOvers[0].canUndo, false)
            compare(stored.handOvers[1].reason, "Adjust seams")
            compare(stored.handOvers[1].externalUndo, true)
            compare(stored.handOvers[1].canUndo, data.canUndo)
            compare(stored.customSettings.seamWidths, [10, 12, 14, 16])
            compare(stored.customSettings.seamMidPoints, [-100, -40, 40, 100])
        }

        function test_identity_rule_data() {
            return [
                { tag: "same number", stored: 1, value: "stored", flags: [false, true], handedOver: false },
                { tag: "same number, flags omitted", stored: 1, value: "stored", flags: [], handedOver: false },
                { tag: "same number, undoable external change", stored: 1, value: "stored", flags: [true, true], handedOver: true },
                { tag: "same number, external change without undo", stored: 1, value: "stored", flags: [true, false], handedOver: false },
                { tag: "same number, own change without undo", stored: 1, value: "stored", flags: [false, false], handedOver: false },
                { tag: "other number", stored: 1, value: 1.05, flags: [false, true], handedOver: true },
                { tag: "same list", stored: [1, 2], value: "stored", flags: [true, false], handedOver: false },
                { tag: "equal list", stored: [1, 2], value: [1, 2], flags: [true, false], handedOver: true },
                { tag: "new key", stored: undefined, value: 2, flags: [], handedOver: true },
            ]
        }

        function test_identity_rule(data) {
            var settings = { seamMidPoints: seams.seamMidPoints, seamWidths: seams.seamWidths, backseamConvergence: 1 }
            if (data.stored !== undefined)
                settings.probe = data.stored
            var stored = attach(settings)
            stored.forget()
            var value = data.value === "stored" ? stored.customSettings.probe : data.value
            if (data.flags.length === 0)
                seams.setCustomSetting("probe", value, "Probe")
            else
                seams.setCustomSetting("probe", value, "Probe", data.flags[0], data.flags[1])
            compare(stored.handOvers.length, data.handedOver ? 1 : 0)
            if (!data.handedOver)
                return
            verify(stored.customSettings.probe === value)
            compare(stored.handOvers[0].reason, "Probe")
            compare(stored.handOvers[0].externalUndo, data.flags.length ? data.flags[0] : false)
            compare(stored.handOvers[0].canUndo, data.flags.length ? data.flags[1] : true)
            // The map handed over is a new one with the other settings kept.
            verify(stored.customSettings !== settings)
            verify(stored.customSettings.seamWidths === seams.seamWidths)
        }

        function test_gesture_reaches_the_asset_once_undoable_data() {
            return [
                { tag: "edge drag", x: 235, dx: -10 },
                { tag: "body drag", x: 137, dx: 10 },
                { tag: "pure pan", x: 180, dx: 20 },
                { tag: "press and release", x: 137, dx: 0 },
            ]
        }

        function test_gesture_reaches_the_asset_once_undoable(data) {
            var stored = attach({})
            stored.forget()
            drag(data.x, data.dx)
            compare(stored.stores, 1)
            compare(stored.log[0], "store")
            var undoable = function() {
                return stored.handOvers.filter(function(h) { return h.canUndo }).length
            }
            compare(undoable(), 0)
            mouseRelease(seams, data.x + data.dx, 100)
            compare(undoable(), 1)
            var last = stored.handOvers[stored.handOvers.length - 1]
            compare(last.reason, "Adjust seams")
            compare(last.externalUndo, true)
            compare(last.settings.seamMidPoints, seams.seamMidPoints)
            compare(last.settings.seamWidths, seams.seamWidths)
            compare(stored.stores, 1)
        }

        function test_asset_changes_read_back_data() {
            return [
                { tag: "external change", flag: false, pressed: false, readBack: true },
                { tag: "host rewriting the seams", flag: true, pressed: false, readBack: false },
                { tag: "change during a press", flag: false, pressed: true, readBack: false },
                { tag: "host rewriting during a press", flag: true, pressed: true, readBack: false },
            ]
        }

        function test_asset_changes_read_back(data) {
            var stored = attach({})
            if (data.pressed) {
                hover(180)
                mousePress(seams, 180, 100)
            }
            seams.seamsUpdatingExternally = data.flag
            stored.setCustomSettings({ seamMidPoints: [-90, -30, 30, 90], seamWidths: [4, 5, 6, 7],
                                       backseamConvergence: 1.1 }, "", false, true)
            compare(seams.seamsUpdatingExternally, false)
            if (data.pressed)
                mouseRelease(seams, 180, 100)
            compare(seams.seamMidPoints, data.readBack ? [-90, -30, 30, 90] : defaultMidPoints)
            compare(seams.seamWidths, data.readBack ? [4, 5, 6, 7] : defaultWidths)
            compare(multiCameraView.stitchPreviewBackseamConvergence, data.readBack ? 1.1 : 1)
            // The next change from outside is read again.
            stored.setCustomSettings({ seamMidPoints: [-80, -20, 20, 80], seamWidths: [3, 3, 3, 3],
                                       backseamConvergence: 1.2 }, "", false, true)
            compare(seams.seamMidPoints, [-80, -20, 20, 80])
            compare(seams.seamWidths, [3, 3, 3, 3])
            compare(multiCameraView.stitchPreviewBackseamConvergence, 1.2)
        }

        function test_asset_cleared_from_outside_gets_both_default_lists() {
            var stored = attach({ seamMidPoints: [-90, -30, 30, 90], seamWidths: [4, 5, 6, 7], backseamConvergence: 1.1 })
            stored.forget()
            // As an undo back before any seams were kept would leave it.
            stored.setCustomSettings({}, "", false, true)
            compare(seams.seamMidPoints, defaultMidPoints)
            compare(seams.seamWidths, defaultWidths)
            compare(multiCameraView.stitchPreviewBackseamConvergence, 1)
            compare(stored.customSettings.seamMidPoints, defaultMidPoints)
            compare(stored.customSettings.seamWidths, defaultWidths)
            compare(stored.customSettings.backseamConvergence, 1)
            compare(stored.handOvers.map(function(h) { return h.keys }),
                    [[], ["seamMidPoints"], ["seamWidths"], ["backseamConvergence"]])
        }

        function test_host_reset_restores_both_lists_in_the_asset() {
            var stored = attach({ seamMidPoints: [-90, -30, 30, 90], seamWidths: [4, 5, 6, 7], backseamConvergence: 1 })
            stored.forget()
            // What the stitched view's reset does.
            seams.seamsUpdatingExternally = true
            seams.seamMidPoints = seams.seamMidPointsDefault.slice()
            seams.seamWidths = seams.seamWidthsDefault.slice()
            seams.updateSeams(true)
            compare(seams.seamsUpdatingExternally, false)
            compare(seams.seamMidPoints, defaultMidPoints)
            compare(seams.seamWidths, defaultWidths)
            compare(stored.customSettings.seamMidPoints, defaultMidPoints)
            compare(stored.customSettings.seamWidths, defaultWidths)
            compare(stored.handOvers.length, 2)
            compare(stored.handOvers[1].reason, "Adjust seams")
            compare(stored.handOvers[1].canUndo, true)
        }

        function test_without_asset_the_lists_still_change_and_announce() {
            seams.updateSeams(true)
            compare(midPointsAnnounced.count, 1)
            compare(widthsAnnounced.count, 1)
            seams.setCustomSetting("seamWidths", [1, 2, 3, 4], "Adjust seams", true, true)
            seams.seamsUpdated()
            compare(seams.seamWidths, defaultWidths)
            compare(multiCameraView.stitchPreviewBackseamConvergence, 0.5)
            drag(235, -10)
            mouseRelease(seams, 225, 100)
            compare(seams.seamWidths[2], 15)
        }

        function test_screenshots_of_each_eye_data() {
            return [
                { tag: "left-eye-seams-hidden", left: true, shown: false },
                { tag: "left-eye-seams-highlighted", left: true, shown: true },
                { tag: "right-eye-seams-hidden", left: false, shown: false },
                { tag: "right-eye-seams-highlighted", left: false, shown: true },
                { tag: "flipped-seams-highlighted", left: true, shown: true, flipped: true },
            ]
        }

        function test_screenshots_of_each_eye(data) {
            seams.showLefteye = data.left
            seams.showSeams = data.shown
            seams.viewIsFlipped = !!data.flipped
            seams.cameraLabelsOpacity = data.shown ? 1 : 0.6
            verify(Screenshots.save(seams, "seams-" + data.tag) !== "")
        }

        function test_screenshots_of_hover_and_drag() {
            hover(235)
            compare(seams.seamSelectedArea, 1)
            verify(Screenshots.save(seams, "seams-right-edge-hovered") !== "")
            drag(235, -12)
            compare(seams.seamWidths[2], 13)
            verify(Screenshots.save(seams, "seams-mid-drag") !== "")
            mouseRelease(seams, 223, 100)
        }
    }
}
