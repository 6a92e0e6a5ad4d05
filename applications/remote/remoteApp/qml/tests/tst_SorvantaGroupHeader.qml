import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's groups: the status word's slide and its one waiting change, the status bar,
// opening and closing by click and from outside, hiding and showing, the colours by pixel.
Rectangle {
    id: host
    width: 260
    height: 300
    color: Style.color.background

    Column {
        id: panel
        width: 240
        x: 10
        y: 10

        SorvantaGroupHeader {
            id: group
            label: "power"
            statusText: "external"
            headerStatusObjectName: "powerStatus"
            Rectangle {
                width: 240
                height: 40
                color: "#406080"
            }
        }
        SorvantaGroupHeader {
            id: empty
            label: "cameras"
            hasIndicator: true
        }
        SorvantaGroupHeader {
            id: hidden
            label: "time-lapse"
            groupIsVisible: false
            Rectangle {
                width: 240
                height: 20
                color: "#806040"
            }
        }
    }

    TestCase {
        name: "SorvantaGroupHeader"
        when: windowShown

        function bar(g) { return g.children[0] }
        function arrow(g) { return bar(g).children[1] }
        function title(g) { return bar(g).children[2] }
        function indicator(g) { return bar(g).children[3] }
        function statusLabel(g) { return bar(g).children[4] }
        function container(g) { return g.children[1] }
        function texts(g) { return statusLabel(g).children[0].children[0] }
        function shown(g) { return texts(g).children[1] }
        function sliding(g) { return statusLabel(g).__sliding || texts(g).y !== -10 }
        function settled(g) { tryVerify(function() { return !sliding(g) }, 2000) }

        // Every text the status line comes to show, in order.
        property var shownTexts: []
        function recordShown() { shownTexts.push(shown(group).text) }

        function init() {
            group.enabled = true
            group.hasIndicator = false
            group.isOpen = false
            group.groupIsVisible = true
            group.openOnShow = false
            group.mode = group.normalMode
            group.statusText = "external"
            empty.enabled = true
            empty.isOpen = false
            hidden.groupIsVisible = false
            hidden.openOnShow = false
            tryCompare(container(group), "height", 0)
            tryCompare(container(empty), "height", 0)
            tryCompare(hidden, "visible", false)
            settled(group)
            shownTexts = []
        }

        function test_starts_with_its_status_shown_and_named() {
            compare(shown(group).text, "external")
            compare(shown(group).objectName, "powerStatus")
            compare(texts(group).children[0].objectName, "powerStatus")
            compare(group.openDuration, 300)
            compare(group.height, 30)
            verify(!hidden.visible)
            compare(hidden.height, 0)
            verify(!hidden.isOpen)
        }

        function test_three_changes_during_a_slide_show_only_the_last() {
            shown(group).textChanged.connect(recordShown)
            group.statusText = "battery"
            verify(sliding(group))
            group.statusText = "a"
            group.statusText = "b"
            group.statusText = "c"
            settled(group)
            shown(group).textChanged.disconnect(recordShown)
            compare(shownTexts, ["battery", "c"])
        }

        function test_a_waiting_change_equal_to_the_slides_status_is_dropped() {
            shown(group).textChanged.connect(recordShown)
            group.statusText = "battery"
            group.statusText = "a"
            group.statusText = "battery"
            tryVerify(function() { return shown(group).text === "battery" })
            verify(!statusLabel(group).__statusPending)
            verify(!sliding(group))
            shown(group).textChanged.disconnect(recordShown)
            compare(shownTexts, ["battery"])
        }

        function test_a_change_back_during_a_slide_returns_to_the_status_before() {
            shown(group).textChanged.connect(recordShown)
            group.statusText = "battery"
            verify(sliding(group))
            group.statusText = "external"
            settled(group)
            shown(group).textChanged.disconnect(recordShown)
            compare(shownTexts, ["battery", "external"])
        }

        function test_the_empty_status_arrives_after_a_slide() {
            group.statusText = "battery"
            group.statusText = ""
            settled(group)
            compare(shown(group).text, "")
            compare(group.statusText, "")
        }

        function test_update_status_slides_once_to_text_and_colour() {
            shown(group).textChanged.connect(recordShown)
            group.updateStatus(group.attentionMode, "low")
            settled(group)
            shown(group).textChanged.disconnect(recordShown)
            compare(shownTexts, ["low"])
            verify(Qt.colorEqual(shown(group).color, Style.color.attentionBright))
            // The same text in another colour slides too.
            group.mode = group.activeMode
            verify(sliding(group))
            settled(group)
            verify(Qt.colorEqual(shown(group).color, Style.color.activeBright))
        }

        function test_with_the_indicator_the_status_changes_at_once() {
            group.hasIndicator = true
            group.statusText = "now"
            verify(!sliding(group))
            compare(shown(group).text, "now")
            verify(indicator(group).visible)
        }

        function test_a_label_hidden_mid_slide_completes_it() {
            group.statusText = "midway"
            tryVerify(function() { return texts(group).y > -10 })
            group.hasIndicator = true
            compare(texts(group).y, -10)
            compare(shown(group).text, "midway")
            verify(!sliding(group))
        }

        function test_click_opens_and_closes() {
            mouseClick(group, 120, 15)
            verify(group.isOpen)
            compare(arrow(group).source, Qt.resolvedUrl("qrc:/images/icon-groupheader-open.png"))
            verify(container(group).visible)
            verify(title(group).font.bold)
            verify(container(group).height < 74)
            tryCompare(container(group), "height", 40 + 30 + 4)
            tryCompare(container(group), "opacity", 1)
            compare(group.height, 30 + 74)
            Screenshots.save(panel, "groupheader-open")
            mouseClick(group, 120, 15)
            verify(!group.isOpen)
            compare(arrow(group).source, Qt.resolvedUrl("qrc:/images/icon-groupheader-closed.png"))
            verify(container(group).visible)
            tryCompare(container(group), "height", 0)
            verify(!container(group).visible)
            compare(group.height, 30)
        }

        function test_a_group_without_content_opens_only_from_outside() {
            verify(!empty.interactive)
            verify(!arrow(empty).visible)
            mouseClick(empty, 120, 15)
            verify(!empty.isOpen)
            empty.isOpen = true
            tryCompare(container(empty), "height", 34)
        }

        function test_a_disabled_group_does_not_open() {
            group.enabled = false
            verify(!group.interactive)
            verify(!arrow(group).visible)
            mouseClick(group, 120, 15)
            verify(!group.isOpen)
        }

        function test_hiding_closes_and_showing_reopens_only_when_asked() {
            group.isOpen = true
            tryCompare(container(group), "height", 74)
            group.groupIsVisible = false
            verify(!group.isOpen)
            tryCompare(group, "visible", false)
            compare(group.height, 0)
            group.groupIsVisible = true
            verify(group.visible)
            tryCompare(group, "opacity", 1)
            verify(!group.isOpen)
            tryCompare(group, "height", 30)

            // The group opens only after its show animation, after a pause.
            var openWhenShown
            hidden.openOnShow = true
            var onOpacity = function() { if (hidden.opacity === 1 && openWhenShown === undefined) openWhenShown = hidden.isOpen }
            hidden.opacityChanged.connect(onOpacity)
            hidden.groupIsVisible = true
            verify(!hidden.isOpen)
            tryVerify(function() { return hidden.isOpen }, 2000)
            hidden.opacityChanged.disconnect(onOpacity)
            compare(openWhenShown, false)
            tryCompare(container(hidden), "height", 54)
        }

        function test_colours() {
            var modes = [Style.color.foregroundMedium, Style.color.activeBright, Style.color.attentionBright,
                         Style.color.remoteBright, Style.color.warning]
            for (var m = 0; m < modes.length; ++m)
                verify(Qt.colorEqual(group.modeColor(m), modes[m]))
            group.updateStatus(group.warningMode, "WWWW")
            settled(group)
            // The brightest pixel of the status word is the warning yellow.
            Screenshots.save(panel, "groupheader-status")
            // grabImage crops by the item's own x and y, so nested items are probed in the host's.
            var image = grabImage(host)
            var origin = group.mapToItem(host, 0, 0)
            var best = 0, at = [0, 0]
            for (var x = origin.x + 120; x < origin.x + 240; ++x)
                for (var y = origin.y + 3; y < origin.y + 13; ++y) {
                    var sum = image.red(x, y) + image.green(x, y) - image.blue(x, y)
                    if (sum > best) { best = sum; at = [x, y] }
                }
            var pixel = [image.red(at[0], at[1]), image.green(at[0], at[1]), image.blue(at[0], at[1])]
            verify(pixel[0] > pixel[2] + 80 && pixel[1] > pixel[2] + 80, "warning yellow: " + pixel)
            Screenshots.save(panel, "groupheader-status")

            var colours = [[0x7a, 0xaf, 0x26], [0xc5, 0x39, 0x31], [0xe0, 0xe0, 0x20]]
            for (var i = 0; i < 3; ++i) {
                empty.indicatorMode = i
                var shot = grabImage(host)
                var bar = empty.mapToItem(host, 235, 1)
                compare([shot.red(bar.x, bar.y), shot.green(bar.x, bar.y), shot.blue(bar.x, bar.y)], colours[i])
            }
            empty.indicatorMode = empty.indicatorError
            Screenshots.save(panel, "groupheader-indicator")
        }
    }
}
