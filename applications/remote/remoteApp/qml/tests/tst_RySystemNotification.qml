import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's system notification: hiding itself after its time-out unless modal, a time-out
// that runs to its end once started, the close button of a modal one, content swapped in place.
// Each test makes its own notifications: a started time-out outlives hide() by design.
Rectangle {
    id: host
    width: 420
    height: 520
    color: Style.color.background

    Component {
        id: notificationComponent
        RySystemNotification {
            width: 400
            x: 10
            y: 10
        }
    }

    SignalSpy {
        id: closeClicks
        signalName: "clicked"
    }

    TestCase {
        name: "RySystemNotification"
        when: windowShown

        readonly property string warning: "images/icon-notification-warning.png"
        readonly property string log: "will hide automatically"

        function make(properties) { return createTemporaryObject(notificationComponent, host, properties) }
        function closeButton(n) { return n.children[0] }
        function content(n) { return n.children[1] }
        function titleText(n) { return content(n).children[1] }
        function icon(n) { return content(n).children[3] }
        function subtitleText(n) { return content(n).children[5] }
        function opened(n) {
            tryCompare(content(n), "opacity", 1)
            compare(n.height, content(n).height)
        }

        function init() {
            mouseMove(host, host.width - 2, host.height - 1)
            mouseMove(host, host.width - 1, host.height - 1)
            clearConsoleMessages()
        }

        function test_starts_closed_with_its_defaults() {
            var n = make({})
            compare(n.state, "closed")
            compare(n.height, 0)
            verify(!n.isOpen)
            verify(!content(n).visible)
            verify(!closeButton(n).visible)
            compare(n.timeOut, 5000)
            compare(n.title, "System Notification")
            compare(n.subtitle, "System notification informative subtitle")
            compare(String(n.icon), "qrc:/images/icon-notification-warning.png")
        }

        function test_a_non_modal_one_logs_once_and_hides_after_its_time_out() {
            var n = make({ timeOut: 700 })
            var start = Date.now()
            n.show("Battery low", warning, "Connect the charger")
            compare(n.isOpen, true)
            compare(n.state, "open")
            compare(consoleMessageCount(log), 1)
            verify(!closeButton(n).visible)
            compare(n.height, 0, "the block grows from nothing")
            compare(content(n).opacity, 0)
            opened(n)
            compare(titleText(n).text, "Battery low")
            compare(titleText(n).font.capitalization, Font.AllUppercase)
            compare(subtitleText(n).text, "Connect the charger")
            compare(icon(n).status, Image.Ready)
            compare(icon(n).width, 70)
            compare(icon(n).x, (400 - 70) / 2)
            Screenshots.save(n, "notification-open")
            tryCompare(n, "isOpen", false, 3000)
            var took = Date.now() - start
            verify(took >= 700, "closed after " + took + " ms")
            compare(n.state, "closed")
            verify(!content(n).visible)
            compare(consoleMessageCount(log), 1)
            tryCompare(n, "height", 0)
        }

        // Both stay open past the time-out of a reference that hides itself.
        function test_what_does_not_hide_itself_data() {
            return [
                { tag: "modal", properties: { isModal: true }, closeButton: true },
                { tag: "not auto-hiding", properties: { autoHides: false }, closeButton: false },
            ]
        }

        function test_what_does_not_hide_itself(data) {
            var properties = data.properties
            properties.timeOut = 200
            var n = make(properties)
            var reference = make({ timeOut: 200, y: 300 })
            n.show("Card full", warning, "Insert another card")
            compare(consoleMessageCount(log), 0)
            reference.show("Reference", warning, "")
            tryCompare(reference, "isOpen", false, 2000)
            verify(n.isOpen)
            opened(n)
            compare(closeButton(n).visible, data.closeButton)
            if (data.closeButton) {
                compare(closeButton(n).opacity, 1)
                var corner = closeButton(n).mapToItem(n, 0, 0)
                compare(corner.x + 50, 400)
                compare(corner.y, 0)
                mouseMove(closeButton(n), 37, 13)
                Screenshots.save(n, "notification-modal-open")
                closeClicks.target = closeButton(n)
                closeClicks.clear()
                mouseClick(closeButton(n), 37, 13)
                compare(closeClicks.count, 1)
            } else {
                n.hide()
            }
            verify(!n.isOpen)
            compare(n.state, "closed")
            verify(!closeButton(n).visible)
            tryCompare(n, "height", 0)
        }

        // Opening again, while open or after hide(), swaps the texts at once and does not restart
        // the time-out: it closes with a reference opened at the same time.
        function test_opened_again_it_closes_at_the_first_time_out_data() {
            return [
                { tag: "while open", hideFirst: false, logs: 2 },
                { tag: "after hide", hideFirst: true, logs: 3 },
            ]
        }

        function test_opened_again_it_closes_at_the_first_time_out(data) {
            var n = make({ timeOut: 1200 })
            var reference = make({ timeOut: 1200, y: 300 })
            n.show("First", warning, "")
            reference.show("Reference", warning, "")
            opened(n)
            var height = n.height
            if (data.hideFirst) {
                n.hide()
                verify(!n.isOpen)
            }
            n.show("Second", warning, "Again")
            verify(n.isOpen)
            compare(titleText(n).text, "Second")
            compare(subtitleText(n).text, "Again")
            if (!data.hideFirst) {
                compare(content(n).opacity, 1, "no animation")
                compare(n.height, height)
            }
            compare(consoleMessageCount(log), data.logs, "each opening logs")
            tryCompare(reference, "isOpen", false, 3000)
            // A restarted time-out would keep it open at least 600 ms longer.
            tryCompare(n, "isOpen", false, 300)
        }

        function test_change_on_a_closed_one_skips_the_height_animation_data() {
            return [
                { tag: "show grows", change: false },
                { tag: "change is at full height at once", change: true },
            ]
        }

        function test_change_on_a_closed_one_skips_the_height_animation(data) {
            var n = make({ autoHides: false })
            if (data.change)
                n.change("Changed", warning, "In place", false, false, 0)
            else
                n.show("Shown", warning, "Grown")
            compare(n.state, "open")
            verify(n.isOpen)
            compare(content(n).opacity, 0)
            if (data.change)
                compare(n.height, content(n).height)
            else
                compare(n.height, 0)
            opened(n)
        }

        function test_change_on_an_open_one_fades_the_new_content_in() {
            var n = make({ isModal: true })
            n.show("Before", warning, "")
            opened(n)
            var height = n.height
            n.change("After", warning, "Swapped", false, false, 0)
            compare(n.state, "open")
            compare(titleText(n).text, "After")
            compare(content(n).opacity, 0, "the new texts start from nothing")
            compare(n.height, height)
            verify(closeButton(n).visible)
            compare(closeButton(n).opacity, 1, "the close button stays")
            tryCompare(content(n), "opacity", 1)
        }

        function test_change_time_out_data() {
            return [
                { tag: "zero keeps it", timeOut: 0, expected: 250 },
                { tag: "omitted keeps it", timeOut: undefined, expected: 250 },
                { tag: "another replaces it", timeOut: 120, expected: 120 },
            ]
        }

        function test_change_time_out(data) {
            var n = make({ timeOut: 250, isModal: true })
            if (data.timeOut === undefined)
                n.change("Title", warning, "Subtitle", false, false)
            else
                n.change("Title", warning, "Subtitle", false, false, data.timeOut)
            compare(n.timeOut, data.expected)
        }

        function test_change_modality_data() {
            return [
                { tag: "false keeps a modal one modal", modal: true, argument: false, expected: true },
                { tag: "true makes it modal", modal: false, argument: true, expected: true },
                { tag: "false keeps a non-modal one", modal: false, argument: false, expected: false },
            ]
        }

        function test_change_modality(data) {
            var n = make({ isModal: data.modal, autoHides: false })
            n.show("Title", warning, "Subtitle")
            n.change("Changed", warning, "Subtitle", data.argument, false, 0)
            compare(n.isModal, data.expected)
            compare(closeButton(n).visible, data.expected)
        }

        function test_change_with_auto_hiding_hides_even_a_modal_one() {
            var n = make({ isModal: true, autoHides: false })
            n.show("Title", warning, "Subtitle")
            n.change("Changed", warning, "Subtitle", false, true, 150)
            verify(n.autoHides)
            compare(consoleMessageCount(log), 0, "modal: nothing is logged")
            tryCompare(n, "isOpen", false, 2000)
        }
    }
}
