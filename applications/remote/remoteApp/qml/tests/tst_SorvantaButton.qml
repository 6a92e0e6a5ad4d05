import QtQuick 2.4
import QtQuick.Controls 1.3
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The text button: its colour modes by pixel, the scaled small button, hover text, toggling and
// the LED, the space bar with X11's auto-repeat, the pressed and disabled looks, exclusive groups.
Rectangle {
    id: host
    width: 480
    height: 260
    color: "black"

    SorvantaButton {
        id: button
        x: 10
        y: 10
        width: 200
        text: "capture"
    }

    SorvantaButton {
        id: small
        x: 230
        y: 10
        width: 120
        height: 20
        text: "small"
        togglable: true
        toggled: true
    }

    ExclusiveGroup {
        id: exclusive
    }
    Row {
        id: groupRow
        x: 10
        y: 60
        spacing: 4
        Repeater {
            id: members
            model: 3
            SorvantaButton {
                width: 150
                text: "member " + index
                togglable: true
                exclusiveGroup: exclusive
            }
        }
    }

    Grid {
        id: gallery
        x: 10
        y: 110
        columns: 4
        spacing: 4
        Repeater {
            model: 6
            SorvantaButton {
                width: 110
                mode: index
                text: "mode " + index
            }
        }
        Repeater {
            model: 4
            SorvantaButton {
                width: 110
                mode: index
                isOverlay: true
                text: "overlay " + index
            }
        }
        SorvantaButton {
            width: 110
            text: "disabled"
            enabled: false
        }
        SorvantaButton {
            width: 110
            mode: defaultOpaqueMode
            text: "opaque off"
            enabled: false
        }
    }

    SignalSpy {
        id: clicks
        target: button
        signalName: "clicked"
    }

    TestCase {
        name: "SorvantaButton"
        when: windowShown

        function background(b) { return b.children[0] }
        function textFrame(b) { return b.children[2] }
        function led(b) { return b.children[3] }
        function caption(b) { return textFrame(b)._activeLabel ? textFrame(b)._activeLabel.text : undefined }
        function settled(b) {
            tryVerify(function() { return !textFrame(b).__transitionRunning && textFrame(b).__pendingComponent === undefined })
        }

        function init() {
            mouseMove(host, host.width - 1, host.height - 1)
            clicks.clear()
            button.mode = button.defaultmode
            button.ledmode = button.activemode
            button.debug = false
            button.state = ""
            button.isOverlay = false
            button.togglable = false
            button.toggled = false
            button.manualtoggle = false
            button.manualHover = false
            button.hoverText = ""
            button.ledanimating = false
            button.pressed = false
            button.visible = true
            button.enabled = true
            button.opacity = 1
            button.focus = false
            button.text = "capture"
            tryCompare(button, "opacity", 1)
            settled(button)
        }

        // The pixel of the image farthest from the given background colour, within a rectangle.
        function farthestFrom(image, x0, y0, w, h, bg) {
            var best = bg, distance = -1
            for (var x = x0; x < x0 + w; ++x)
                for (var y = y0; y < y0 + h; ++y) {
                    var r = image.red(x, y), g = image.green(x, y), b = image.blue(x, y)
                    var d = Math.abs(r - bg[0]) + Math.abs(g - bg[1]) + Math.abs(b - bg[2])
                    if (d > distance) {
                        distance = d
                        best = [r, g, b]
                    }
                }
            return best
        }
        function near(actual, expected, tolerance, what) {
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(actual[i] - expected[i]) <= tolerance,
                       what + ": " + JSON.stringify(actual) + " is not near " + JSON.stringify(expected))
        }
        function rgbOf(image, x, y) { return [image.red(x, y), image.green(x, y), image.blue(x, y)] }

        function test_modes_data() {
            // pill fill (plain, overlay over black) and caption colour
            var white = [255, 255, 255]
            return [
                { tag: "default", mode: 0, fill: [0x41, 0x41, 0x41], caption: white, picture: "images/button.png",
                  overlay: "images/button-overlay.png" },
                { tag: "active", mode: 1, fill: [0x7a, 0xaf, 0x26], caption: white, picture: "images/button-active.png",
                  overlay: "images/button-overlay-active.png" },
                { tag: "attention", mode: 2, fill: [0xc5, 0x39, 0x31], caption: white,
                  picture: "images/button-attention.png", overlay: "images/button-overlay-attention.png" },
                { tag: "remote", mode: 3, fill: [0x36, 0x89, 0xa8], caption: white, picture: "images/button-remote.png",
                  overlay: "images/button-overlay-remote.png" },
                { tag: "normal", mode: 4, fill: [0xe4, 0xe4, 0xe4], caption: [0x41, 0x41, 0x41],
                  picture: "images/button-normal.png", overlay: "images/button-overlay.png" },
                { tag: "defaultOpaque", mode: 5, fill: [0x41, 0x41, 0x41], caption: white, picture: "images/button.png",
                  overlay: "images/button-overlay.png" },
            ]
        }
        function test_modes(data) {
            button.mode = data.mode
            compare(String(background(button).source), "qrc:/" + data.picture)
            var image = grabImage(button)
            near(rgbOf(image, 10, 17), data.fill, 2, "pill")
            near(farthestFrom(image, 40, 8, 120, 18, data.fill), data.caption, 10, "caption")
            // The overlay glass lets the black host through its middle.
            button.isOverlay = true
            compare(String(background(button).source), "qrc:/" + data.overlay)
            image = grabImage(button)
            near(rgbOf(image, 10, 17), [0, 0, 0], 2, "overlay glass")
            verify(image.red(0, 17) + image.green(0, 17) + image.blue(0, 17) > 60, "overlay edge")
        }

        function test_unknown_mode_warns_for_both_pictures_and_keeps_the_caption_colour() {
            var colourBefore = textFrame(button)._activeLabel.color
            ignoreWarning("Unknown mode asked: 7")
            button.mode = 7
            compare(String(background(button).source), "")
            ignoreWarning("Unknown overlay mode asked: 7")
            button.isOverlay = true
            compare(String(background(button).source), "")
            compare(button.getTextColor(7), undefined)
            compare(textFrame(button)._activeLabel.color, colourBefore)
        }

        function test_small_button_scales_its_artwork_but_not_its_led() {
            compare(background(small).scale, 20 / 34)
            compare(background(small).height, 34)
            compare(background(small).width, 120 * 34 / 20)
            compare(textFrame(small).height, 20 / 34 * 18)
            compare(led(small).width, 6)
            compare(led(small).height, 6)
            var ledPos = led(small).mapToItem(small, 0, 0)
            compare(ledPos.x, 120 - 16 - 6)
            compare(ledPos.y, 7)
            var image = grabImage(small)
            near(rgbOf(image, 120 - 16 - 3, 10), [0x94, 0xd8, 0x2a], 12, "lit LED")
            Screenshots.save(small, "button-small-toggled")
        }

        function test_hover_text_slides_up_and_the_caption_comes_back_down() {
            button.hoverText = "stop"
            // Moved again while waiting: a window that appears under the pointer takes the hover.
            var step = 0
            tryVerify(function() {
                mouseMove(button, 100 + (step++ % 2), 17)
                return caption(button) === "stop"
            })
            var loader = textFrame(button)._activeLoader
            compare(loader.direction, textFrame(button).directions.up)
            settled(button)
            Screenshots.save(button, "button-hovered")
            mouseMove(host, host.width - 1, host.height - 1)
            tryVerify(function() { return caption(button) === "capture" })
            compare(textFrame(button)._activeLoader.direction, textFrame(button).directions.down)
            settled(button)

            // Without a hover text the pointer changes nothing.
            button.hoverText = ""
            mouseMove(button, 100, 17)
            settled(button)
            compare(caption(button), "capture")
        }

        function test_manual_hover_shows_the_hover_text_wherever_the_pointer_is() {
            button.hoverText = "stop"
            button.manualHover = true
            tryVerify(function() { return caption(button) === "stop" })
            settled(button)
            button.text = "capturing"
            tryVerify(function() { return caption(button) === "capturing" })
            settled(button)
            button.manualHover = false
            settled(button)
            compare(caption(button), "capturing")
            button.manualHover = true
            tryVerify(function() { return caption(button) === "stop" })
            button.manualHover = false
            tryVerify(function() { return caption(button) === "capturing" })
            compare(textFrame(button)._activeLoader.direction, textFrame(button).directions.down)
        }

        function test_click_flips_before_signalling_unless_toggled_by_hand() {
            button.togglable = true
            var seen = []
            var handler = function() { seen.push(button.toggled) }
            button.clicked.connect(handler)
            mouseClick(button)
            compare(seen, [true])
            verify(button.toggled)
            verify(led(button).visible)
            near(rgbOf(grabImage(button), 200 - 16 - 3, 17), [0x94, 0xd8, 0x2a], 12, "lit LED")
            button.manualtoggle = true
            mouseClick(button)
            button.clicked.disconnect(handler)
            compare(seen, [true, true])
            compare(clicks.count, 2)
        }

        function test_led_animating_lights_a_togglable_button_only() {
            button.ledanimating = true
            verify(!led(button).visible)
            button.togglable = true
            verify(led(button).visible)
            verify(led(button).ledOn)
            near(rgbOf(grabImage(button), 200 - 16 - 3, 17), [0x94, 0xd8, 0x2a], 12, "lit LED")
            button.ledanimating = false
            near(rgbOf(grabImage(button), 200 - 16 - 3, 17), [0x1a, 0x1a, 0x1a], 12, "dark LED")
        }

        function holdSpace() {
            button.forceActiveFocus()
            verify(sendKey(button, Qt.Key_Space, true, false))
        }
        // What X11 sends for every auto-repeat of a held key.
        function autoRepeat(times) {
            for (var i = 0; i < times; ++i) {
                verify(sendKey(button, Qt.Key_Space, false, true))
                verify(sendKey(button, Qt.Key_Space, true, true))
            }
        }

        function test_held_space_bar_presses_and_clicks_once_on_release() {
            holdSpace()
            compare(button._state, "pressed")
            compare(button.opacity, Style.color.pressed)
            autoRepeat(5)
            compare(clicks.count, 0)
            compare(button.opacity, Style.color.pressed)
            Screenshots.save(button, "button-pressed")
            verify(sendKey(button, Qt.Key_Space, false, false))
            compare(clicks.count, 1)
            compare(button.opacity, 1)
        }

        function test_hiding_or_disabling_clears_the_held_space_bar() {
            holdSpace()
            button.visible = false
            verify(!button._spacePressed)
            button.visible = true
            holdSpace()
            button.enabled = false
            verify(!button._spacePressed)
            compare(button._state, "disabled")
            verify(sendKey(button, Qt.Key_Space, false, false))
            compare(clicks.count, 0)
            button.accessiblePressAction()
            compare(clicks.count, 0)
        }

        function test_pressed_from_outside_only_while_enabled() {
            button.pressed = true
            compare(button._state, "pressed")
            compare(button.opacity, Style.color.pressed)
            button.enabled = false
            compare(button._state, "disabled")
            tryCompare(button, "opacity", Style.color.disabled)
            button.pressed = false
        }

        function test_invisible_button_ignores_the_mouse() {
            button.opacity = 0
            mouseClick(button)
            compare(clicks.count, 0)
            button.opacity = 0.5
            mouseClick(button)
            compare(clicks.count, 1)
        }

        function test_checked_turns_the_previous_member_off() {
            var a = members.itemAt(0), b = members.itemAt(1)
            a.checked = true
            verify(a.toggled)
            b.checked = true
            verify(!a.toggled)
            verify(b.toggled)
            mouseClick(members.itemAt(2))
            verify(!b.toggled)
            verify(members.itemAt(2).toggled)
            mouseClick(members.itemAt(2))
            verify(!members.itemAt(2).toggled)
        }

        function test_disabled_looks_after_their_fade() {
            button.enabled = false
            compare(button._state, "disabled")
            verify(button.opacity > Style.color.disabled)
            tryCompare(button, "opacity", Style.color.disabled)
            var image = grabImage(host)
            near(rgbOf(image, 20, 27), [0x14, 0x14, 0x14], 3, "dimmed pill")
            button.enabled = true
            tryCompare(button, "opacity", 1)

            button.mode = button.defaultOpaqueMode
            button.enabled = false
            compare(button._state, "disabledOpaque")
            compare(textFrame(button).opacity, Style.color.disabledOpaqueText)
            verify(background(button).opacity > Style.color.disabled)
            tryCompare(background(button), "opacity", Style.color.disabled)
            compare(button.opacity, 1)
            image = grabImage(host)
            near(rgbOf(image, 20, 27), [0x14, 0x14, 0x14], 3, "dimmed pill")
            var text = farthestFrom(image, 50, 18, 120, 18, [0x14, 0x14, 0x14])
            near(text, [0xb3, 0xb3, 0xb3], 12, "caption at 0.7")
            Screenshots.save(button, "button-disabled-opaque")
        }

        function test_debug_records_mode_led_mode_and_state_changes() {
            clearConsoleMessages()
            button.mode = button.activemode
            compare(consoleMessages(), [])
            button.debug = true
            button.mode = button.attentionmode
            button.ledmode = button.remotemode
            // Recorded once the LED has its new picture.
            tryVerify(function() {
                return consoleMessageCount("capture button ledmode changed to 3 source qrc:/images/button-dot-remote.png is Ovfalse") === 1
            })
            button.state = "capturing"
            button.state = ""
            button.debug = false
            compare(consoleMessageCount("capture button mode changed to 2"), 1)
            compare(consoleMessageCount("capture button state changed to capturing"), 1)
        }

        function test_gallery() {
            Screenshots.save(gallery, "button-modes")
            Screenshots.save(groupRow, "button-group")
        }
    }
}
