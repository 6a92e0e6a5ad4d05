import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's system message line: invisible for 200 ms after it is made, then faded in; its
// sign, title and subtitle in their places.
Rectangle {
    id: host
    width: 420
    height: 70
    color: Style.color.background

    property bool timing: false
    property var message: null
    property real opacityAfter200ms: -1
    NumberAnimation {
        id: twoHundredMs
        target: clockProbe
        property: "x"
        from: 0
        to: 1
        duration: 200
        onStopped: host.opacityAfter200ms = host.message.opacity
    }
    Item {
        id: clockProbe
    }

    Component {
        id: messageComponent
        RySystemMessage {
            x: 10
            y: 10
            width: 400
            // The reference starts in the same step as the message's own animation.
            onStateChanged: {
                if (state === "shown" && host.timing) {
                    host.message = this
                    twoHundredMs.start()
                }
            }
        }
    }

    TestCase {
        name: "RySystemMessage"
        when: windowShown

        // Timed against a 200-ms animation started with it, on the same animation clock: the
        // window's first frames may come late, the clock's steps are shared.
        function test_stays_invisible_for_200_ms_then_fades_in() {
            host.opacityAfter200ms = -1
            host.timing = true
            var message = createTemporaryObject(messageComponent, host,
                                                { title: "Camera too warm", subtitle: "Let it cool down" })
            host.timing = false
            compare(host.message, message)
            compare(message.state, "shown")
            compare(message.opacity, 0)
            compare(message.height, 50)
            tryVerify(function() { return host.opacityAfter200ms >= 0 }, 2000)
            verify(host.opacityAfter200ms < 0.05, "opacity after 200 ms: " + host.opacityAfter200ms)
            tryCompare(message, "opacity", 1)
            Screenshots.save(message, "system-message")
        }

        function test_sign_title_and_subtitle_in_their_places() {
            var message = createTemporaryObject(messageComponent, host)
            var icon = message.children[0]
            var title = message.children[1]
            var subtitle = message.children[2]
            compare(icon.status, Image.Ready)
            compare(icon.width, 16)
            compare(icon.x, 12)
            compare(icon.y, 3)
            compare(title.text, "Title")
            compare(title.x, 12 + 16 + 12)
            compare(title.y, 0)
            compare(title.font.pixelSize, 16)
            compare(title.font.capitalization, Font.AllUppercase)
            compare(subtitle.text, "Subtitle")
            compare(subtitle.x, title.x)
            compare(subtitle.y, title.height)
            compare(subtitle.font.family, SorvantaFonts.lightText.name)
        }
    }
}
