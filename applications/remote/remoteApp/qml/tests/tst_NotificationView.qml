import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/qml"

// The notification view's queue: messages a second apart after the start-up pause, the playback
// refresh that updates its open card in place, a payload that stays with its message, a type of
// its own going to the general card, and the network card's Cancel, which purges the queued
// network messages and leaves the others to be shown. Each case gets a fresh view, as only the
// first message after start-up waits.
Rectangle {
    id: host
    width: 330
    height: 900
    color: "#1F2121"

    property bool debug: false
    // The camera manager as far as the network card's Cancel uses it.
    QtObject {
        id: manager
        property int disconnects: 0
        function disconnect() { ++disconnects }
    }
    property var gCameraManager: manager

    Component {
        id: viewComponent
        NotificationView {
            anchors.top: parent.top
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 10
            anchors.rightMargin: 10
        }
    }

    // Each header a card took, with when it took it.
    property var shown: []

    TestCase {
        name: "NotificationView"
        when: windowShown

        property var view: null

        function card(name) { return findChild(view, name) }

        function makeView(properties) {
            view = createTemporaryObject(viewComponent, host, properties || {})
            host.shown = []
            var names = ["notificationItemSdi", "notificationItemNetwork", "notificationItemGeneral"]
            names.forEach(function(name) {
                var item = card(name)
                item.headertextChanged.connect(function() {
                    host.shown.push({ card: name, text: item.headertext, at: Date.now() })
                })
            })
            return view
        }

        function init() {
            manager.disconnects = 0
            mouseMove(host, host.width - 1, host.height - 1)
        }

        function test_three_messages_about_a_second_apart() {
            makeView()
            var requested = Date.now()
            view.showNotificationId(view.typeNetwork, 3)
            view.showNotificationId(view.typeSdi, 0)
            view.showNotificationId(view.typeGeneral, 0)
            tryVerify(function() { return host.shown.length === 3 }, 8000)
            var expected = [["notificationItemNetwork", "Connecting", 1000],
                            ["notificationItemSdi", "PLAYBACK", 2000],
                            ["notificationItemGeneral", "General title", 3000]]
            // The queue's pauses are animations, which start from the animation clock's last tick
            // and so may end a frame or two before the wall clock says.
            for (var i = 0; i < 3; ++i) {
                compare(host.shown[i].card, expected[i][0])
                compare(host.shown[i].text, expected[i][1])
                var after = host.shown[i].at - requested
                verify(after >= expected[i][2] - 100 && after < expected[i][2] + 1500,
                       expected[i][1] + " shown " + after + " ms after the request")
                if (i > 0)
                    verify(host.shown[i].at - host.shown[i - 1].at >= 900, "a second apart")
            }
            tryCompare(card("notificationItemGeneral"), "height", 221)
            tryCompare(findChild(card("notificationItemGeneral"), "content"), "opacity", 1)
            Screenshots.save(host, "view-three-cards")
        }

        function test_playback_refresh_updates_the_open_card_in_place() {
            makeView({ startupMessagesDelay: 0 })
            var sdi = card("notificationItemSdi")
            var stamp = 1734633600000
            view.showNotificationId(view.typeSdi, 1, { type: "subtitle", data: stamp })
            tryCompare(sdi, "isOpen", true)
            compare(sdi.statustext, String(stamp))
            // While the first run still waits out its second, the refresh bypasses the queue.
            view.showNotificationId(view.typeSdi, 1, { type: "subtitle", data: stamp + 1000 })
            compare(sdi.statustext, String(stamp + 1000), "taken at once")
            compare(sdi.state, "open", "no change fade")
            compare(host.shown.length, 1)
        }

        function test_a_payload_stays_with_its_message() {
            makeView({ startupMessagesDelay: 0, messagesQueueDelay: 100 })
            var general = card("notificationItemGeneral")
            view.showNotificationId(view.typeGeneral, 0, { type: "subtitle", data: "Camera storage full" })
            tryCompare(general, "statustext", "Camera storage full")
            general.hide()
            view.showNotificationId(view.typeGeneral, 0)
            tryCompare(general, "isOpen", true)
            compare(general.statustext, "Camera storage full")
        }

        function test_a_new_message_for_an_open_card_fades_its_content_first() {
            makeView({ startupMessagesDelay: 0, messagesQueueDelay: 200 })
            var network = card("notificationItemNetwork")
            var content = findChild(network, "content")
            view.showNotificationId(view.typeNetwork, 3)
            tryCompare(content, "opacity", 1)
            // Past the run's pause, so that the queue is idle again.
            tryVerify(function() { return Date.now() - host.shown[0].at > 400 })
            var requested = Date.now()
            view.showNotificationId(view.typeNetwork, 1)
            compare(network.state, "changing", "the old content fades out first")
            compare(network.headertext, "Connecting")
            tryCompare(network, "headertext", "Connected")
            var after = host.shown[1].at - requested
            verify(after >= 60, "the new content came " + after + " ms after the request")
            compare(network.state, "open")
            tryCompare(content, "opacity", 1)
            compare(network.statustext, "Reading camera status")
        }

        function test_a_message_given_field_by_field() {
            makeView({ startupMessagesDelay: 0 })
            var general = card("notificationItemGeneral")
            general.ellipsis = true
            view.showNotification(view.typeGeneral, "Low storage level", "Please prepare to stop capturing",
                                  "qrc:/images/icon-notification-warning.png", 1, 5000)
            tryCompare(general, "isOpen", true)
            compare(general.headertext, "Low storage level")
            compare(general.statustext, "Please prepare to stop capturing")
            compare(general.mode, general.modeAlert)
            verify(!general.ellipsis)
            verify(!general.hasHoverButton)
        }

        function test_a_type_of_its_own_goes_to_the_general_card() {
            makeView({ startupMessagesDelay: 0 })
            view.showNotificationId(7, 0)
            tryCompare(card("notificationItemGeneral"), "isOpen", true)
            compare(card("notificationItemGeneral").headertext, "General title")
            verify(!card("notificationItemNetwork").isOpen)
            verify(!card("notificationItemSdi").isOpen)
        }

        function test_cancel_purges_queued_network_messages_and_shows_the_rest() {
            // A long pause between messages, so that the others still wait when Cancel is clicked.
            makeView({ startupMessagesDelay: 0, messagesQueueDelay: 4000 })
            var network = card("notificationItemNetwork")
            view.showNotificationId(view.typeNetwork, 3)
            tryCompare(network, "isOpen", true)
            var shownAt = Date.now()
            view.showNotificationId(view.typeNetwork, 5)
            view.showNotificationId(view.typeNetwork, 0)
            view.showNotificationId(view.typeSdi, 0)

            var hoverItem = findChild(network, "hoverButtonItem")
            var step = 0
            while (!hoverItem.visible && Date.now() - shownAt < 3500) {
                mouseMove(network, 60 + (step++ % 2), 60)
                wait(100)
            }
            tryCompare(hoverItem, "opacity", 1)
            var button = findChild(network, "hoverButton")
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button, button.width / 2, button.height / 2)
            compare(manager.disconnects, 1)
            verify(!network.isOpen)
            mouseMove(host, host.width - 1, host.height - 1)

            var sdi = card("notificationItemSdi")
            tryCompare(sdi, "isOpen", true, 8000)
            compare(sdi.headertext, "PLAYBACK", "the SDI message on its card")
            verify(!network.isOpen)
            var texts = host.shown.map(function(entry) { return entry.text })
            compare(texts.join(","), "Connecting,PLAYBACK")
        }
    }
}
