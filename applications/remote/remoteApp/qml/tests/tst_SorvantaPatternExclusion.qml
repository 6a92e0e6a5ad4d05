import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The exclusion overlay's two looks, switched at once: a dimming backdrop under white hatching, or
// black hatching alone on a timeline; presses reach what lies beneath in both.
Rectangle {
    id: host
    width: 240
    height: 140
    color: "#808080"

    MouseArea {
        id: beneath
        anchors.fill: parent
        property int presses: 0
        onPressed: ++presses
    }

    SorvantaPatternExclusion {
        id: exclusion
        x: 10
        y: 10
    }

    TestCase {
        name: "SorvantaPatternExclusion"
        when: windowShown

        // The darkest and the brightest red of the overlay's middle row.
        function extremes() {
            var image = grabImage(exclusion)
            var low = 255, high = 0
            for (var x = 0; x < exclusion.width; ++x) {
                low = Math.min(low, image.red(x, 50))
                high = Math.max(high, image.red(x, 50))
            }
            return { low: low, high: high }
        }

        function test_looks_switch_at_once_and_presses_pass() {
            compare(exclusion.width, 100)
            compare(exclusion.height, 100)
            var dimmed = extremes()
            // Grey 128 dimmed by half, white hatching above it.
            fuzzyCompare(dimmed.low, 64, 2)
            verify(dimmed.high > 100, "white stripes " + dimmed.high)
            Screenshots.save(host, "exclusion")
            exclusion.timelineInstance = true
            var timeline = extremes()
            // No backdrop: the grey shows as it is, black hatching below it.
            fuzzyCompare(timeline.high, 128, 2)
            verify(timeline.low < 110, "black stripes " + timeline.low)
            Screenshots.save(host, "exclusion-timeline")
            mouseClick(exclusion, 50, 50)
            compare(beneath.presses, 1)
            exclusion.timelineInstance = false
        }
    }
}
