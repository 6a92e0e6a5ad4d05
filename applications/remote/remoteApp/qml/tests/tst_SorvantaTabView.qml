import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The tab view: the width rule of its buttons, the pill cut into segments, the page below the row
// and the view's height following the page, the background line to the dialog's edges, eliding,
// and the disabled fade.
Rectangle {
    id: host
    width: 640
    height: 480
    color: "#EDEDED"

    SorvantaTabView {
        id: twoTabs
        x: 60
        y: 10
        width: 200
        Tab { title: "one" }
        Tab { title: "two" }
    }

    SorvantaTabView {
        id: single
        x: 320
        y: 10
        width: 200
        Tab { title: "alone" }
    }

    SorvantaTabView {
        id: pages
        x: 60
        y: 60
        width: 500
        enableBackgroundLine: true
        Tab {
            title: "Cameras"
            Rectangle { implicitHeight: 80; color: "#3a6ea5" }
        }
        Tab {
            title: "Adapter"
            Rectangle { implicitHeight: 140; color: "#a5623a" }
        }
        Tab {
            title: "A title far too long for its tab"
            Rectangle { implicitHeight: 40; color: "#7a3aa5" }
        }
    }

    TestCase {
        name: "SorvantaTabView"
        when: windowShown

        // The style's tab buttons of a view, in index order.
        function buttons(view) {
            var found = []
            function walk(item) {
                if (item.isInMiddle !== undefined && item.textFont !== undefined)
                    found.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(view)
            found.sort(function (a, b) { return a.mapToItem(host, 0, 0).x - b.mapToItem(host, 0, 0).x })
            return found
        }
        function left(item) { return item.mapToItem(host, 0, 0).x }
        function top(item) { return item.mapToItem(host, 0, 0).y }
        function rgb(image, x, y) { return [image.red(x, y), image.green(x, y), image.blue(x, y)] }
        function isColour(image, x, y, c) {
            var p = rgb(image, Math.round(x), Math.round(y))
            return Math.abs(p[0] - c[0]) <= 3 && Math.abs(p[1] - c[1]) <= 3 && Math.abs(p[2] - c[2]) <= 3
        }
        function clickTab(view, index) {
            var b = buttons(view)[index]
            mouseClick(b, b.width / 2, b.height / 2)
        }

        function init() {
            twoTabs.width = 200
            pages.enabled = true
            pages.currentIndex = 0
            tryCompare(buttons(pages)[0], "opacity", 1)
        }

        function test_buttons_share_the_width_and_keep_two_pixels_apart_data() {
            return [
                { tag: "narrow view", width: 200, button: 98 },
                { tag: "wide view", width: 400, button: 138 },
            ]
        }
        function test_buttons_share_the_width_and_keep_two_pixels_apart(data) {
            twoTabs.width = data.width
            var b
            tryVerify(function () { b = buttons(twoTabs); return b.length === 2 && b[0].width === data.button })
            compare(b[1].width, data.button)
            compare(b[0].height, 30)
            tryVerify(function () { return left(b[1]) - (left(b[0]) + b[0].width) === 2 })
            compare(twoTabs._tabButtonBarWidth, 2 * data.button + 2)
            // The row is centred in the view.
            compare(left(b[0]) - left(twoTabs), (data.width - twoTabs._tabButtonBarWidth) / 2)
            compare(twoTabs.implicitHeight, 30)
        }

        function test_page_lies_below_the_row_and_sizes_the_view() {
            var b = buttons(pages)
            compare(b.length, 3)
            var rowLeft = left(b[0]) - left(pages), rowRight = left(b[2]) + b[2].width - left(pages)
            compare(rowLeft, pages.width - rowRight)
            compare(pages._curTab.title, "Cameras")
            compare(top(pages._curTab) - top(pages), 60)
            compare(pages.implicitHeight, 60 + 80)

            clickTab(pages, 1)
            compare(pages.currentIndex, 1)
            compare(pages.implicitHeight, 60 + 140)
            clickTab(pages, 2)
            compare(pages.implicitHeight, 60 + 40)
            Screenshots.save(host, "tabview-pages")
        }

        // Probed in a grab of the host: the corners of the pill's ends show the host's colour.
        function test_only_the_ends_of_the_row_are_curved() {
            var image = grabImage(host)
            var dark = [0xED, 0xED, 0xED], white = [255, 255, 255], green = [0x5d, 0x8f, 0x3a]

            var one = buttons(single)[0]
            verify(isColour(image, left(one), top(one), dark), "single tab: top left curved")
            verify(isColour(image, left(one) + one.width - 1, top(one) + one.height - 1, dark), "single: bottom right curved")
            verify(isColour(image, left(one) + 2, top(one) + 15, green), "single: filled at its left end")

            var b = buttons(pages)
            verify(isColour(image, left(b[0]), top(b[0]), dark), "first: left curved")
            verify(isColour(image, left(b[0]) + b[0].width - 1, top(b[0]), green), "first: right square")
            verify(isColour(image, left(b[1]), top(b[1]), white), "middle: left square")
            verify(isColour(image, left(b[1]) + b[1].width - 1, top(b[1]) + 29, white), "middle: right square")
            verify(isColour(image, left(b[2]), top(b[2]) + 29, white), "last: left square")
            verify(isColour(image, left(b[2]) + b[2].width - 1, top(b[2]) + 29, dark), "last: right curved")
            // Between two buttons the host shows through the 2-pixel gap.
            verify(isColour(image, left(b[1]) - 1, top(b[1]) + 15, dark), "gap")
        }

        function test_background_line_runs_from_the_row_to_the_dialog_edges() {
            var line = []
            function walk(item) {
                if (item.sideMargins !== undefined)
                    line.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(pages)
            compare(line.length, 2)
            line.sort(function (a, c) { return left(a) - left(c) })
            var b = buttons(pages)
            compare(left(line[0]), left(pages) - 40)
            compare(left(line[0]) + line[0].width, left(b[0]))
            compare(left(line[1]), left(b[2]) + b[2].width)
            compare(left(line[1]) + line[1].width, left(pages) + pages.width + 40)
            // Centred on the middle of the tab bar, to the half pixel that anchoring rounds off.
            verify(Math.abs(top(line[0]) + line[0].height / 2 - (top(pages) + 15)) <= 0.5)

            // Drawn: dark grey at 30 % over the dialog's background, left of the view and right of it.
            var image = grabImage(host)
            var y = Math.floor(top(line[0]))
            verify(!isColour(image, left(pages) - 20, y, [0xED, 0xED, 0xED]), "line left of the view")
            verify(!isColour(image, left(pages) + pages.width + 20, y, [0xED, 0xED, 0xED]), "line right of the view")
            verify(isColour(image, left(pages) - 50, y, [0xED, 0xED, 0xED]), "nothing beyond the margin")

            pages.enableBackgroundLine = false
            image = grabImage(host)
            verify(isColour(image, left(pages) - 20, y, [0xED, 0xED, 0xED]), "line switched off")
            pages.enableBackgroundLine = true
        }

        function test_long_title_is_elided() {
            var label = null
            function walk(item) {
                if (item.text === "A title far too long for its tab" && item.elide !== undefined)
                    label = item
                for (var i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(buttons(pages)[2])
            verify(label !== null)
            verify(label.truncated)
            verify(label.width <= buttons(pages)[2].width)
            compare(buttons(pages)[0].children[2].children[0].truncated, false)
        }

        function test_disabling_fades_and_stops_at_once_enabling_answers_at_once() {
            var b = buttons(pages)
            pages.enabled = false
            verify(!b[1].enabled, "stops at once")
            // A fade, not a cut, of the style's length (animations follow the scene graph's frame
            // clock, so the wall clock cannot measure it).
            tryVerify(function () { return b[1].opacity < 1 && b[1].opacity > 0.3 })
            compare(b[1].transitions[0].animations[0].animations[1].duration, 400)
            tryCompare(b[1], "opacity", Style.color.disabled)
            Screenshots.save(host, "tabview-disabled")
            clickTab(pages, 1)
            compare(pages.currentIndex, 0)

            pages.enabled = true
            verify(b[1].enabled)
            verify(b[1].opacity < 1)
            clickTab(pages, 1)
            compare(pages.currentIndex, 1)
            tryCompare(b[1], "opacity", 1)
        }

        function test_selector_use_swaps_the_colours() {
            single.backgroundColor = Style.color.dialogForegroundDark
            single.textColor = Style.color.dialogForegroundBright
            twoTabs.backgroundColor = Style.color.dialogForegroundDark
            twoTabs.textColor = Style.color.dialogForegroundBright
            var b = buttons(twoTabs)
            var image = grabImage(host)
            verify(isColour(image, left(b[1]) + 20, top(b[1]) + 2, [0x41, 0x41, 0x41]), "unselected dark")
            verify(isColour(image, left(b[0]) + 20, top(b[0]) + 2, [0x5d, 0x8f, 0x3a]), "selected green")
            Screenshots.save(twoTabs, "tabview-selector")
        }
    }
}
