import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's sliding status: a new status slides into the 10-pixel band from above, and one
// given during a slide replaces the incoming text without starting the slide again.
Rectangle {
    id: host
    width: 220
    height: 40
    color: Style.color.background

    Component {
        id: labelComponent
        RyStatusLabel {
            x: 10
            y: 10
            width: 200
        }
    }

    TestCase {
        name: "RyStatusLabel"
        when: windowShown

        property var label: null
        // Every vertical position the text column takes.
        property var positions: []
        function recordPosition() { positions.push(column().y) }

        function column() { return label.children[0].children[0] }
        function incoming() { return column().children[0] }
        function atRest() { return column().children[1] }
        function settled(text) {
            tryCompare(atRest(), "text", text)
            compare(column().y, -10)
        }
        // Bright pixels in the band, where the status is written.
        function writtenPixels() {
            var image = grabImage(label)
            var count = 0
            for (var y = 0; y < 10; ++y)
                for (var x = 0; x < label.width; ++x)
                    if (image.red(x, y) > 120 || image.green(x, y) > 120)
                        ++count
            return count
        }

        function init() {
            label = createTemporaryObject(labelComponent, host)
            positions = []
            column().yChanged.connect(recordPosition)
        }

        function test_the_first_status_slides_in_from_ten_pixels_above() {
            compare(column().y, -16)
            compare(incoming().text, "")
            compare(atRest().text, "")
            compare(writtenPixels(), 0)
            label.setStatus(1, "ready")
            compare(incoming().text, "ready")
            verify(Qt.colorEqual(incoming().color, Style.color.activeBright))
            compare(atRest().text, "", "the status at rest changes when the slide ends")
            settled("ready")
            verify(Qt.colorEqual(atRest().color, Style.color.activeBright))
            compare(positions[0], -10, "the slide starts at -10, not at the initial -16")
            compare(positions[positions.length - 2], 0)
            compare(positions[positions.length - 1], -10, "back at rest at once")
            for (var i = 1; i < positions.length - 1; ++i)
                verify(positions[i] >= positions[i - 1], "downwards only: " + positions)
            verify(writtenPixels() > 10, "the status shows in the band")
            compare(atRest().mapToItem(label, 0, 0).y, 0)
            Screenshots.save(label, "status-label")
        }

        // The second status is given from the column's own move, at the slide's first step. A
        // window that got no frame during the slide (a busy display) saw it in one step; the
        // scenario is then played again on a new label.
        function test_a_status_given_during_the_slide_rides_it_to_its_end() {
            var given = null
            for (var attempt = 0; attempt < 5 && given === null; ++attempt) {
                if (attempt > 0) {
                    label.destroy()
                    label = createTemporaryObject(labelComponent, host)
                    positions = []
                    column().yChanged.connect(recordPosition)
                }
                var giveSecond = function() {
                    if (given !== null || column().y <= -10 || column().y >= 0)
                        return
                    given = { at: column().y, recorded: positions.length }
                    label.setStatus(2, "low")
                    given.incoming = incoming().text
                    given.colour = incoming().color
                    given.after = column().y
                }
                column().yChanged.connect(giveSecond)
                label.setStatus(0, "charging")
                tryVerify(function() { return given !== null || (positions.length > 1 && column().y === -10) }, 3000)
                column().yChanged.disconnect(giveSecond)
            }
            verify(given !== null, "given mid-slide; positions " + positions)
            settled("low")
            compare(given.incoming, "low", "the incoming text is replaced at once")
            verify(Qt.colorEqual(given.colour, Style.color.attentionBright))
            compare(given.after, given.at, "not restarted")
            verify(Qt.colorEqual(atRest().color, Style.color.attentionBright))
            // One slide: the column only went down until its single return to rest.
            var drops = 0
            for (var i = 1; i < positions.length; ++i)
                if (positions[i] < positions[i - 1])
                    ++drops
            compare(drops, 1, "positions " + positions)
            verify(positions.length > given.recorded + 1)
        }

        function test_a_new_status_after_a_slide_slides_again() {
            label.setStatus(3, "remote")
            settled("remote")
            positions = []
            label.setStatus(0, "")
            compare(atRest().text, "remote", "the old status stays until the slide ends")
            settled("")
            verify(Qt.colorEqual(atRest().color, Style.color.foregroundMedium))
            verify(positions.length > 2, "it slid")
            compare(writtenPixels(), 0)
        }
    }
}
