import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The kit's plain text and the working ellipsis.
Rectangle {
    id: host
    width: 320
    height: 120
    color: "black"

    SorvantaText {
        id: plain
        x: 10
        y: 10
        text: "<b>Markup</b> & text"
    }
    // What the defaults must amount to, written out; at a whole-pixel offset like the text above.
    Text {
        id: reference
        x: 10
        y: 30
        font.family: "DejaVu Sans"
        font.pixelSize: 12
        color: Qt.rgba(1, 1, 1, 0.75)
        textFormat: Text.PlainText
        text: plain.text
    }
    Text {
        id: styled
        x: 10
        y: 50
        font: plain.font
        color: "grey"
        textFormat: Text.StyledText
        text: plain.text
    }

    Column {
        x: 10
        y: 70
        spacing: 4

        SorvantaAnimatedEllipsis {
            id: ellipsis
            property var steps: []
            property var times: []
            onTextChanged: {
                steps.push(text)
                times.push(Date.now())
            }
        }
        SorvantaAnimatedEllipsis {
            id: stillEllipsis
            animate: false
        }
        SorvantaAnimatedEllipsis {
            id: userEllipsis
            animate: false
            property var steps: []
            onTextChanged: steps.push(text)
        }
    }

    TestCase {
        name: "SorvantaText"
        when: windowShown

        function test_defaults_and_plain_text() {
            compare(plain.font.family, SorvantaFonts.regularText.name)
            compare(plain.font.pixelSize, 12)
            compare(plain.textFormat, Text.PlainText)
            fuzzyCompare(plain.color.r, 1, 0.002)
            fuzzyCompare(plain.color.g, 1, 0.002)
            fuzzyCompare(plain.color.b, 1, 0.002)
            fuzzyCompare(plain.color.a, 0.75, 0.002)

            Screenshots.save(host, "text-defaults")
            // Drawn exactly as a text with the regular face at 12 pixels in white at 0.75.
            var ours = grabImage(plain)
            var theirs = grabImage(reference)
            compare(ours.width, theirs.width)
            compare(ours.height, theirs.height)
            var brightest = 0
            var worst = 0
            for (var x = 0; x < ours.width; ++x) {
                for (var y = 0; y < ours.height; ++y) {
                    worst = Math.max(worst, Math.abs(ours.red(x, y) - theirs.red(x, y)),
                                     Math.abs(ours.green(x, y) - theirs.green(x, y)),
                                     Math.abs(ours.blue(x, y) - theirs.blue(x, y)))
                    brightest = Math.max(brightest, ours.red(x, y), ours.green(x, y), ours.blue(x, y))
                }
            }
            verify(worst <= 2, "the pixels of the written-out text, up to " + worst)
            verify(brightest > 150 && brightest <= 192, "white at 0.75 over black: " + brightest)

            // The tags are shown, not applied.
            verify(plain.contentWidth > styled.contentWidth + 20, plain.contentWidth + " against " + styled.contentWidth)
        }

        function test_ellipsis_runs_through_its_dots_every_400_ms() {
            // Restarted, so that the first pause begins now.
            ellipsis.animate = false
            ellipsis.text = ""
            ellipsis.steps = []
            ellipsis.times = []
            ellipsis.animate = true
            var start = Date.now()
            tryVerify(function() { return ellipsis.steps.length >= 5 }, 4000)
            compare(ellipsis.steps.slice(0, 5), [".", "..", "...", "", "."])
            verify(ellipsis.times[0] - start >= 380, "first dot after " + (ellipsis.times[0] - start) + " ms")
            // Counted from the start: a repeating timer keeps its schedule, so a tick that a busy
            // machine delays makes the next step look short without the rhythm changing.
            for (var i = 1; i < 5; ++i) {
                var since = ellipsis.times[i] - start
                verify(since >= 380 * (i + 1), "step " + i + " after " + since + " ms")
            }
        }

        function test_user_text_of_four_characters_is_cleared() {
            userEllipsis.steps = []
            userEllipsis.text = "Wait"
            userEllipsis.animate = true
            var start = Date.now()
            tryCompare(userEllipsis, "text", "", 1500)
            verify(Date.now() - start >= 380, "shown for " + (Date.now() - start) + " ms")
            tryVerify(function() { return userEllipsis.steps.length >= 3 }, 1500)
            compare(userEllipsis.steps.slice(0, 3), ["Wait", "", "."])
            userEllipsis.animate = false
        }

        function test_short_user_text_is_extended_to_three_then_cleared() {
            userEllipsis.steps = []
            userEllipsis.text = "x"
            userEllipsis.animate = true
            tryVerify(function() { return userEllipsis.steps.length >= 4 }, 3000)
            compare(userEllipsis.steps.slice(0, 4), ["x", "x.", "x..", ""])
            userEllipsis.animate = false
        }

        function test_stopped_ellipsis_keeps_its_text() {
            // Two steps of a running ellipsis: time enough for the stopped one to have moved.
            var seen = ellipsis.steps.length
            tryVerify(function() { return ellipsis.steps.length >= seen + 2 }, 2000)
            compare(stillEllipsis.text, "")

            userEllipsis.text = ".."
            userEllipsis.animate = false
            seen = ellipsis.steps.length
            tryVerify(function() { return ellipsis.steps.length >= seen + 2 }, 2000)
            compare(userEllipsis.text, "..")
        }
    }
}
