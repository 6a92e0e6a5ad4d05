import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The collapsible list section: opening and closing by the bar, the preview switch, the fades and
// hiding the whole section.
Rectangle {
    id: host
    width: 220
    height: 200
    color: Style.color.background

    Column {
        id: column
        width: 220

        SorvantaSectionHeader {
            id: section
            label: "Cameras"
            hasPreviewIcon: true
            headerTitleObjectName: "camerasTitle"

            Rectangle {
                id: contentItem
                width: 220
                height: 40
                color: Style.color.activeMedium
            }
        }
        SorvantaSectionHeader {
            id: empty
            label: "Empty"
        }
    }

    SignalSpy {
        id: previewClicks
        target: section
        signalName: "previewIconClicked"
    }

    TestCase {
        name: "SorvantaSectionHeader"
        when: windowShown

        function bar(item) { return item.children[0] }
        function arrow(item) { return bar(item).children[0] }
        function title(item) { return bar(item).children[1] }
        function previewIcon(item) { return bar(item).children[4] }
        function container(item) { return item.children[1] }

        function init() {
            previewClicks.clear()
            section.groupIsVisible = true
            empty.groupIsVisible = true
            section.isOpen = false
            empty.isOpen = false
            section.hasPreviewIcon = true
            section.previewIconOn = true
            tryCompare(container(section), "height", 0)
            tryCompare(container(empty), "height", 0)
            tryCompare(section, "opacity", 1)
        }

        function test_click_on_the_bar_opens_and_closes() {
            compare(section.height, 20)
            verify(arrow(section).visible)
            compare(String(arrow(section).source), "qrc:/images/icon-groupheader-closed.png")
            mouseClick(section, 60, 10)
            verify(section.isOpen)
            compare(String(arrow(section).source), "qrc:/images/icon-groupheader-open.png")
            tryCompare(section, "height", 20 + 16 + 40 + 16)
            compare(container(section).opacity, 1)
            verify(title(section).font.bold)
            fuzzyCompare(title(section).font.letterSpacing, 0.6, 0.01)
            compare(contentItem.mapToItem(section, 0, 0).y, 20 + 16)
            Screenshots.save(column, "section-open")
            mouseClick(section, 60, 10)
            verify(!section.isOpen)
            tryCompare(container(section), "visible", false)
            compare(section.height, 20)
            verify(!title(section).font.bold)
        }

        function test_section_without_content_is_not_interactive_but_opens_from_outside() {
            verify(!empty.interactive)
            verify(!arrow(empty).visible)
            mouseClick(empty, 60, 10)
            verify(!empty.isOpen, "a click on the bar does nothing")
            empty.isOpen = true
            tryCompare(container(empty), "height", 32)
            section.enabled = false
            verify(!section.interactive, "a disabled section is not interactive either")
            section.enabled = true
        }

        function test_preview_icon_pictures_and_clicks() {
            var icon = previewIcon(section)
            verify(icon.visible && icon.enabled)
            compare(icon.width, 20)
            compare(icon.mapToItem(section, 0, 0).x, 220 - 2 - 20)
            compare(String(icon.source), "qrc:/images/icon-preview-on.png")
            mouseClick(icon)
            compare(previewClicks.count, 1)
            compare(String(icon.source), "qrc:/images/icon-preview-on.png", "the header does not flip it")
            verify(!section.isOpen, "the icon lies above the bar's mouse area")
            section.previewIconOn = false
            compare(String(icon.source), "qrc:/images/icon-preview-off.png")
            section.hasPreviewIcon = false
            verify(!icon.visible && !icon.enabled)
            // The click now lands on the bar.
            mouseClick(section, 220 - 12, 10)
            compare(previewClicks.count, 1)
            verify(section.isOpen)
        }

        function test_closing_fades_in_the_first_half_and_opening_in_the_second() {
            section.isOpen = true
            // Opening: the content stays transparent in the first half while it grows.
            tryVerify(function() { return container(section).height > 20 }, 1000)
            compare(container(section).opacity, 0)
            tryVerify(function() { return container(section).opacity > 0 }, 1000)
            verify(container(section).height > 36, "the fade starts half way")
            tryCompare(container(section), "height", 72)
            compare(container(section).opacity, 1)

            // Closing: gone over the first half, while the content has shrunk only about half way.
            var box = container(section)
            var heightWhenFaded = -1
            // The transition writes its end values once before it starts: only a shrinking box counts.
            var record = function() {
                if (box.opacity === 0 && box.height > 0 && box.height < 72 && heightWhenFaded < 0)
                    heightWhenFaded = box.height
            }
            box.opacityChanged.connect(record)
            section.isOpen = false
            tryCompare(box, "opacity", 0)
            box.opacityChanged.disconnect(record)
            verify(heightWhenFaded > 18 && heightWhenFaded < 54, "height when faded " + heightWhenFaded)
            tryCompare(container(section), "height", 0)
            verify(!container(section).visible)
        }

        function test_hiding_and_showing_restores_is_open() {
            section.isOpen = true
            tryCompare(section, "height", 92)
            section.groupIsVisible = false
            verify(!section.isOpen, "hiding closes")
            tryCompare(section, "visible", false)
            compare(section.height, 0)
            // The column lays out at the next frame.
            tryVerify(function() { return empty.y === 0 }, 1000, "the hidden section takes no room")
            section.groupIsVisible = true
            verify(section.isOpen, "shown again open")
            tryCompare(section, "opacity", 1)
            tryCompare(section, "height", 92)
            verify(section.visible)
        }
    }
}
