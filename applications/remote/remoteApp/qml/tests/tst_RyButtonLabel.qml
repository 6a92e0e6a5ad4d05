import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's sliding caption: which row rests, which slides in, and when.
Rectangle {
    id: host
    width: 220
    height: 37
    color: Style.color.immersive

    Component {
        id: labelComponent
        RyButtonLabel {
            // Every place the caption column passed through.
            property var places: []
        }
    }

    // Its parent gives it its width.
    Item {
        id: strip
        x: 10
        y: 10
        width: 200
        height: 17
    }

    TestCase {
        name: "RyButtonLabel"
        when: windowShown

        property var caption: null

        function column() { return caption.children[0].children[0] }
        function upperRow() { return column().children[0] }
        function restingRow() { return column().children[1] }
        function anyRunning() {
            for (var i = 0; i < caption.resources.length; ++i) {
                if (caption.resources[i].running)
                    return true
            }
            return false
        }

        function init() {
            caption = createTemporaryObject(labelComponent, strip)
            column().yChanged.connect(function() { caption.places.push(column().y) })
        }

        function test_at_rest_the_lower_row_fills_the_frame() {
            compare(caption.width, 200)
            compare(caption.height, 17)
            compare(column().y, -19)
            compare(upperRow().text, "Old Label")
            compare(restingRow().text, "")
            verify(caption.children[0].clip)
            compare(restingRow().font.capitalization, Font.AllUppercase)
        }

        function test_update_at_rest_slides_the_text_in_and_keeps_it() {
            var start = Date.now()
            caption.updateLabel("Record")
            compare(upperRow().text, "Record")
            compare(restingRow().text, "", "at rest the resting row is not told to stop")
            tryCompare(restingRow(), "text", "Record", 2000)
            var took = Date.now() - start
            verify(took >= 490, "the slide took " + took + " ms")
            compare(column().y, -19)
            var places = caption.places
            verify(places.length > 2)
            verify(Math.max.apply(null, places) > -3, "the upper row came into the frame: " + places)
            compare(places[places.length - 1], -19)
            Screenshots.save(host, "updated")
        }

        function test_switch_then_update_says_stop_and_then_rests_on_the_new_text() {
            caption.switchLabel("Live")
            compare(upperRow().text, "Live")
            tryCompare(column(), "y", 0, 2000)
            // The slide has ended once its last step is drawn.
            tryVerify(function() { return !anyRunning() }, 1000)
            Screenshots.save(host, "switched")
            compare(restingRow().text, "")

            caption.places = []
            var start = Date.now()
            caption.updateLabel("Paused")
            compare(restingRow().text, "Stop")
            compare(upperRow().text, "Paused")
            verify(anyRunning())
            tryCompare(restingRow(), "text", "Paused", 2000)
            var took = Date.now() - start
            verify(took >= 490, "the slide took " + took + " ms")
            compare(caption.places[0], -19, "the column jumped to rest first")
            compare(column().y, -19)
        }

        function test_revert_with_the_text_already_in_view_does_nothing() {
            caption.switchLabel("Live")
            tryCompare(column(), "y", 0, 2000)
            tryVerify(function() { return !anyRunning() }, 1000)
            caption.revertLabel("Live")
            verify(!anyRunning())
            compare(column().y, 0)
            compare(restingRow().text, "")
        }

        function test_revert_slides_the_resting_row_back_with_the_new_text() {
            caption.switchLabel("Live")
            tryCompare(column(), "y", 0, 2000)
            caption.revertLabel("Idle")
            compare(restingRow().text, "Idle")
            verify(anyRunning())
            tryCompare(column(), "y", -19, 2000)
            compare(upperRow().text, "Live")
            Screenshots.save(host, "reverted")
        }
    }
}
