import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's collapsible group and list rows: opening and closing by clicks in the strip
// only, the status bar and status text colours of the modes, the first status and later ones,
// the list caption row and divider.
Rectangle {
    id: host
    width: 260
    height: 330
    color: Style.color.background

    Column {
        id: panel
        x: 10
        y: 10
        width: 240

        RyGroupheader {
            id: group
            label: "power"
            status: "external"
            mode: 1
            // The clock reference starts in the same step as the opening.
            onStateChanged: {
                if (state === "open")
                    twoHundredMs.start()
            }
            Rectangle {
                width: 240
                height: 40
                color: "#406080"
            }
        }
        RyGroupheader {
            id: bare
            label: "cameras"
            hasIndicator: true
            mode: 2
        }
        RyGroupheader {
            id: silent
            label: "storage"
        }
        RyListGroupheader {
            id: caption
            label: "known cameras"
        }
        RyListDivider {
            id: divider
        }
        RyListGroupheader {
            id: emptyCaption
            label: ""
        }
    }

    Component {
        id: openGroup
        RyGroupheader {
            x: 10
            y: 10
            width: 240
            isOpen: true
            Rectangle {
                width: 240
                height: 20
            }
        }
    }

    // What the group shows 200 ms into its opening, on the same animation clock (the window's
    // frames may come late; the clock's steps are shared).
    property var atTwoHundredMs: null
    NumberAnimation {
        id: twoHundredMs
        target: clockProbe
        property: "x"
        from: 0
        to: 1
        duration: 200
        onStopped: host.atTwoHundredMs = { opacity: group.children[6].opacity, height: group.height }
    }
    Item {
        id: clockProbe
    }

    Component {
        id: statusGroup
        RyGroupheader {
            x: 10
            y: 10
            width: 240
        }
    }

    TestCase {
        name: "RyGroupheader"
        when: windowShown

        function icon(g) { return g.children[1] }
        function title(g) { return g.children[2] }
        function bar(g) { return g.children[3] }
        function statusLabel(g) { return g.children[4] }
        function content(g) { return g.children[6] }
        function statusColumn(g) { return statusLabel(g).children[0].children[0] }
        function shownStatus(g) { return statusColumn(g).children[1] }
        function incomingStatus(g) { return statusColumn(g).children[0] }
        // At rest the column is at -10, or at -16 before the first status.
        function sliding(g) {
            var y = statusColumn(g).y
            return (y !== -10 && y !== -16) || incomingStatus(g).text !== shownStatus(g).text
        }
        function settle(g) { tryVerify(function() { return !sliding(g) }, 2000) }
        function fullHeight(g) { return 30 + g.topMargin + content(g).height + g.bottomMargin }
        // The panel's picture, from which the rows are read at their places in it.
        function pixelAt(item, x, y) {
            var at = item.mapToItem(panel, x, y)
            return grabImage(panel).pixel(at.x, at.y)
        }

        function init() {
            group.isOpen = false
            group.hasIndicator = false
            group.mode = 1
            bare.hasIndicator = true
            bare.mode = 2
            tryCompare(group, "height", 30)
            settle(group)
        }

        function test_clicks_in_the_strip_open_and_close_the_group() {
            verify(group.hasContent)
            verify(icon(group).visible)
            compare(String(icon(group).source), "qrc:/images/icon-groupheader-closed.png")
            verify(!content(group).visible)
            Screenshots.save(panel, "group-closed")
            host.atTwoHundredMs = null
            mouseClick(group, 200, 25)
            verify(group.isOpen)
            compare(group.state, "open")
            verify(content(group).visible)
            compare(String(icon(group).source), "qrc:/images/icon-groupheader-open.png")
            verify(Qt.colorEqual(title(group).color, Style.color.foregroundBrightT))
            verify(group.height < fullHeight(group), "the group grows")
            tryCompare(group, "height", 30 + 4 + 40 + 30)
            tryCompare(content(group), "opacity", 1)
            verify(host.atTwoHundredMs !== null)
            verify(host.atTwoHundredMs.opacity < 0.05, "the content fades in after 200 ms: " + host.atTwoHundredMs.opacity)
            verify(host.atTwoHundredMs.height > 30 && host.atTwoHundredMs.height < 104, "still growing")
            Screenshots.save(panel, "group-open")
            // Inside the content, below the strip: nothing.
            mouseClick(group, 120, 50)
            verify(group.isOpen)
            mouseClick(group, 5, 5)
            verify(!group.isOpen)
            compare(group.state, "closed")
            verify(!content(group).visible, "hidden as soon as the group closes")
            // A text keeps 8 bits a channel: compared by name.
            compare(String(title(group).color), String(Style.color.foregroundT))
            verify(group.height > 30, "the group shrinks")
            tryCompare(group, "height", 30)
        }

        function test_a_group_without_content_never_opens() {
            verify(!silent.hasContent)
            verify(!icon(silent).visible)
            mouseClick(silent, 120, 15)
            verify(!silent.isOpen)
            compare(silent.height, 30)
        }

        function test_a_group_created_open_starts_open_without_animation() {
            var g = createTemporaryObject(openGroup, host)
            compare(g.state, "open")
            compare(g.height, 30 + 4 + 20 + 30)
            compare(content(g).opacity, 1)
            verify(content(g).visible)
        }

        // Modes 0 and 1 share the bar's colour but not the text's.
        function test_mode_colours_data() {
            return [
                { tag: "normal", mode: 0, bar: Style.color.active, text: Style.color.foregroundMedium },
                { tag: "active", mode: 1, bar: Style.color.active, text: Style.color.activeBright },
                { tag: "attention", mode: 2, bar: Style.color.attentionBright, text: Style.color.attentionBright },
                { tag: "remote", mode: 3, bar: Style.color.remoteBright, text: Style.color.remoteBright },
            ]
        }

        function test_mode_colours(data) {
            bare.mode = (data.mode + 1) % 4
            bare.mode = data.mode
            verify(Qt.colorEqual(bar(bare).color, data.bar), "bar " + bar(bare).color)
            verify(Qt.colorEqual(pixelAt(bare, 230, 1), data.bar), "drawn " + pixelAt(bare, 230, 1))
            group.updateStatus(data.mode, "mode " + data.mode)
            settle(group)
            compare(shownStatus(group).text, "mode " + data.mode)
            verify(Qt.colorEqual(shownStatus(group).color, data.text), "text " + shownStatus(group).color)
            compare(group.mode, 1, "updateStatus leaves the mode")
            compare(group.status, "external", "and the status")
        }

        function test_the_bar_or_the_label_shows() {
            verify(bar(bare).visible)
            verify(!statusLabel(bare).visible)
            compare(bar(bare).width, 20)
            compare(bar(bare).height, 2)
            compare(bar(bare).x + 20, bare.width)
            compare(bar(bare).y, 1)
            verify(Qt.colorEqual(bar(bare).color, Style.color.attentionBright), "coloured when completed")
            verify(!bar(group).visible)
            verify(statusLabel(group).visible)
            group.hasIndicator = true
            verify(bar(group).visible)
            verify(!statusLabel(group).visible)
            Screenshots.save(panel, "group-indicators")
        }

        function test_the_first_status_shows_by_itself_and_later_ones_through_update_status() {
            var given = createTemporaryObject(statusGroup, host, { status: "external", mode: 1 })
            settle(given)
            compare(shownStatus(given).text, "external")
            verify(Qt.colorEqual(shownStatus(given).color, Style.color.activeBright))
            var none = createTemporaryObject(statusGroup, host, { y: 50 })
            settle(none)
            compare(shownStatus(none).text, "")
            none.status = "full"
            compare(incomingStatus(none).text, "", "a later status shows nothing by itself")
            none.updateStatus(3, "remote")
            settle(none)
            compare(shownStatus(none).text, "remote")
            verify(Qt.colorEqual(shownStatus(none).color, Style.color.remoteBright))
            compare(none.mode, 0)
            compare(none.status, "full")
        }

        // Black at 20 % over the panel's grey, also without a caption; the divider is one row.
        function test_list_rows_are_shaded() {
            var shaded = Qt.tint(Style.color.background, Style.color.listGroupheader)
            compare(caption.height, 20)
            compare(emptyCaption.height, 20)
            for (var y = 0; y < 20; y += 19) {
                fuzzyCompare(pixelAt(emptyCaption, 120, y).r, shaded.r, 0.01)
                fuzzyCompare(pixelAt(caption, 235, y).r, shaded.r, 0.01)
            }
            var label = caption.children[1]
            compare(label.x, 8)
            compare(label.y + label.height / 2, 10 + 1)
            compare(divider.height, 1)
            compare(divider.width, 240)
            fuzzyCompare(pixelAt(divider, 120, 0).r, shaded.r, 0.01)
            Screenshots.save(panel, "list-rows")
        }
    }
}
