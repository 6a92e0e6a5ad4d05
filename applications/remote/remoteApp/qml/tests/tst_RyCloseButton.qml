import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's close control: dimmed while held, back to its resting opacity and one click per
// press wherever the press ends, the caption only while the pointer is over it.
Rectangle {
    id: host
    width: 160
    height: 90
    color: Style.color.background

    RyCloseButton {
        id: close
        x: 10
        y: 10
    }

    SignalSpy {
        id: clicks
        target: close
        signalName: "clicked"
    }

    TestCase {
        name: "RyCloseButton"
        when: windowShown

        function icon() { return close.children[0] }
        function caption() { return close.children[1] }

        // Bright pixels of the button's rows from y0 to y1.
        function brightPixels(y0, y1) {
            var image = grabImage(close)
            var count = 0
            for (var y = y0; y < y1; ++y)
                for (var x = 0; x < 50; ++x)
                    if (image.red(x, y) > 150)
                        ++count
            return count
        }

        // Moves the pointer off the button until it has left it: a move can be lost to the
        // display's own pointer events, so each look moves again, between two corner points.
        function pointerAway() {
            var step = 0
            tryVerify(function() {
                ++step
                mouseMove(host, host.width - 1 - step % 2, host.height - 1)
                return !caption().visible
            }, 3000, "the pointer left the button")
        }

        function init() {
            clicks.clear()
            close.buttonOpacity = 1
            pointerAway()
        }

        function test_a_press_dims_and_its_release_clicks_once_data() {
            return [
                { tag: "released over the button", x: 30, y: 20 },
                { tag: "released outside", x: 120, y: 70 },
            ]
        }

        function test_a_press_dims_and_its_release_clicks_once(data) {
            close.buttonOpacity = 0.8
            compare(close.opacity, 0.8)
            // The pointer comes onto the button before it presses, as a hand's does: a press with
            // no hover before it leaves the window without the button among the hovered items, so
            // no later move would take the hover away.
            mouseMove(close, 37, 13)
            mousePress(close, 37, 13)
            compare(close.opacity, 0.3)
            mouseMove(close, data.x, data.y)
            compare(close.opacity, 0.3, "still held")
            compare(clicks.count, 0)
            mouseRelease(close, data.x, data.y)
            compare(clicks.count, 1)
            compare(close.opacity, 0.8)
            close.buttonOpacity = 0.6
            compare(close.opacity, 0.6, "follows buttonOpacity again")
        }

        function test_the_pressed_button_is_drawn_dimmed() {
            var bright = brightPixels(0, 26)
            verify(bright > 10, "the cross is drawn")
            mouseMove(close, 37, 13)
            mousePress(close, 37, 13)
            compare(brightPixels(0, 26), 0, "nothing bright while dimmed")
            Screenshots.save(host, "close-pressed")
            mouseRelease(close, 37, 13)
            compare(brightPixels(0, 26), bright)
        }

        function test_the_caption_shows_under_the_icon_only_while_hovered() {
            compare(icon().status, Image.Ready)
            compare(icon().x, 24)
            compare(icon().y, 0)
            compare(icon().width, 26)
            compare(brightPixels(26, 50), 0)
            Screenshots.save(host, "close-at-rest")
            mouseMove(close, 5, 45)
            tryCompare(caption(), "visible", true)
            compare(caption().text, "Close")
            compare(caption().y, 30)
            compare(caption().x + caption().width / 2, 37)
            verify(brightPixels(26, 50) > 10, "the caption is drawn under the icon")
            Screenshots.save(host, "close-hovered")
            mouseMove(close, 49, 49)
            verify(caption().visible)
            pointerAway()
            compare(brightPixels(26, 50), 0)
        }
    }
}
