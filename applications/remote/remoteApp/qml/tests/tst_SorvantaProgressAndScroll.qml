import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The progress bar by pixel, and the scroll indicator's length, position, fading and its
// always-visible form.
Rectangle {
    id: host
    width: 420
    height: 340
    color: "black"

    SorvantaProgressBar {
        id: progress
        x: 10
        y: 10
        minimumValue: 0
        maximumValue: 100
        value: 25
    }

    Flickable {
        id: list
        x: 10
        y: 30
        width: 100
        height: 300
        contentHeight: 1200
        boundsBehavior: Flickable.DragAndOvershootBounds
        Rectangle {
            width: 100
            height: list.contentHeight
            color: "#202020"
        }
    }
    SorvantaScrollIndicator {
        id: indicator
        flickableParent: list
    }

    Flickable {
        id: pinned
        x: 150
        y: 30
        width: 100
        height: 300
        contentHeight: 600
    }
    SorvantaScrollIndicator {
        id: pinnedIndicator
        flickableParent: pinned
        alwaysVisible: true
        color: "#ff0000"
    }

    TestCase {
        name: "SorvantaProgressAndScroll"
        when: windowShown

        function mark() { return indicator.children[0] }
        function pinnedMark() { return pinnedIndicator.children[0] }
        function hideTimer(item) {
            for (var i = 0; i < item.data.length; ++i) {
                if (item.data[i].interval === 800)
                    return item.data[i]
            }
            return null
        }

        function init() {
            list.contentHeight = 1200
            list.contentY = 0
            tryCompare(mark(), "opacity", 0, 2000)
        }

        function test_progress_bar_fills_a_quarter() {
            compare(progress.width, 200)
            compare(progress.height, 2)
            var image = grabImage(progress)
            var active = Style.color.activeMedium
            for (var x = 1; x < 49; x += 6) {
                compare(image.red(x, 1), Math.round(active.r * 255), "filled at " + x)
                compare(image.green(x, 0), Math.round(active.g * 255), "filled at " + x)
            }
            for (x = 52; x < 200; x += 21) {
                compare(image.red(x, 0), 255, "bright at " + x)
                compare(image.blue(x, 1), 255, "bright at " + x)
            }
            verify(Screenshots.save(progress, "progress-bar-at-25").length > 0)
        }

        function test_mark_length_and_position() {
            compare(indicator.width, 1)
            compare(indicator.x, list.x + list.width - 1)
            compare(indicator.height, 300)
            compare(mark().height, 75)
            list.contentY = 450
            compare(mark().y, 112.5)
            list.contentY = 900
            compare(mark().y + mark().height, 300)
        }

        function test_long_content_keeps_the_minimum_and_reaches_the_bottom() {
            list.contentHeight = 30000
            compare(mark().height, 22)
            list.contentY = 29700
            compare(mark().y + mark().height, 300)
        }

        function test_content_that_fits_has_no_mark() {
            list.contentHeight = 200
            verify(!mark().visible)
            list.contentHeight = 300
            verify(!mark().visible)
            list.contentHeight = 301
            verify(mark().visible)
        }

        function test_overshoot_moves_beyond_the_ends() {
            list.contentY = -60
            compare(mark().y, -15)
            list.contentY = 960
            compare(mark().y, 240)
        }

        function test_fades_in_on_movement_and_out_800_ms_after_the_last() {
            list.contentY = 100
            verify(hideTimer(indicator).running)
            tryCompare(mark(), "opacity", 1, 1000)
            var last = Date.now()
            list.contentY = 200
            tryCompare(mark(), "opacity", 0, 3000)
            var hidden = Date.now() - last
            verify(hidden >= 900, "hidden " + hidden + " ms after the last movement: 800 and the fade")
        }

        function test_real_drag_shows_the_mark() {
            mouseDrag(list, 50, 250, 0, -150)
            verify(list.contentY > 0)
            tryCompare(mark(), "opacity", 1, 1000)
            verify(mark().y > 0)
        }

        function test_always_visible() {
            compare(pinnedIndicator.opacity, 0.7)
            compare(pinnedMark().opacity, 1)
            verify(pinnedMark().visible)
            pinned.contentY = 150
            compare(pinnedMark().y, 75)
            compare(pinnedMark().opacity, 1)
            verify(hideTimer(pinnedIndicator) !== null)
            verify(!hideTimer(pinnedIndicator).running, "the timer is never started")
            var image = grabImage(host)
            var x = pinnedIndicator.x, y = pinnedIndicator.y + 75 + 10
            verify(image.red(x, y) > 150 && image.green(x, y) < 10, "the red mark at 0.7: " + image.red(x, y))
            verify(Screenshots.save(host, "scroll-indicators").length > 0)
        }
    }
}
