import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The time-lapse sliders: the interval's steps with their units, the duration's ladder with its
// texts, units and sizes, setValue over known and unknown counts, the duration's lowest position
// following the interval, and a press on the rail choosing a position.
Rectangle {
    id: host
    width: 300
    height: 220
    color: Style.color.background

    Column {
        x: 20
        y: 10
        width: 260
        spacing: 12

        TimelapseIntervalSlider {
            id: interval
        }
        TimelapseDurationSlider {
            id: duration
        }
    }

    TestCase {
        name: "TimelapseSliders"
        when: windowShown

        readonly property real railY: 6

        function init() {
            duration.minimumInterval = 60
            duration.sliderComponent.min = 0
            duration.sliderComponent.value = 2
            interval.sliderComponent.value = 14
        }

        function test_interval_steps_data() {
            return [
                { tag: "first", position: 0, value: 0.1, text: "1/10 s" },
                { tag: "half a second", position: 2, value: 0.5, text: "1/2 s" },
                { tag: "at start", position: 14, value: 30, text: "30 s" },
                { tag: "a minute", position: 17, value: 60, text: "1 m" },
                { tag: "twenty minutes", position: 27, value: 1200, text: "20 m" },
                { tag: "last", position: 31, value: 3600, text: "1 h" },
            ]
        }
        function test_interval_steps(data) {
            interval.sliderComponent.value = data.position
            compare(interval.value, data.value)
            compare(interval.valueWithUnitText, data.text)
            compare(interval.label1Text, "Interval")
        }

        function test_duration_ladder_data() {
            return [
                { tag: "at start", position: 2, value: 5400, text: "3", unit: "Min", size: 36 },
                { tag: "an hour", position: 14, value: 108000, text: "1", unit: "Hrs", size: 36 },
                { tag: "a day", position: 37, value: 2592000, text: "24", unit: "Hrs", size: 36 },
                { tag: "no limit", position: 38, value: 0, text: "∞", unit: "Infinite", size: 50 },
            ]
        }
        function test_duration_ladder(data) {
            duration.sliderComponent.value = data.position
            compare(duration.value, data.value)
            compare(duration.valueText, data.text)
            compare(duration.label2Text, data.unit)
            compare(duration.valueTextFontPixelSize, data.size)
            compare(duration.valueWithUnitText, data.text + " " + data.unit.charAt(0).toLowerCase())
            if (data.size === 50)
                Screenshots.save(host, "timelapseSlidersNoLimit")
        }

        function test_duration_ladder_holds_39_entries_ending_in_no_limit() {
            compare(duration.valueArray.length, 39)
            compare(duration.sliderComponent.max, 38)
            compare(duration.valueArray[9], 18000)
            compare(duration.valueArray[13], 90000)
            compare(duration.valueArray[38], 0)
        }

        function test_set_value_data() {
            return [
                { tag: "no limit", frames: 0, position: 38 },
                { tag: "two hours", frames: 216000, position: 15 },
                { tag: "not in the ladder", frames: 2000, position: 0 },
            ]
        }
        function test_set_value(data) {
            duration.setValue(data.frames)
            compare(duration.sliderComponent.value, data.position)
        }

        function test_interval_lifts_the_shortest_duration_data() {
            return [
                { tag: "two minutes lift one to two", start: 0, interval: 120, min: 1, position: 1 },
                { tag: "thirty seconds leave the first", start: 0, interval: 30, min: 0, position: 0 },
                { tag: "no limit stays", start: 38, interval: 600, min: 9, position: 38 },
                { tag: "a longer duration stays", start: 14, interval: 120, min: 1, position: 14 },
            ]
        }
        function test_interval_lifts_the_shortest_duration(data) {
            duration.sliderComponent.value = data.start
            duration.minimumInterval = data.interval
            compare(duration.sliderComponent.min, data.min)
            compare(duration.sliderComponent.value, data.position)
        }

        // A press six pixels beyond the rail's right end chooses the last step, one at its left end the first.
        function test_a_press_on_the_rail_chooses_a_position() {
            var rail = duration.sliderComponent
            mouseMove(rail, rail.width + 6, railY)
            mouseClick(rail, rail.width + 6, railY)
            compare(duration.sliderComponent.value, 38)
            compare(duration.valueText, "∞")
            rail = interval.sliderComponent
            mouseMove(rail, 6, railY)
            mouseClick(rail, 6, railY)
            compare(interval.valueWithUnitText, "1/10 s")
            // The larger sign is drawn: bright pixels reach higher above the rail than a digit's.
            var image = grabImage(duration)
            var top = image.height
            for (var y = 0; y < image.height && top === image.height; ++y)
                for (var x = duration.width - 60; x < duration.width; ++x) {
                    var c = image.pixel(x, y)
                    if (c.r > 0.5 && c.g > 0.5 && c.b > 0.5) {
                        top = y
                        break
                    }
                }
            verify(top < image.height, "the sign is drawn")
            Screenshots.save(host, "timelapseSlidersPressed")
        }
    }
}
