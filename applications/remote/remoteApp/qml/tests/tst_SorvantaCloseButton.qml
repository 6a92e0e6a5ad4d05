import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The close control: the caption under the icon while hovered, the pressed look, clicks at any
// opacity.
Rectangle {
    id: host
    width: 180
    height: 80
    color: Style.color.background

    SorvantaCloseButton {
        id: close
        x: 10
        y: 10
    }
    // A notification's close button: started at opacity 0 by its user.
    SorvantaCloseButton {
        id: faded
        x: 100
        y: 10
        opacity: 0
    }

    SignalSpy {
        id: clicks
        target: close
        signalName: "clicked"
    }
    SignalSpy {
        id: fadedClicks
        target: faded
        signalName: "clicked"
    }

    TestCase {
        name: "SorvantaCloseButton"
        when: windowShown

        function caption() { return close.children[1] }

        // Bright pixels in the band under the icon, where the caption is written.
        function captionPixels() {
            var image = grabImage(close)
            var count = 0
            for (var x = 0; x < 50; ++x)
                for (var y = 43; y < 50; ++y)
                    if (image.red(x, y) > 150)
                        ++count
            return count
        }

        function init() {
            clicks.clear()
            fadedClicks.clear()
            // Two moves: a move to where the last move went is dropped, and presses do not count.
            mouseMove(host, host.width - 2, host.height - 1)
            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(caption(), "visible", false)
        }

        function test_icon_is_centred_at_its_size() {
            var icon = close.children[0]
            compare(icon.status, Image.Ready)
            compare(icon.width, 26)
            compare(icon.x, 12)
            compare(icon.y, 12)
            var image = grabImage(close)
            // The ring's left edge at the icon's middle row is light over the dark background.
            verify(image.red(13, 25) > 120, "the ring is drawn")
            compare(captionPixels(), 0)
        }

        function test_caption_shows_on_hover_also_while_held() {
            mouseMove(close, 25, 25)
            tryCompare(caption(), "visible", true)
            compare(caption().text, "Close")
            compare(caption().font.capitalization, Font.AllUppercase)
            compare(caption().y, 38 + 5)
            verify(captionPixels() > 5, "the caption is drawn under the icon")
            Screenshots.save(close, "close-button-hovered")
            mousePress(close, 25, 25)
            verify(caption().visible, "held and still over the button")
            mouseMove(close, 60, 25)
            tryCompare(caption(), "visible", false)
            mouseMove(close, 25, 25)
            tryCompare(caption(), "visible", true)
            mouseRelease(close, 25, 25)
            compare(clicks.count, 1)
            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(caption(), "visible", false)
        }

        function test_pressed_look_and_icon_swap() {
            mouseMove(close, 25, 25)
            mousePress(close, 25, 25)
            compare(close.opacity, Style.color.pressed)
            compare(String(close.children[0].source), "qrc:/images/icon-dialog-close.png")
            mouseRelease(close, 25, 25)
            compare(close.opacity, 1)
            close.iconOnClose = "images/checkbox.png"
            mousePress(close, 25, 25)
            compare(String(close.children[0].source), "qrc:/images/checkbox.png")
            mouseRelease(close, 25, 25)
            compare(String(close.children[0].source), "qrc:/images/icon-dialog-close.png")
            close.iconOnClose = "images/icon-dialog-close.png"
            close.buttonOpacity = 0.5
            compare(close.opacity, 0.5)
            close.buttonOpacity = 1
        }

        function test_user_opacity_zero_is_restored_after_a_press_and_clicks_still_count() {
            mouseMove(faded, 25, 25)
            mousePress(faded, 25, 25)
            compare(faded.opacity, Style.color.pressed)
            mouseRelease(faded, 25, 25)
            compare(faded.opacity, 0, "the user's own opacity comes back")
            compare(fadedClicks.count, 1, "an invisible-looking close button still closes")
        }
    }
}
