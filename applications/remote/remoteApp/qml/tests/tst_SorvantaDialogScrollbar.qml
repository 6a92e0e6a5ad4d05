import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialogs' scrollbar: shown when the content outgrows the view and when it moves, faded two
// seconds later, held by a resting pointer, its handle's length and travel, both drag formulas.
Rectangle {
    id: host
    width: 260
    height: 320
    color: Style.color.backgroundDialog

    Flickable {
        id: view
        x: 10
        y: 10
        width: 200
        height: 300
        contentWidth: 200
        contentHeight: 200
        clip: true
        Rectangle {
            width: 200
            height: view.contentHeight
            gradient: Gradient {
                GradientStop { position: 0; color: "#e4e4e4" }
                GradientStop { position: 1; color: "#99979d" }
            }
        }
    }

    // What lies beneath the strip sees the presses the bar leaves.
    MouseArea {
        id: beneath
        x: 220
        y: 10
        width: 30
        height: 300
        property int presses: 0
        onPressed: ++presses
    }

    SorvantaDialogScrollbar {
        id: bar
        flickable: view
    }

    TestCase {
        name: "SorvantaDialogScrollbar"
        when: windowShown

        function handle() { return bar.children[0] }
        function countdown() {
            for (var i = 0; i < bar.data.length; ++i)
                if (bar.data[i].interval === 2000)
                    return bar.data[i]
            return null
        }
        // Where the handle's centre is, in the bar's coordinates.
        function handleCentre() { return Qt.point(6, handle().y + handle().height / 2) }

        // The pointer onto the handle until the handle has widened. Moved again while waiting:
        // test windows of other processes on the same display can take the pointer away.
        function hoverHandle() {
            var step = 0
            tryVerify(function() {
                mouseMove(bar, 5 + (step++ % 2), handleCentre().y)
                return handle().state === "extended" && handle().width === 8
            })
        }

        function init() {
            mouseMove(host, 5, 5)
            bar.enabled = true
            bar.countScrollbarToHeight = true
            view.contentHeight = 200
            view.contentY = 0
            bar.hideScrollbar()
            beneath.presses = 0
        }

        function test_strip_lies_beside_the_view() {
            view.contentHeight = 3000
            var at = bar.mapToItem(host, 0, 0)
            compare(at.x, 10 + 200 + 33 - 12)
            compare(at.y, 10)
            compare(bar.height, 300)
        }

        function test_growing_content_shows_the_bar_then_it_fades() {
            compare(bar.opacity, 0)
            verify(!bar.visible)
            // A fade, not a cut: the bar passes through partial opacities on its way out, or, when a
            // busy machine holds the event loop for the whole fade, reaches 0 no sooner than the wait
            // and the 500 ms fade allow (the tests' render loop animates by the wall clock).
            var partial = false
            var reachedZero = 0
            var watch = function() {
                if (bar.opacity > 0 && bar.opacity < 1)
                    partial = true
                if (bar.opacity === 0)
                    reachedZero = Date.now()
            }
            bar.opacityChanged.connect(watch)
            var start = Date.now()
            view.contentHeight = 600
            compare(bar.opacity, 1)
            verify(bar.visible)
            var shot = grabImage(host)
            var c = bar.mapToItem(host, 6, handle().y + 10)
            compare(shot.pixel(c.x, c.y), Style.color.dialogActive)
            Screenshots.save(host, "scrollbar-shown")
            tryVerify(function() { return bar.opacity < 1 }, 3000)
            var fadeBegan = Date.now() - start
            // Coarse timers may fire up to 5 % early.
            verify(fadeBegan >= 1900, "fade began after " + fadeBegan + " ms")
            tryCompare(bar, "opacity", 0, 2000)
            bar.opacityChanged.disconnect(watch)
            verify(partial || reachedZero - start >= 1900 + 480,
                   "a cut: no partial opacity, and none " + (reachedZero - start) + " ms after the change")
            // tryCompare takes an opacity within its tolerance of 0 as 0: the fade's last step may
            // still be a frame away on a busy machine.
            tryVerify(function() { return !bar.visible }, 1000)
        }

        function test_shrinking_content_hides_the_bar_at_once() {
            view.contentHeight = 600
            compare(bar.opacity, 1)
            view.contentHeight = 250
            compare(bar.opacity, 0)
            verify(!countdown().running)
        }

        function test_a_resting_pointer_holds_the_bar() {
            view.contentHeight = 3000
            hoverHandle()
            verify(!countdown().running)
            Screenshots.save(host, "scrollbar-extended")
            mouseMove(host, 5, 5)
            verify(countdown().running)
            tryCompare(handle(), "width", 2)
            tryCompare(bar, "opacity", 0, 4000)
        }

        function test_handle_length_and_travel() {
            view.contentHeight = 3000
            compare(handle().height, 30)
            verify(handle().scrollbarHeightIsMinimum)
            view.contentHeight = 6000
            compare(handle().height, 30)
            compare(handle().y, 0)
            view.contentY = 2850
            compare(handle().y, 135)
            view.contentY = 5700
            compare(handle().y, 270)
            view.contentHeight = 600
            view.contentY = 150
            compare(handle().height, 150)
            compare(handle().y, 75)
        }

        function dragHandle(dy) {
            // The centre lies on the handle whether it has widened or not.
            var from = handleCentre()
            mouseMove(bar, from.x, from.y)
            mousePress(bar, from.x, from.y)
            verify(!view.interactive)
            mouseMove(bar, from.x, from.y + dy)
            return from
        }

        function test_drag_counted_to_the_track() {
            view.contentHeight = 3000
            var from = dragHandle(27)
            compare(view.contentY, 300)
            mouseMove(bar, from.x, from.y + 270)
            compare(view.contentY, 2700)
            mouseMove(bar, from.x, from.y - 100)
            compare(view.contentY, 0)
            mouseRelease(bar, from.x, from.y - 100)
            verify(view.interactive)
            compare(handle().state, "")
            // The bar fades after the drag even with the pointer still on the strip.
            verify(countdown().running)
        }

        function test_drag_counted_to_the_view() {
            bar.countScrollbarToHeight = false
            view.contentHeight = 3000
            var from = dragHandle(30)
            compare(view.contentY, 300)
            mouseMove(bar, from.x, from.y + 1000)
            compare(view.contentY, 2700)
            mouseRelease(bar, from.x, from.y + 1000)
            verify(view.interactive)
        }

        function test_a_press_beside_the_handle_reaches_what_lies_beneath() {
            view.contentHeight = 3000
            view.contentY = 1500
            // One pixel in lies beside the handle, widened (2 to 10) or not (5 to 7).
            mousePress(bar, 1, handleCentre().y)
            compare(beneath.presses, 1)
            verify(view.interactive)
            mouseRelease(bar, 1, handleCentre().y)
            mousePress(bar, 6, 290)
            compare(beneath.presses, 2)
            mouseRelease(bar, 6, 290)
        }

        function test_content_pulled_past_its_bounds_shows_a_clipped_view_high_handle() {
            view.contentY = -20
            compare(bar.opacity, 1)
            verify(bar.clip)
            compare(handle().height, 300)
            view.contentHeight = 3000
            view.contentY = 0
            verify(!bar.clip)
            view.contentY = 2800
            verify(bar.clip)
        }

        function test_a_disabled_bar_ignores_content_moves() {
            view.contentHeight = 3000
            bar.hideScrollbar()
            bar.enabled = false
            view.contentY = 500
            compare(bar.opacity, 0)
            view.contentHeight = 200
            view.contentHeight = 3000
            compare(bar.opacity, 1)
        }
    }
}
