import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The excluded-area fill: dimmed edge to edge at any size, with the hatching tiled at its own
// 6-pixel period, never stretched.
Rectangle {
    id: host
    width: 320
    height: 140
    color: "#808080"

    Component {
        id: patternComponent
        RyPattern1 {}
    }

    TestCase {
        name: "RyPattern1"
        when: windowShown

        function test_covers_any_size_with_unscaled_hatching_data() {
            return [
                { tag: "default size", size: undefined, width: 100, height: 100 },
                { tag: "wide", size: { width: 250, height: 40 }, width: 250, height: 40 },
                { tag: "odd", size: { width: 37, height: 23 }, width: 37, height: 23 },
            ]
        }

        // Grey 128 dimmed by half is 64; a lit hatching pixel adds white at 0.3. Every row has its
        // lit pixels on one diagonal phase, the same for the whole area, and one in every six.
        function test_covers_any_size_with_unscaled_hatching(data) {
            var properties = data.size === undefined ? {} : data.size
            properties.x = 5
            properties.y = 5
            var pattern = createTemporaryObject(patternComponent, host, properties)
            verify(pattern)
            compare(pattern.width, data.width)
            compare(pattern.height, data.height)
            var image = grabImage(pattern)
            var phase = -1
            for (var y = 0; y < data.height; ++y) {
                var lit = 0
                for (var x = 0; x < data.width; ++x) {
                    var red = image.red(x, y)
                    verify(red >= 62, "dimmed no further than the overlay at " + x + ", " + y + ": " + red)
                    if (red > 100) {
                        ++lit
                        if (phase < 0)
                            phase = (x + y) % 6
                        compare((x + y) % 6, phase, "on the diagonals at " + x + ", " + y)
                    } else if (phase >= 0 && (x + y) % 6 === (phase + 3) % 6) {
                        fuzzyCompare(red, 64, 2)
                    }
                }
                verify(lit >= Math.floor(data.width / 6), "row " + y + " has " + lit + " lit pixels")
            }
            if (data.size === undefined)
                Screenshots.save(pattern, "pattern")
        }
    }
}
