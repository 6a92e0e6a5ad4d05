import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The tab selector: its row and bars, the preset selection, selection by click, the click on the
// selected label that unchecks it while the selection stays, and new titles.
Rectangle {
    id: host
    width: 400
    height: 120
    color: "#323232"

    Item {
        width: host.width
        y: 10
        height: 30
        SorvantaTabSelector {
            id: selector
            modelItems: ["Video", "Photo", "Timelapse"]
            selectedTab: 2
        }
    }
    Item {
        width: host.width
        y: 60
        height: 30
        SorvantaTabSelector {
            id: empty
        }
    }
    SignalSpy {
        id: selections
        target: selector
        signalName: "selectedTabChanged"
    }

    TestCase {
        name: "SorvantaTabSelector"
        when: windowShown

        function cell(i) { return selector.children[i] }   // the repeater stands after its cells
        function bar(i) { return cell(i).children[0] }
        function item(i) { return cell(i).children[1] }
        function labelOf(i) {
            var found = null
            function walk(x) {
                if (x.lineHeight === 14 && x.text === item(i).text)
                    found = x
                for (var k = 0; k < x.children.length; ++k)
                    walk(x.children[k])
            }
            walk(item(i))
            return found
        }
        function bright(i) { return String(labelOf(i).color) === String(Style.color.foregroundBrightT) }

        function test_a_preset_selection_and_the_row() {
            compare(selector.modelCount, 3)
            compare(selector.width, 240)
            compare(selector.x, (host.width - 240) / 2)
            verify(!bar(0).visible)
            verify(bar(1).visible)
            verify(bar(2).visible)
            compare(bar(1).mapToItem(selector, 0, 0).x, 80)
            compare(bar(1).text, "|")
            verify(bright(2))
            verify(!bright(0) && !bright(1))
            compare(String(labelOf(0).color), String(Style.color.foregroundT))
            compare(empty.modelCount, 0)
            compare(empty.width, 0)
            Screenshots.save(host, "tabselector-preset")
        }

        function test_clicks_select_and_a_click_on_the_selected_one_unchecks_it() {
            selections.clear()
            mouseClick(labelOf(1), 40, 8)
            compare(selector.selectedTab, 1)
            compare(selections.count, 1)
            verify(bright(1))
            verify(!bright(0) && !bright(2))
            Screenshots.save(host, "tabselector-second")

            // Elsewhere on the label, so that the two clicks make no double click.
            mouseClick(labelOf(1), 10, 8)
            verify(!bright(0) && !bright(1) && !bright(2), "none bright: " + item(0).checked + item(1).checked + item(2).checked + labelOf(1).color)
            compare(selector.selectedTab, 1)
            compare(selections.count, 1)

            mouseClick(labelOf(0), 40, 8)
            compare(selector.selectedTab, 0)
            verify(bright(0))
        }

        function test_new_titles() {
            selector.modelItems = ["A", "B", "C"]
            compare(item(0).text, "A")
            compare(item(2).text, "C")
            selector.modelItems = ["one", "two"]
            compare(selector.modelCount, 2)
            tryCompare(selector, "width", 160)
            compare(item(1).text, "two")
            selector.modelItems = ["Video", "Photo", "Timelapse"]
        }
    }
}
