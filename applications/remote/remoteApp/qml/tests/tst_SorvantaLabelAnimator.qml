import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The sliding captions: what reloads and what does not, the one pending request, the reversal of
// a running slide, the implicit size, the first label, and the one-line animated text.
Rectangle {
    id: host
    width: 240
    height: 120
    color: "black"

    Component {
        id: caption
        Rectangle {
            property string text: ""
            property var payload
            implicitWidth: 60 + text.length
            implicitHeight: 20
            color: text === "X" ? "red" : text === "Y" ? "lime" : "blue"
        }
    }

    SorvantaLabelAnimator {
        id: animator
        x: 10
        y: 10
        width: 100
        height: 30
    }

    SorvantaAnimatedText {
        id: animatedText
        x: 10
        y: 60
        width: 200
        height: 30
        color: "white"
        font.pixelSize: 14
    }

    Component {
        id: initialAnimator
        SorvantaLabelAnimator {
            width: 100
            height: 30
            // A first request from a binding evaluated while the document is being created.
            property int request: { showLabel(caption, { text: "X" }); return 0 }
        }
    }

    SignalSpy {
        id: loadsA
        target: animator.children[0]
        signalName: "componentLoaded"
    }
    SignalSpy {
        id: loadsB
        target: animator.children[1]
        signalName: "componentLoaded"
    }

    TestCase {
        name: "SorvantaLabelAnimator"
        when: windowShown

        function loads() { return loadsA.count + loadsB.count }
        function shownText() { return animator._activeLabel ? animator._activeLabel.text : undefined }
        function loaderOf(item) { return animator.children[0].item === item ? animator.children[0] : animator.children[1] }

        function settle() {
            // A pending request starts at the pass after a slide ends.
            tryVerify(function() { return !animator.__transitionRunning && animator.__pendingComponent === undefined })
        }

        function init() {
            settle()
            animator.showLabel(caption, { text: "start" })
            settle()
            loadsA.clear()
            loadsB.clear()
        }

        function test_equal_values_do_nothing_and_one_changed_value_slides() {
            var payload = { a: 1 }
            animator.showLabel(caption, { text: "X", payload: payload })
            settle()
            compare(loads(), 1)
            animator.showLabel(caption, { text: "X", payload: payload })
            animator.showLabel(caption, { text: "X" })
            animator.showLabel(caption)
            verify(!animator.__transitionRunning)
            compare(loads(), 1)
            // A value that is an equal but other object is another label.
            animator.showLabel(caption, { text: "X", payload: { a: 1 } })
            verify(animator.__transitionRunning)
            verify(animator.clip)
            compare(loads(), 2)
            settle()
            verify(!animator.clip)
            compare(shownText(), "X")
        }

        function test_slide_down_moves_both_labels_and_hides_the_old_one_at_the_end() {
            animator.showLabel(caption, { text: "X" })
            var incoming = animator._activeLabel
            var loader = loaderOf(incoming)
            verify(animator.__transitionRunning)
            // The new label starts above and enters downwards; the old one is still visible.
            compare(loader.y, -30)
            tryVerify(function() { return loader.y > -30 && loader.y < 0 })
            var other = loader === animator.children[0] ? animator.children[1] : animator.children[0]
            verify(other.visible)
            verify(other.y > 0)
            settle()
            compare(loader.y, 0)
            compare(other.y, 30)
            verify(!other.visible)
            var image = grabImage(host)
            compare(image.pixel(50, 25), Qt.rgba(1, 0, 0, 1))
            Screenshots.save(animator, "label-shown")
        }

        function test_two_requests_during_a_slide_show_only_the_second() {
            var shown = []
            var handler = function() { shown.push(animator._activeLabel.text) }
            animator.children[0].componentLoaded.connect(handler)
            animator.children[1].componentLoaded.connect(handler)
            animator.showLabel(caption, { text: "X" })
            animator.showLabel(caption, { text: "Y" })
            animator.showLabel(caption, { text: "Z" })
            settle()
            animator.children[0].componentLoaded.disconnect(handler)
            animator.children[1].componentLoaded.disconnect(handler)
            compare(shown, ["X", "Z"])
            compare(shownText(), "Z")
        }

        function test_a_request_as_a_slide_ends_takes_the_waiting_ones_place() {
            var shown = []
            var record = function() { shown.push(animator._activeLabel.text) }
            // Asked in the very pass the slide ends, before the waiting request would start.
            var askAtTheEnd = function() {
                if (!animator.__transitionRunning && shown.length === 1)
                    animator.showLabel(caption, { text: "Z" })
            }
            animator.children[0].componentLoaded.connect(record)
            animator.children[1].componentLoaded.connect(record)
            animator.__transitionRunningChanged.connect(askAtTheEnd)
            animator.showLabel(caption, { text: "X" })
            animator.showLabel(caption, { text: "Y" })
            compare(animator.__pendingComponent, caption)
            settle()
            animator.__transitionRunningChanged.disconnect(askAtTheEnd)
            animator.children[0].componentLoaded.disconnect(record)
            animator.children[1].componentLoaded.disconnect(record)
            compare(shown, ["X", "Z"], "the older request never shows after the newer one")
            compare(shownText(), "Z")
        }

        function test_a_waiting_request_starts_only_once_the_slide_has_ended() {
            animator.showLabel(caption, { text: "X" })
            animator.showLabel(caption, { text: "Y" })
            var slide = animator._activeLabel
            var sliding = loaderOf(slide)
            // Looked at with every step of the slide (the last one too, however few a busy machine
            // makes): the request waits and the sliding label stays the one shown.
            var steps = 0
            var wrong = []
            var look = function() {
                // Above the rest position the label is still coming in; below it, it leaves for Y.
                if (!animator.__transitionRunning || sliding.y > 0)
                    return
                ++steps
                if (animator.__pendingComponent !== caption || animator._activeLabel !== slide)
                    wrong.push(sliding.y)
            }
            sliding.yChanged.connect(look)
            settle()
            sliding.yChanged.disconnect(look)
            verify(steps > 0)
            compare(wrong, [], "started during the slide")
            compare(shownText(), "Y")
        }

        function test_the_leaving_label_asked_back_the_opposite_way_reverses_without_reloading() {
            animator.showLabel(caption, { text: "X" }, animator.directions.down)
            settle()
            loadsA.clear()
            loadsB.clear()
            var x = animator._activeLabel
            var xLoader = loaderOf(x)
            animator.showLabel(caption, { text: "Y" }, animator.directions.up)
            verify(animator.__transitionRunning)
            var yLoader = loaderOf(animator._activeLabel)
            tryVerify(function() { return xLoader.y < -5 })
            animator.showLabel(caption, { text: "X" }, animator.directions.down)
            settle()
            compare(loads(), 1)
            verify(xLoader.item === x)
            compare(animator._activeLabel, x)
            compare(xLoader.y, 0)
            compare(yLoader.y, 30) // back down to where it came from
            verify(!yLoader.visible)
        }

        function test_the_leaving_label_asked_back_another_way_waits() {
            var ways = [animator.directions.up, animator.directions.left]
            for (var i = 0; i < ways.length; ++i) {
                animator.showLabel(caption, { text: "X" })
                settle()
                loadsA.clear()
                loadsB.clear()
                animator.showLabel(caption, { text: "Y" }, animator.directions.up)
                animator.showLabel(caption, { text: "X" }, ways[i])
                compare(animator.__pendingComponent, caption, "way " + ways[i])
                settle()
                compare(loads(), 2, "way " + ways[i])
                compare(shownText(), "X")
                compare(loaderOf(animator._activeLabel).direction, ways[i])
            }
        }

        function test_a_label_given_by_address_matches_itself() {
            animator.showLabel("qrc:/SorvantaText.qml", { text: "by address" })
            settle()
            compare(loads(), 1)
            compare(shownText(), "by address")
            animator.showLabel("qrc:/SorvantaText.qml", { text: "by address" })
            verify(!animator.__transitionRunning)
            compare(loads(), 1)
            animator.showLabel(caption, { text: "by address" })
            verify(animator.__transitionRunning)
            settle()
            compare(loads(), 2)
        }

        function test_a_request_for_the_incoming_label_is_ignored() {
            animator.showLabel(caption, { text: "Y" })
            animator.showLabel(caption, { text: "Y" })
            compare(animator.__pendingComponent, undefined)
            settle()
            compare(loads(), 1)
        }

        function test_asking_back_the_incoming_label_drops_the_waiting_one() {
            animator.showLabel(caption, { text: "Y" })
            animator.showLabel(caption, { text: "Z" })
            animator.showLabel(caption, { text: "Y" })
            compare(animator.__pendingComponent, undefined)
            settle()
            compare(shownText(), "Y")
            compare(loads(), 1)
        }

        function test_undefined_and_unknown_directions_slide_down() {
            var values = [undefined, 7, -1]
            for (var i = 0; i < values.length; ++i) {
                animator.showLabel(caption, { text: "dir" + i }, values[i])
                var loader = loaderOf(animator._activeLabel)
                compare(loader.direction, animator.directions.down)
                verify(loader.y < 0, "enters from above")
                verify(loader.x === 0)
                settle()
                compare(loader.y, 0)
            }
        }

        function test_implicit_size_is_zero_until_a_label_then_the_label_on_show() {
            var fresh = createTemporaryObject(Qt.createComponent("qrc:/SorvantaLabelAnimator.qml"), host)
            compare(fresh.implicitWidth, 0)
            compare(fresh.implicitHeight, 0)
            fresh.showLabel(caption, { text: "abcd" })
            compare(fresh.implicitWidth, 64)
            compare(fresh.implicitHeight, 20)
            compare(fresh.width, 64)
            // The first label is still sliding in, so the second waits for the pass after that slide.
            fresh.showLabel(caption, { text: "abcdefgh" })
            tryCompare(fresh, "implicitWidth", 68)
            tryCompare(fresh, "__transitionRunning", false)
            compare(fresh.implicitWidth, 68)
        }

        function test_first_label_shows_at_once_unless_asked_to_slide() {
            var still = createTemporaryObject(initialAnimator, host)
            verify(!still.__transitionRunning)
            compare(still.__state, "showA")
            compare(still.children[0].y, 0)
            compare(still._activeLabel.text, "X")

            var sliding = createTemporaryObject(initialAnimator, host, { animateInitialState: true })
            compare(sliding.__state, "showA")
            verify(sliding.__transitionRunning)
            verify(sliding.children[0].y < 0)
            tryCompare(sliding, "__transitionRunning", false)
            compare(sliding.children[0].y, 0)
            compare(sliding._activeLabel.text, "X")
        }

        function test_animated_text_slides_only_on_a_new_text() {
            var spyA = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: \"componentLoaded\" }", host)
            var spyB = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: \"componentLoaded\" }", host)
            spyA.target = animatedText.children[0]
            spyB.target = animatedText.children[1]
            animatedText.text = "FIRST"
            tryCompare(animatedText, "__transitionRunning", false)
            compare(spyA.count + spyB.count, 1)
            compare(animatedText._activeLabel.text, "FIRST")
            compare(animatedText._activeLabel.font.pixelSize, 14)
            animatedText.color = "red"
            animatedText.font.pixelSize = 20
            animatedText.text = "FIRST"
            compare(spyA.count + spyB.count, 1)
            compare(animatedText._activeLabel.children[0].color, Qt.rgba(1, 1, 1, 1))
            animatedText.text = "SECOND"
            verify(animatedText.__transitionRunning)
            verify(animatedText._activeLabel.y === 0 && loaderY(animatedText) < 0)
            tryCompare(animatedText, "__transitionRunning", false)
            compare(spyA.count + spyB.count, 2)
            compare(animatedText._activeLabel.children[0].color, Qt.rgba(1, 0, 0, 1))
            compare(animatedText._activeLabel.font.pixelSize, 20)
            Screenshots.save(animatedText, "animated-text")
        }

        function loaderY(a) {
            return a.children[0].item === a._activeLabel ? a.children[0].y : a.children[1].y
        }
    }
}
