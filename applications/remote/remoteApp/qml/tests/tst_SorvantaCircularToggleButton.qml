import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The round toggle on its own, as no document of the program holds it: the flip on every release,
// clicks only for a release inside, a value set from outside, and its two colours as drawn.
Rectangle {
    id: host
    width: 120
    height: 52
    color: "black"

    SorvantaCircularToggleButton {
        id: button
        x: 10
        y: 10
        text: "A"
    }

    SignalSpy {
        id: clicks
        target: button
        signalName: "clicked"
    }

    TestCase {
        name: "SorvantaCircularToggleButton"
        when: windowShown

        property var seenOnClick: []

        function init() {
            button.toggled = false
            clicks.clear()
            seenOnClick = []
        }

        function recordToggled() {
            seenOnClick.push(button.toggled)
        }

        // The colour drawn at the circle's middle left of the text, over the black host, in eight
        // bits a channel.
        function drawn() {
            var image = grabImage(host)
            return image.pixel(button.x + 6, button.y + 16)
        }

        function test_two_clicks_restore_the_value_and_report_twice() {
            button.clicked.connect(recordToggled)
            mouseMove(button, 16, 16)
            mouseClick(button, 16, 16)
            mouseClick(button, 16, 16)
            button.clicked.disconnect(recordToggled)
            compare(clicks.count, 2)
            compare(button.toggled, false)
            // The release flips before the click is reported.
            compare(seenOnClick, [true, false])
        }

        function test_release_outside_flips_without_a_click() {
            mouseMove(button, 16, 16)
            mousePress(button, 16, 16)
            mouseMove(button, 60, 16, -1, Qt.LeftButton)
            mouseRelease(button, 60, 16)
            compare(button.toggled, true)
            compare(clicks.count, 0)
        }

        function test_outside_value_is_flipped_by_the_next_release() {
            button.toggled = true
            mouseMove(button, 16, 16)
            mouseClick(button, 16, 16)
            compare(button.toggled, false)
            compare(clicks.count, 1)
        }

        function test_colours_follow_the_value_at_once() {
            // White at 0.1 over black: 25.5 a channel, rounded either way.
            var off = drawn()
            verify(Math.abs(off.r * 255 - 25.5) <= 1 && off.r === off.g && off.g === off.b, "drawn " + off)
            Screenshots.save(button, "round-toggle-off")
            button.toggled = true
            compare(String(drawn()), String(Style.color.activeMedium))
            Screenshots.save(button, "round-toggle-on")
        }
    }
}
