import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import TextFileLoader 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The About window as the main window fills it, with the program's own legal notice: the version
// line with and without a build, the notice's title and scroll area that go with an empty notice,
// the keys at both ends of the text, the shadow lines and Escape; the notice drawn from its first
// line to its last, by the scrollbar and the wheel, with only the lines in sight laid out.
Item {
    id: top
    width: 100
    height: 60

    TextFileLoader {
        id: legalNotices
        fileName: ":/legal_notice.txt"
    }

    SorvantaAboutWindow {
        id: about
        title: "Quelm Ixa Remote"
        version: "Release %1".arg(Qt.application.version)
        buildId: gApplicationBuildId
        externalText: legalNotices.fileContent
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    // The notice's first lines laid out the plain way, as one word-wrapped text, for their height.
    SorvantaDialogText {
        id: plainLayout
        type: bt1
        width: 460
        wrapMode: Text.WordWrap
        visible: false
    }

    TestCase {
        id: testCase
        name: "SorvantaAboutWindow"
        when: windowShown

        function item(name) { return findChild(about.contentItem, name) }
        function view() { return item("flickableArea").flickable }
        function topOf(name) { return item(name).mapToItem(about.contentItem, 0, 0).y }
        function bottomOf(name) { return topOf(name) + item(name).height }
        function baseline(name) { return topOf(name) + item(name).baselineOffset }

        // Lines of the notice's bt1 style: 20 pixels each.
        readonly property int lineHeight: 20

        // Pixels of the notice's ink (its medium grey and the glyphs' edges, well darker than the light
        // page) in the rows from top to bottom of the scroll area as drawn.
        function inkIn(top, bottom) {
            var area = item("flickableArea")
            var image = grabImage(area)
            var ink = 0
            for (var y = Math.max(0, Math.floor(top)); y < Math.min(area.height, bottom); ++y) {
                for (var x = 0; x < area.width; x += 2) {
                    var p = image.pixel(x, y)
                    if (p.r < 0.8 && p.g < 0.8 && p.b < 0.8)
                        ++ink
                }
            }
            return ink
        }

        function lastNoticeLine() {
            var lines = legalNotices.fileContent.split("\n").filter(function(line) { return line.trim() !== "" })
            return lines[lines.length - 1].trim()
        }

        function init() {
            about.buildId = gApplicationBuildId
            about.externalText = Qt.binding(function() { return legalNotices.fileContent })
            about.show()
            tryCompare(about, "visible", true)
            view().contentY = 0
        }

        function cleanup() {
            about.hide()
        }

        function test_version_line_with_and_without_build() {
            verify(gApplicationBuildId !== "")
            compare(item("aboutVersion").text, "Release 2.0.0 (" + gApplicationBuildId + ")")
            about.buildId = ""
            compare(item("aboutVersion").text, "Release 2.0.0")
            compare(item("aboutTitle").text, "Quelm Ixa Remote")
        }

        function test_layout_follows_the_baselines_and_shows_the_logo() {
            var title = baseline("aboutTitle")
            compare(baseline("aboutVersion") - title, 30)
            compare(baseline("ownershipLine") - baseline("aboutVersion"), 20)
            compare(baseline("noticeTitleTextItem") - baseline("ownershipLine"), 40)
            compare(topOf("flickableArea") - baseline("noticeTitleTextItem"), 30)
            var logo = item("quelmLogo")
            compare(logo.status, Image.Ready)
            compare(logo.sourceSize, Qt.size(120, 30))
            compare(logo.y + logo.height, about.contentHeight)
            compare(topOf("quelmLogo") - bottomOf("flickableArea"), 30)
            compare(logo.x + logo.width / 2, about.contentWidth / 2)
            driver.shoot(about, "about-window")
        }

        function test_an_empty_notice_hides_its_title_and_moves_the_area_up() {
            about.externalText = ""
            compare(item("noticeTitleTextItem").visible, false)
            compare(topOf("flickableArea") - baseline("ownershipLine"), 30)
            tryCompare(view(), "interactive", false)
            driver.shoot(about, "about-window-no-notice")
        }

        function test_up_at_the_top_and_down_at_the_end_do_nothing() {
            verify(view().interactive, "the legal notice outgrows the area")
            driver.press(about, Qt.Key_Up)
            compare(view().flicking, false)
            compare(view().contentY, 0)
            driver.press(about, Qt.Key_Down)
            tryVerify(function() { return view().contentY > 0 }, 5000, "Down scrolls")
            tryCompare(view(), "moving", false, 10000)
            view().contentY = view().contentHeight - view().height
            driver.press(about, Qt.Key_Down)
            compare(view().flicking, false)
            compare(view().contentY, view().contentHeight - view().height)
            driver.press(about, Qt.Key_Up)
            tryVerify(function() { return view().contentY < view().contentHeight - view().height }, 5000, "Up scrolls")
            tryCompare(view(), "moving", false, 10000)
        }

        function test_shadow_lines_follow_the_scroll_position() {
            var top = item("shadowTop")
            var bottom = item("shadowBottom")
            var area = item("flickableArea")
            tryCompare(top, "visible", false)
            compare(top.width, area.width + 40)
            compare(top.x, area.x - 20)
            compare(bottom.y, area.y + area.height - 1)
            compare(bottom.opacity, 1)
            // Back from the end of an earlier case, the colour animates.
            tryCompare(bottom, "color", Style.color.dialogForegroundBright)
            view().contentY = 40
            tryCompare(top, "visible", true)
            tryCompare(top, "opacity", 1)
            view().contentY = view().contentHeight - view().height
            compare(bottom.opacity, 0.3)
            tryCompare(bottom, "color", Style.color.dialogForegroundMedium)
            driver.shoot(about, "about-window-end")
            view().contentY = 0
            tryCompare(top, "visible", false)
        }

        function test_the_notice_is_as_high_as_its_word_wrapped_text() {
            // Enough of the notice for lines that wrap, laid out as one text only here.
            var part = legalNotices.fileContent.split("\n").slice(0, 2000).join("\n")
            plainLayout.text = part
            verify(plainLayout.lineCount > 2000, "some lines wrap")
            about.externalText = part
            tryCompare(view(), "contentHeight", plainLayout.height)
            plainLayout.text = ""
        }

        // Wherever the view stands in the notice, it draws the notice's lines there and lays out
        // no more than it shows: the whole notice as one text costs a gigabyte once drawn.
        function test_only_the_lines_in_sight_are_laid_out_data() {
            return [
                {tag: "top", at: 0},
                {tag: "middle", at: 0.5},
                {tag: "end", at: 1},
            ]
        }

        function test_only_the_lines_in_sight_are_laid_out(data) {
            var v = view()
            v.contentY = Math.round((v.contentHeight - v.height) * data.at)
            driver.render(about)
            var shown = item("externalTextItem")
            verify(shown.lineCount <= Math.ceil(v.height / lineHeight) + 1,
                   shown.lineCount + " lines laid out for a view of " + v.height + " pixels")
            // The view is covered: its top rows and its bottom rows hold lines of the notice.
            verify(inkIn(0, lineHeight) > 20, "a line at the top of the view")
            verify(inkIn(v.height - 2 * lineHeight, v.height) > 20, "a line at the bottom of the view")
            if (data.tag === "top")
                verify(shown.text.indexOf(legalNotices.fileContent.substring(0, 40)) === 0)
            if (data.tag === "end")
                verify(shown.text.indexOf(lastNoticeLine()) >= 0, "the notice's last line")
        }

        function test_the_scrollbar_and_the_wheel_reach_the_end_of_the_notice() {
            var v = view()
            var area = item("flickableArea")
            var bar = area.scrollbar
            // A turn of the wheel moves the notice and shows the scrollbar.
            mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
            tryVerify(function() { return v.contentY > 0 }, 5000, "the wheel scrolls down")
            tryCompare(v, "moving", false, 10000)
            tryCompare(bar, "opacity", 1)
            // Its handle dragged past the bottom of its strip: the end of the notice.
            var handle = bar.children[0]
            var grip = handle.y + handle.height / 2
            mouseMove(bar, bar.width / 2, grip)
            mousePress(bar, bar.width / 2, grip)
            for (var step = 1; step <= 10; ++step)
                mouseMove(bar, bar.width / 2, grip + step * (area.height + 40) / 10)
            mouseRelease(bar, bar.width / 2, grip + area.height + 40)
            tryCompare(v, "atYEnd", true)
            tryCompare(v, "moving", false, 10000)
            compare(v.contentY, v.contentHeight - v.height)
            var shown = item("externalTextItem")
            verify(shown.text.indexOf(lastNoticeLine()) >= 0, "the notice's last line laid out")
            // Its last line of ink stands above the empty line that ends the notice.
            verify(inkIn(v.height - 3 * lineHeight, v.height - lineHeight) > 20, "the last line drawn")
            tryCompare(item("shadowBottom"), "color", Style.color.dialogForegroundMedium)
            driver.shoot(about, "about-window-notice-end")
            // The wheel turned up leaves the end, and turned down comes back to it.
            mouseWheel(area, area.width / 2, area.height / 2, 0, 120)
            tryVerify(function() { return !v.atYEnd }, 5000, "the wheel scrolls up")
            tryCompare(v, "moving", false, 10000)
            mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
            tryCompare(v, "atYEnd", true, 10000)
            driver.press(about, Qt.Key_Down)
            compare(v.flicking, false)
        }

        function test_escape_hides_the_window() {
            driver.press(about, Qt.Key_Escape)
            tryCompare(about, "visible", false)
        }
    }
}
