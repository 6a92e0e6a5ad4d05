import QtQuick 2.4
import QtQuick.Controls 1.3
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The picture buttons and their titled groups.
Rectangle {
    id: host
    width: 200
    height: 80
    color: "black"

    ExclusiveGroup {
        id: exclusive
    }

    SorvantaIconButtonGroup {
        id: group
        x: 10
        y: 10
        text: "SOURCE"

        SorvantaIconButton {
            id: first
            source: toggled ? "qrc:/images/icon-hand-grab-34.png" : "qrc:/images/icon-hand-pan-34.png"
            togglable: true
            exclusiveGroup: exclusive
        }
        SorvantaIconButton {
            id: second
            source: "qrc:/images/icon-hand-pan-34.png"
            togglable: true
            exclusiveGroup: exclusive
        }
        SorvantaIconButton {
            id: third
            source: "qrc:/images/icon-hand-pan-34.png"
            togglable: true
            exclusiveGroup: exclusive
        }
    }

    SorvantaIconButton {
        id: plain
        x: 150
        y: 10
        source: "qrc:/images/icon-hand-pan-34.png"
    }

    SignalSpy {
        id: clicks
        target: plain
        signalName: "clicked"
    }
    SignalSpy {
        id: entries
        target: plain
        signalName: "entered"
    }
    SignalSpy {
        id: exits
        target: plain
        signalName: "exited"
    }

    TestCase {
        name: "SorvantaIconButton"
        when: windowShown

        function header() { return group.children[0] }

        function init() {
            clicks.clear()
            entries.clear()
            exits.clear()
            plain.togglable = false
            plain.toggled = false
            plain.externallyPressed = false
            plain.hoverEnabled = false
            plain.opacity = 1
            plain.enabled = true
            group.enabled = true
            group.enableContent = true
            first.toggled = second.toggled = third.toggled = false
            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(plain, "opacity", 1)
            tryCompare(first, "opacity", 1)
        }

        // The hand's brightest pixel: white at the button's opacity over black.
        function brightest(item) {
            var image = grabImage(item)
            var most = 0
            for (var x = 0; x < image.width; ++x)
                for (var y = 0; y < image.height; ++y)
                    most = Math.max(most, image.red(x, y))
            return most
        }

        function test_size_is_the_picture() {
            compare(plain.implicitWidth, 24)
            compare(plain.implicitHeight, 24)
        }

        function test_click_without_toggling_only_signals() {
            mouseClick(plain)
            compare(clicks.count, 1)
            verify(!plain.toggled)
        }

        function test_togglable_click_flips_then_signals() {
            plain.togglable = true
            var toggledAtClick = []
            plain.clicked.connect(function() { toggledAtClick.push(plain.toggled) })
            mouseClick(plain)
            verify(plain.toggled)
            mouseClick(plain)
            verify(!plain.toggled)
            compare(toggledAtClick, [true, false], "toggled is flipped before clicked()")
        }

        function test_togglable_off_clears_toggled_and_on_leaves_it() {
            plain.togglable = true
            plain.toggled = true
            plain.togglable = false
            verify(!plain.toggled)
            plain.toggled = true
            plain.togglable = true
            verify(plain.toggled)
            compare(plain.checked, true)
        }

        function test_exclusive_group_turns_the_earlier_member_off() {
            mouseClick(first)
            verify(first.checked)
            compare(exclusive.current, first)
            mouseClick(second)
            verify(second.toggled)
            verify(!first.toggled, "the click on the second turned the first off")
            third.toggled = true
            verify(!second.toggled, "setting toggled turns the second off")
            first.checked = true
            verify(!third.checked)
            compare(exclusive.current, first)
        }

        function test_leaving_the_group() {
            third.exclusiveGroup = null
            first.toggled = true
            third.toggled = true
            verify(first.toggled, "a button out of the group leaves the group alone")
            third.exclusiveGroup = exclusive
            third.toggled = false
            third.toggled = true
            verify(!first.toggled)
        }

        function test_externally_pressed_gives_the_pressed_look() {
            var full = brightest(plain)
            plain.externallyPressed = true
            verify(plain.pressed)
            compare(plain.state, "pressed")
            compare(plain.opacity, Style.color.pressed)
            var pressed = brightest(plain)
            verify(Math.abs(pressed - full * Style.color.pressed) <= 3, pressed + " against " + full)
            Screenshots.save(host, "icon-button-pressed")
            plain.externallyPressed = false
            compare(plain.opacity, 1)
            verify(!plain.pressed)
        }

        function test_mouse_press_gives_the_pressed_look() {
            mousePress(plain)
            verify(plain.pressed)
            compare(plain.opacity, Style.color.pressed)
            mouseRelease(plain)
            verify(!plain.pressed)
            compare(plain.opacity, 1)
        }

        // The first state whose condition holds, whichever changed last.
        function test_pressed_wins_over_disabled() {
            plain.enabled = false
            plain.externallyPressed = true
            compare(plain.state, "pressed")
            plain.externallyPressed = false
            compare(plain.state, "disabled")
            plain.externallyPressed = true
            plain.enabled = true
            plain.enabled = false
            compare(plain.state, "pressed")
        }

        function test_invisible_button_ignores_the_mouse() {
            plain.opacity = 0
            mouseClick(plain)
            compare(clicks.count, 0)
            plain.opacity = 1
            mouseClick(plain)
            compare(clicks.count, 1)
        }

        function test_hover_data() {
            return [{ tag: "off", enabled: false }, { tag: "on", enabled: true }]
        }

        function test_hover(data) {
            plain.hoverEnabled = data.enabled
            mouseMove(plain, 12, 12)
            compare(plain.isHovered, data.enabled)
            compare(entries.count, data.enabled ? 1 : 0)
            mouseMove(host, host.width - 1, host.height - 1)
            verify(!plain.isHovered)
            compare(exits.count, data.enabled ? 1 : 0)
        }

        function test_disabled_button_fades_and_ignores_clicks() {
            plain.enabled = false
            tryCompare(plain, "opacity", Style.color.disabled, 1000)
            mouseClick(plain)
            compare(clicks.count, 0)
            plain.enabled = true
            tryCompare(plain, "opacity", 1, 1000)
        }

        function test_disabled_group_dims_caption_and_buttons() {
            first.toggled = true
            group.enabled = false
            tryCompare(header(), "opacity", Style.color.disabled, 1000)
            tryCompare(first, "opacity", Style.color.disabled, 1000)
            tryCompare(third, "opacity", Style.color.disabled, 1000)
            verify(!first.enabled)
            mouseClick(second)
            verify(!second.toggled)
            Screenshots.save(host, "icon-buttons-group-disabled")
        }

        function test_disabled_content_keeps_the_caption_bright() {
            group.enableContent = false
            tryCompare(first, "opacity", Style.color.disabled, 1000)
            verify(!second.enabled)
            compare(header().opacity, 1)
            compare(header().color, Style.color.foregroundBrightT)
            compare(header().font.pixelSize, 10)
            mouseClick(second)
            verify(!second.toggled)
        }

        function test_screenshot_toggled() {
            mouseClick(first)
            verify(first.toggled)
            Screenshots.save(host, "icon-buttons-toggled")
        }
    }
}
