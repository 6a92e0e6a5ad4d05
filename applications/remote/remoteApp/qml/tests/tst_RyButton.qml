import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's push button: its look, its LED in both looks and the blink patterns that light it.
Rectangle {
    id: host
    width: 440
    height: 100
    color: Style.color.immersive

    RyButton {
        id: plain
        x: 10
        y: 10
    }

    RyButton {
        id: blinker
        x: 10
        y: 54
        text: "Record"
        isToggle: true
        // Every change of the LED, with its time.
        property var phases: []
        onToggledChanged: phases.push({ lit: toggled, at: Date.now() })
    }

    RyButton {
        id: lookButton
        x: 230
        y: 10
        text: "Stream"
    }

    SignalSpy {
        id: hovers
        target: plain
        signalName: "hovered"
    }
    SignalSpy {
        id: exits
        target: plain
        signalName: "exited"
    }

    TestCase {
        name: "RyButton"
        when: windowShown

        function caption(button) { return button.children[1] }
        function led(button) { return button.children[2] }
        // The button's own RyAnimationStyle, which drives its blink animation.
        function ledStyle(button) {
            for (var i = 0; i < button.data.length; ++i) {
                if (button.data[i].blinkingStyle !== undefined)
                    return button.data[i]
            }
            return null
        }

        function init() {
            blinker.stopBlinking()
            blinker.toggled = false
            blinker.phases = []
            lookButton.isOverlay = false
            lookButton.isToggle = false
            lookButton.toggled = false
            lookButton.ledOn = "images/button-dot-active.png"
            hovers.clear()
            exits.clear()
            clearConsoleMessages()
            mouseMove(host, host.width - 1, host.height - 1)
        }

        // The colour at (x, y) of the item, read off the whole window: grabImage takes a nested
        // item's place in its parent for its place in the window.
        function near(item, x, y, rgb, what) {
            var image = grabImage(host)
            var at = item.mapToItem(host, x, y)
            var seen = [image.red(at.x, at.y), image.green(at.x, at.y), image.blue(at.x, at.y)]
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(seen[i] - rgb[i]) <= 6, what + ": " + seen + " against " + rgb)
        }

        function test_a_new_button_is_an_upper_case_caption_on_a_stretched_pill() {
            compare(plain.width, 200)
            compare(plain.height, 34)
            compare(plain.opacity, 1)
            compare(caption(plain).text, "Label")
            compare(caption(plain).font.capitalization, Font.AllUppercase)
            compare(caption(plain).font.pixelSize, 14)
            fuzzyCompare(caption(plain).x + caption(plain).width / 2, plain.width / 2, 1)
            verify(!led(plain).visible)
            // The pill's flat middle stretches across; its rounded ends keep the corners clear.
            near(plain, 100, 4, [0x41, 0x41, 0x41], "the middle")
            near(plain, 30, 17, [0x41, 0x41, 0x41], "the left end")
            near(plain, 1, 1, [0x1f, 0x21, 0x21], "the corner")
            Screenshots.save(host, "at-rest")
        }

        function test_hover_signals() {
            mouseMove(plain, 20, 17)
            compare(hovers.count, 1)
            compare(exits.count, 0)
            mouseMove(host, host.width - 1, host.height - 1)
            compare(exits.count, 1)
        }

        // The LED's picture and the colour at its centre.
        function test_led_look_data() {
            return [
                { tag: "dark", overlay: false, toggled: false, ledOn: "images/button-dot-active.png", colour: [0x1a, 0x1a, 0x1a] },
                { tag: "lit", overlay: false, toggled: true, ledOn: "images/button-dot-active.png", colour: [0x94, 0xd8, 0x2a] },
                { tag: "lit in the owner's colour", overlay: false, toggled: true, ledOn: "images/button-dot-attention.png", colour: [0xed, 0x1f, 0x24] },
                { tag: "overlay dark", overlay: true, toggled: false, ledOn: "images/button-dot-attention.png", colour: [0x1a, 0x1a, 0x1a] },
                { tag: "overlay lit whatever ledOn holds", overlay: true, toggled: true, ledOn: "images/button-dot-attention.png", colour: [255, 255, 255] }
            ]
        }

        function test_led_look(data) {
            lookButton.isToggle = true
            lookButton.isOverlay = data.overlay
            lookButton.ledOn = data.ledOn
            lookButton.toggled = data.toggled
            verify(led(lookButton).visible)
            near(led(lookButton), 3, 3, data.colour, "the LED")
            compare(led(lookButton).mapToItem(lookButton, 6, 0).x, lookButton.width - 16)
            Screenshots.save(host, "led-" + data.tag.replace(/ /g, "-"))
        }

        function test_overlay_background_is_the_outline() {
            lookButton.isOverlay = true
            near(lookButton, 100, 0, [255, 255, 255], "the outline")
            var inside = lookButton.mapToItem(host, 30, 17)
            var red = grabImage(host).red(inside.x, inside.y)
            verify(red < 0x1f, "the dark glass inside, " + red)
        }

        function test_led_only_in_toggle_mode() {
            lookButton.toggled = true
            verify(!led(lookButton).visible)
            lookButton.isToggle = true
            verify(led(lookButton).visible)
        }

        // Each change of the LED no earlier than the phases before it add up to; the animation
        // keeps to the clock, so a late change only makes the sums larger.
        function checkPhases(phases, start, lit, dark, what) {
            var least = 0
            for (var i = 0; i < phases.length; ++i) {
                compare(phases[i].lit, i % 2 === 0, what + " change " + i)
                var at = phases[i].at - start
                verify(at >= least - 10, what + " change " + i + " after " + at + " ms, at least " + least)
                least += i % 2 === 0 ? lit : dark
            }
        }

        function test_blink_lights_the_led_a_number_of_times_and_leaves_it_dark() {
            var start = Date.now()
            blinker.blink(1, 3)
            compare(blinker.durationOn, 700)
            compare(blinker.durationOff, 500)
            compare(blinker.loops, 3)
            compare(consoleMessageCount("Blinking style: Waiting For Something"), 1)
            tryCompare(ledStyle(blinker).animation, "running", false, 6000)
            compare(blinker.phases.length, 6)
            checkPhases(blinker.phases, start, 700, 500, "waiting")
            verify(!blinker.toggled)
            Screenshots.save(host, "blink-ended")
        }

        function test_endless_blink_runs_until_stopped_and_leaves_the_led_as_it_stands() {
            var start = Date.now()
            blinker.blink(0, 0)
            compare(blinker.durationOn, 150)
            compare(blinker.durationOff, 1700)
            compare(blinker.loops, 0)
            // Lit a second time: more than one cycle.
            tryVerify(function() { return blinker.phases.length >= 3 }, 4000)
            blinker.stopBlinking()
            verify(!ledStyle(blinker).animation.running)
            verify(blinker.toggled, "stopped while lit, it stays lit")
            checkPhases(blinker.phases.slice(0, 3), start, 150, 1700, "on the air")
            near(led(blinker), 3, 3, [0x94, 0xd8, 0x2a], "the LED")
            Screenshots.save(host, "blink-stopped-lit")
        }

        function test_loops_are_the_last_blink_s() {
            blinker.blink(2, 4)
            compare(blinker.loops, 4)
            compare(ledStyle(blinker).loops, 0, "the style's own count is left alone")
            tryCompare(ledStyle(blinker).animation, "running", false, 3000)
            compare(blinker.phases.filter(function(p) { return p.lit }).length, 4)
            blinker.blink(2, 0)
            compare(blinker.loops, 0)
            verify(ledStyle(blinker).animation.running)
            blinker.blink(2, -3)
            compare(blinker.loops, 0)
            verify(ledStyle(blinker).animation.running)
        }

        function test_unknown_pattern_stops_the_blink_and_starts_nothing_data() {
            return [{ tag: "3", mode: 3 }, { tag: "-1", mode: -1 }, { tag: "1.5", mode: 1.5 }, { tag: "none", mode: undefined }]
        }

        function test_unknown_pattern_stops_the_blink_and_starts_nothing(data) {
            blinker.blink(2, 5)
            verify(ledStyle(blinker).animation.running)
            blinker.blink(data.mode, 2)
            verify(!ledStyle(blinker).animation.running)
            compare(blinker.loops, 5)
            compare(blinker.durationOn, 150)
            compare(blinker.durationOff, 150)
            var messages = consoleMessages()
            for (var i = 0; i < messages.length; ++i)
                verify(messages[i].indexOf("Error") < 0, messages[i])
            compare(consoleMessageCount("Unknown blinking style: " + data.mode), 1)
        }
    }
}
