import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"

// The loader behind the sliding captions: a component or an address, a map of values, one
// announcement per load, the previous item gone first, a failed load never shown.
Rectangle {
    id: host
    width: 200
    height: 100
    color: "black"

    property var lifeLog: []

    Component {
        id: box
        Rectangle {
            property string tag: "default"
            color: "red"
            Component.onCompleted: host.lifeLog.push("made")
            Component.onDestruction: host.lifeLog.push("gone " + tag)
        }
    }

    ComponentLoader {
        id: loader
        x: 10
        y: 10
        width: 80
        height: 40
    }

    SignalSpy {
        id: loaded
        target: loader
        signalName: "componentLoaded"
    }

    TestCase {
        name: "ComponentLoader"
        when: windowShown

        function init() {
            loaded.clear()
            host.lifeLog = []
        }

        function test_starts_inactive_and_hidden() {
            var fresh = createTemporaryObject(Qt.createComponent("qrc:/ComponentLoader.qml"), host)
            verify(!fresh.active)
            verify(!fresh.visible)
            compare(fresh.__componentProperties, undefined)
        }

        function test_component_gets_its_values_fills_the_loader_and_shows() {
            var visibleAtSignal = []
            var handler = function() { visibleAtSignal.push(loader.visible, loader.item.tag) }
            loader.componentLoaded.connect(handler)
            loader.load(box, { tag: "first", color: "green" })
            loader.componentLoaded.disconnect(handler)
            compare(loaded.count, 1)
            compare(visibleAtSignal, [true, "first"])
            compare(loader.item.tag, "first")
            compare(loader.item.width, 80)
            compare(loader.item.height, 40)
            var image = grabImage(host)
            compare(image.pixel(50, 30), Qt.rgba(0, 128 / 255, 0, 1))
            compare(image.pixel(5, 5), Qt.rgba(0, 0, 0, 1))
        }

        function test_address_and_no_values() {
            loader.load("qrc:/SorvantaText.qml", { text: "from an address" })
            compare(loaded.count, 1)
            compare(loader.item.text, "from an address")
            compare(loader.item.font.pixelSize, 12)
            loader.load(box)
            compare(loaded.count, 2)
            compare(loader.item.tag, "default")
            compare(loader.source, "")
        }

        function test_second_load_takes_the_first_item_away_before_making_the_next() {
            loader.load(box, { tag: "one" })
            host.lifeLog = []
            var seen = []
            var handler = function() { seen.push(loader.item.tag) }
            loader.componentLoaded.connect(handler)
            loader.load(box, { tag: "two" })
            loader.componentLoaded.disconnect(handler)
            compare(loaded.count, 2)
            compare(seen, ["two"])
            compare(host.lifeLog, ["gone one", "made"])
        }

        function test_a_failed_load_says_nothing_and_stays_hidden() {
            ignoreWarning(new RegExp(".*no-such-label.qml.*"))
            loader.load("qrc:/no-such-label.qml", { tag: "never" })
            compare(loaded.count, 0)
            verify(!loader.visible)
            compare(loader.status, Loader.Error)
        }

        function test_losing_the_focus_takes_it_from_the_item() {
            loader.load(box, { tag: "focused" })
            loader.focus = true
            loader.item.focus = true
            verify(loader.item.focus)
            loader.focus = false
            verify(!loader.item.focus)
        }
    }
}
