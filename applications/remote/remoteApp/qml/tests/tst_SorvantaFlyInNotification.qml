import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The fly-in message bubble: its change animation, the hide timer, the size it takes from its
// text and the glow, which is left out on core-profile contexts (this file also runs on one).
Rectangle {
    id: host
    width: 420
    height: 200
    // Mid grey, so that the bubble's dark glow shows around it.
    color: "#808080"

    SorvantaFlyInNotification {
        id: bubble
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
    }

    // What the bubble looked like when its text changed: the swap happens while it is shrunk out.
    property var textChanges: []
    Connections {
        target: bubble
        function onTextChanged() {
            host.textChanges.push({ text: bubble.text, opacity: bubble.opacity, scale: bubble.scale, at: Date.now() })
        }
    }

    // A bounded wait for time to pass where nothing is meant to happen.
    Timer {
        id: quietTime
        interval: 500
    }
    SignalSpy {
        id: quietTimeOver
        target: quietTime
        signalName: "triggered"
    }

    TestCase {
        name: "SorvantaFlyInNotification"
        when: windowShown

        function messageText() { return bubble.children[bubble.children.length - 1] }

        function init() {
            bubble.showMessage("")
            tryCompare(bubble, "text", "")
            tryCompare(bubble, "opacity", 1)
            tryCompare(bubble, "scale", 1)
            host.textChanges = []
        }

        function show(message, duration) {
            if (duration === undefined)
                bubble.showMessage(message)
            else
                bubble.showMessage(message, duration)
            tryCompare(bubble, "text", message)
            tryCompare(bubble, "opacity", 1)
        }

        function test_message_with_duration_shows_grows_clears_and_hides() {
            var start = Date.now()
            bubble.showMessage("Camera connected", 3000)
            compare(bubble.text, "", "the old, empty text shrinks out first")
            verify(!bubble.visible)
            tryCompare(bubble, "visible", true)
            // Shown once the first half (the empty text fading out) is over, then grown in: the
            // animations run on the scene graph's clock, so they are read by their values.
            var shown = host.textChanges[0]
            compare(shown.text, "Camera connected")
            fuzzyCompare(shown.opacity, 0, 0.01)
            fuzzyCompare(shown.scale, 0.9, 0.01)
            // Read at the scale's own changes: within one animation tick the opacity may be set
            // before the scale, so an opacity handler can still see the scale of the tick before.
            var growing = []
            var recordGrowth = function() {
                if (bubble.scale > 0.9 && bubble.scale < 1)
                    growing.push(bubble.scale)
            }
            bubble.scaleChanged.connect(recordGrowth)
            tryCompare(bubble, "opacity", 1)
            bubble.scaleChanged.disconnect(recordGrowth)
            compare(bubble.scale, 1)
            verify(growing.length > 0, "seen growing")
            for (var i = 1; i < growing.length; ++i)
                verify(growing[i] > growing[i - 1], "growing from 0.9 to 1: " + growing)

            var fadingFrom = 0
            var fading = function() {
                if (fadingFrom === 0 && bubble.opacity < 1)
                    fadingFrom = Date.now()
            }
            bubble.opacityChanged.connect(fading)
            tryCompare(bubble, "text", "", 5000)
            bubble.opacityChanged.disconnect(fading)
            verify(fadingFrom - start >= 2950, "the hide begins at 3000 ms: " + (fadingFrom - start))
            verify(fadingFrom - start < 3500, "the hide begins at 3000 ms: " + (fadingFrom - start))
            var cleared = host.textChanges[1]
            fuzzyCompare(cleared.opacity, 0, 0.01, "shrunk out before it is cleared")
            verify(!bubble.visible)
        }

        function test_message_without_duration_cancels_an_earlier_hide() {
            show("Recording", 300)
            show("Recording stopped")
            quietTimeOver.clear()
            quietTime.start()
            quietTimeOver.wait(2000)
            compare(bubble.text, "Recording stopped")
            verify(bubble.visible)
        }

        function test_new_message_shrinks_out_then_grows_in() {
            show("First")
            host.textChanges = []
            var textWhileFading = ""
            var record = function() {
                if (bubble.opacity < 0.9 && textWhileFading === "")
                    textWhileFading = bubble.text
            }
            bubble.opacityChanged.connect(record)
            bubble.showMessage("Second")
            compare(bubble.text, "First")
            tryCompare(bubble, "text", "Second")
            bubble.opacityChanged.disconnect(record)
            compare(textWhileFading, "First", "the old message shrinks out")
            fuzzyCompare(host.textChanges[0].opacity, 0, 0.01)
            fuzzyCompare(host.textChanges[0].scale, 0.9, 0.01)
            tryCompare(bubble, "opacity", 1)
            compare(bubble.scale, 1)
        }

        function test_empty_text_hides_after_the_fade() {
            show("Battery low")
            // Stamped as it happens: a loaded machine may draw the 200 ms fade in one or two frames,
            // but never hides the bubble before the fade's time has passed.
            var hiddenAt = 0
            var record = function() {
                if (!bubble.visible && hiddenAt === 0)
                    hiddenAt = Date.now()
            }
            bubble.visibleChanged.connect(record)
            var emptiedAt = Date.now()
            bubble.showMessage("")
            verify(bubble.visible, "still shown while it fades")
            tryCompare(bubble, "visible", false)
            bubble.visibleChanged.disconnect(record)
            verify(hiddenAt - emptiedAt >= 150, "hidden after the fade, not " + (hiddenAt - emptiedAt) + " ms after")
        }

        function test_size_follows_the_text() {
            show("Camera connected")
            var text = messageText()
            compare(text.lineCount, 1)
            compare(bubble.width, text.width + 60)
            compare(bubble.height, text.height + 50)
            compare(text.height, 20)
            compare(bubble.y, 10, "the anchor margins are the glow's radius")
            Screenshots.save(host, "fly-in-one-line")
        }

        function test_five_lines_show_four() {
            show("One<br>Two<br>Three<br>Four<br>Five")
            var text = messageText()
            compare(text.lineCount, 4)
            verify(text.truncated)
            compare(text.height, 4 * 20)
            compare(bubble.height, 4 * 20 + 50)
            Screenshots.save(host, "fly-in-four-lines")
        }

        function test_glow_only_off_the_core_profile() {
            show("Glow")
            var core = bubble.OpenGLInfo.profile === OpenGLInfo.CoreProfile
            compare(core, coreProfileRequested, "the runner's profile reached the window")
            compare(bubble.layer.enabled, !core)
            // Four pixels above the bubble's top edge, in the middle: in the glow's margin.
            var image = grabImage(host)
            var x = bubble.x + bubble.width / 2
            var margin = image.pixel(x, bubble.y - 4)
            var far = image.pixel(x, host.height - 2)
            compare(String(far), "#808080")
            if (core)
                compare(String(margin), "#808080", "no glow on a core-profile context")
            else
                verify(image.red(x, bubble.y - 4) < 0x78, "the glow darkens the margin: " + margin)
            // The bubble itself is drawn in either case.
            compare(String(image.pixel(x - bubble.width / 2 + 8, bubble.y + 8)), String(Style.color.backgroundDialog))
            Screenshots.save(host, core ? "fly-in-core-profile" : "fly-in-glow")
        }
    }
}
