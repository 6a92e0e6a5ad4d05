import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The exposure shader over patches of chosen colours (which aid wins, the opaque-only rule for
// under-exposure, the zebra band's strict limits one 8-bit code either side, the stripes' levels
// and motion) and the grid's line positions, opacity and the black it keeps off.
Rectangle {
    id: host
    width: 1010
    height: 470
    color: "#808080"

    // Nine patches: white, red, orange, opaque black, half-transparent black, then the greys
    // 124, 125, 132 and 133 of 255 around the band 0.49..0.52.
    readonly property var patchColours: [Qt.rgba(1, 1, 1, 1), Qt.rgba(1, 0, 0, 1), Qt.rgba(1, 0.4, 0.2, 1),
        Qt.rgba(0, 0, 0, 1), Qt.rgba(0, 0, 0, 0.5), grey(124), grey(125), grey(132), grey(133)]
    function grey(code) { return Qt.rgba(code / 255, code / 255, code / 255, 1) }

    Item {
        id: exposure
        width: 540
        height: 120
        Row {
            id: patches
            Repeater {
                model: host.patchColours
                Rectangle { width: 60; height: 120; color: modelData }
            }
        }
        ShaderEffectSource {
            id: patchesSource
            anchors.fill: parent
            sourceItem: patches
            hideSource: true
            // Only the shader shows the patches, so a transparent one is blended once.
            visible: false
        }
        ViewfinderShaderEffect {
            id: shader
            anchors.fill: parent
            source: patchesSource
            patternSource: tile
        }
    }
    Image {
        id: tile
        source: "qrc:/images/pattern-exclude-zebra.png"
        smooth: false
        visible: false
    }

    // A grid 1005 pixels wide over white.
    Item {
        y: 140
        width: 1005
        height: 50
        Rectangle { id: white; anchors.fill: parent; color: "white" }
        // What shows under the grid: the source itself is hidden.
        Rectangle { anchors.fill: parent; color: "white" }
        ShaderEffectSource { id: whiteSource; sourceItem: white; hideSource: true }
        GridShaderEffect { id: wideGrid; source: whiteSource }
    }
    Rectangle { y: 200; width: 1005; height: 50; color: "black" }
    Item {
        y: 200
        width: 1005
        height: 50
        GridShaderEffect { id: darkGrid; source: whiteSource }
    }
    // Pure black left, near black (1 of 255) right.
    Item {
        y: 260
        width: 200
        height: 50
        Row {
            id: blacks
            Rectangle { width: 100; height: 50; color: "#000000" }
            Rectangle { width: 100; height: 50; color: "#010101" }
        }
        ShaderEffectSource { id: blacksSource; anchors.fill: parent; sourceItem: blacks; hideSource: true }
        GridShaderEffect { id: circleGrid; source: blacksSource; lines: 20; linecolor: "white"; lineAlpha: 0 }
    }
    // Narrower than its line count: no vertical lines.
    Rectangle { y: 330; width: 8; height: 50; color: "black" }
    Item {
        y: 330
        width: 8
        height: 50
        GridShaderEffect { id: narrowGrid; source: whiteSource; linecolor: "white"; lineAlpha: 0 }
    }

    TestCase {
        name: "ExposureAndGrid"
        when: windowShown

        readonly property var stripeLevels: [0, 0x30, 0x9f, 0xef]

        function near(a, b) { return Math.abs(a - b) <= 2 }

        function isStripeLevel(v) {
            for (var i = 0; i < stripeLevels.length; ++i)
                if (near(v, stripeLevels[i]))
                    return true
            return false
        }

        // The levels along the middle row of a patch.
        function rowOf(shot, patch) {
            var row = []
            for (var x = patch * 60 + 12; x < patch * 60 + 48; ++x)
                row.push(shot.red(x, 60))
            return row
        }

        function expectedSource(patch) {
            var c = host.patchColours[patch]
            // Over the grey host, the half-transparent black shows half of it.
            if (c.a < 1)
                return [64, 64, 64]
            return [Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255)]
        }

        function setAids(over, under, zebra) {
            shader.overexposureLimit = over ? 0.99 : 1.1
            shader.underexposureLimit = under ? 0.03 : -0.1
            shader.middleZebraValueMin = zebra ? 0.49 : -0.1
            shader.middleZebraValueMax = zebra ? 0.52 : -0.1
        }

        function test_exposure_aids_data() {
            // Per patch: s the picture, R red, B blue, Z stripes.
            return [
                { tag: "every aid off", over: false, under: false, zebra: false, expect: "sssssssss" },
                { tag: "over-exposure on the largest channel", over: true, under: false, zebra: false, expect: "RRRssssss" },
                { tag: "under-exposure of opaque pixels", over: false, under: true, zebra: false, expect: "sssBsssss" },
                { tag: "zebra inside the strict band", over: false, under: false, zebra: true, expect: "ssZsssZZs" },
                { tag: "over-exposure wins over the zebra", over: true, under: false, zebra: true, expect: "RRRsssZZs" },
                { tag: "all three", over: true, under: true, zebra: true, expect: "RRRBssZZs" },
            ]
        }

        function test_exposure_aids(data) {
            setAids(data.over, data.under, data.zebra)
            waitForRendering(host)
            var shot = grabImage(host)
            for (var patch = 0; patch < 9; ++patch) {
                var kind = data.expect[patch]
                var x = patch * 60 + 30
                var seen = [shot.red(x, 60), shot.green(x, 60), shot.blue(x, 60)]
                var what = "patch " + patch + " " + kind + ": " + seen
                if (kind === "s") {
                    var e = expectedSource(patch)
                    verify(near(seen[0], e[0]) && near(seen[1], e[1]) && near(seen[2], e[2]), what + " for " + e)
                } else if (kind === "R") {
                    verify(seen[0] === 255 && seen[1] === 0 && seen[2] === 0, what)
                } else if (kind === "B") {
                    verify(seen[0] === 0 && seen[1] === 0 && seen[2] === 255, what)
                } else {
                    var row = rowOf(shot, patch)
                    var distinct = {}
                    for (var i = 0; i < row.length; ++i) {
                        verify(isStripeLevel(row[i]), what + " level " + row[i])
                        distinct[row[i]] = true
                    }
                    verify(Object.keys(distinct).length >= 3, what + " stripes " + row)
                }
            }
            Screenshots.save(host, "exposure-" + data.tag.replace(/ /g, "-"))
        }

        function test_stripes_move_only_while_the_zebra_is_on() {
            setAids(false, false, false)
            var still = shader.patternAnimationState
            waitForRendering(host)
            waitForRendering(host)
            compare(shader.patternAnimationState, still)
            setAids(false, false, true)
            waitForRendering(host)
            var before = rowOf(grabImage(host), 6).join(",")
            var state = shader.patternAnimationState
            // A sixth of a tile shifts the stripes by a pixel at six pixels a tile.
            tryVerify(function() {
                var d = Math.abs(shader.patternAnimationState - state)
                return d > 0.25 && d < 0.75
            }, 4000)
            waitForRendering(host)
            var after = rowOf(grabImage(host), 6).join(",")
            verify(before !== after, "stripes at " + before)
            setAids(false, false, false)
        }

        function test_grid_lines_every_whole_cell_pixel() {
            var shot = grabImage(host)
            var columns = []
            // Row 147: 7 pixels into a 5-pixel cell row, off the horizontal lines.
            for (var x = 0; x < 1005; ++x)
                if (shot.red(x, 147) < 255 || shot.green(x, 147) < 255)
                    columns.push(x)
            compare(columns, [0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000])
            // Purple (128, 0, 128) at 0.5 and then at 0.2, over black.
            verify(near(shot.red(100, 207), 64) && shot.green(100, 207) === 0 && near(shot.blue(100, 207), 64),
                   "default line " + shot.pixel(100, 207))
            compare(shot.red(101, 207), 0)
            darkGrid.lineAlpha = 0.8
            waitForRendering(host)
            shot = grabImage(host)
            verify(near(shot.red(100, 207), 26) && near(shot.blue(100, 207), 26), "faint line " + shot.pixel(100, 207))
            Screenshots.save(host, "grid")
            darkGrid.lineAlpha = 0.5
        }

        function test_grid_keeps_off_pure_black_only() {
            var shot = grabImage(host)
            // Vertical lines every 10 pixels: at 50 over pure black, at 150 over near black.
            compare(shot.red(50, 265), 0)
            compare(shot.red(150, 265), 255)
            circleGrid.onlyDrawInsideCircle = false
            waitForRendering(host)
            shot = grabImage(host)
            compare(shot.red(50, 265), 255)
            circleGrid.onlyDrawInsideCircle = true
        }

        function test_grid_without_whole_cells_draws_no_lines_that_way() {
            var shot = grabImage(host)
            // 8 pixels for 10 cells: no vertical line; 50 pixels give horizontal lines every 5.
            compare(shot.red(0, 332), 0)
            compare(shot.red(3, 335), 255)
            narrowGrid.lines = 0
            waitForRendering(host)
            compare(grabImage(host).red(3, 335), 0)
            narrowGrid.lines = 10
        }
    }
}
