import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import TextFileLoader 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The About window as the main window fills it, with the program's own legal notice: the version
// line with and without a build, the notice's title and scroll area that go with an empty notice,
// the keys at both ends of the text, the shadow lines and Escape.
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

    TestCase {
        id: testCase
        name: "SorvantaAboutWindow"
        when: windowShown

        function item(name) { return findChild(about.contentItem, name) }
        function view() { return item("flickableArea").flickable }
        function topOf(name) { return item(name).mapToItem(about.contentItem, 0, 0).y }
        function bottomOf(name) { return topOf(name) + item(name).height }
        function baseline(name) { return topOf(name) + item(name).baselineOffset }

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
            compare(top.visible, false)
            compare(top.width, area.width + 40)
            compare(top.x, area.x - 20)
            compare(bottom.y, area.y + area.height - 1)
            compare(bottom.opacity, 1)
            compare(bottom.color, Style.color.dialogForegroundBright)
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

        function test_escape_hides_the_window() {
            driver.press(about, Qt.Key_Escape)
            tryCompare(about, "visible", false)
        }
    }
}
