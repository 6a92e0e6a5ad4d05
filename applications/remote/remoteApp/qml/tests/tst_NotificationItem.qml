import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/qml"

// The notification card on its own: which sequences of show, hide and changeHide leave it open and
// for how long, the close button of a modal card, the hover "Cancel" and its delay, the header's
// alert colour and the height that follows extra items. The host gives the layout names the card
// reads, with the notification view's values.
Rectangle {
    id: host
    width: 330
    height: 560
    color: "#1F2121"

    property int spaceInBeginningOfFirstItem: 48
    property int spaceInEndOfLastItem: 70
    property int notificationItemHeight: 133 + spaceInBeginningOfFirstItem + spaceInEndOfLastItem
    property int showAnimationDuration: 300
    property int changingAnimationDuration: 50
    property bool debug: false

    // When the card last opened and closed, and whether the hover button and the close button ever
    // showed: stamped as it happens.
    property double openedAt: 0
    property double closedAt: 0
    property double hoverShownAt: 0
    property bool closeButtonEverShown: false
    property bool openWhenCloseClicked: true

    Item {
        width: parent.width
        height: 280

        NotificationItem {
            id: card
            onIsOpenChanged: {
                if (isOpen)
                    host.openedAt = Date.now()
                else
                    host.closedAt = Date.now()
            }
            onCloseClicked: host.openWhenCloseClicked = isOpen
        }
    }
    Item {
        y: 280
        width: parent.width
        height: 280

        NotificationItem {
            id: tallCard
            Rectangle {
                width: 50
                height: 50
                color: "#3689A8"
            }
        }
    }

    SignalSpy {
        id: closeClicks
        target: card
        signalName: "closeClicked"
    }
    SignalSpy {
        id: cancelClicks
        target: card
        signalName: "hoverButtonClicked"
    }

    // A bounded wait for time to pass where nothing is meant to happen.
    Timer {
        id: quietTime
    }
    SignalSpy {
        id: quietTimeOver
        target: quietTime
        signalName: "triggered"
    }

    function message(fields) {
        var m = { title: "Connecting", subtitle: "Searching for cameras", timeOut: 5000,
                  icon: "qrc:/images/icon-notification-attempting.png", mode: 3, ellipsis: false,
                  hasHoverButton: false }
        for (var key in fields)
            m[key] = fields[key]
        return m
    }

    TestCase {
        name: "NotificationItem"
        when: windowShown

        function initTestCase() {
            var hoverItem = findChild(card, "hoverButtonItem")
            hoverItem.visibleChanged.connect(function() {
                if (hoverItem.visible && host.hoverShownAt === 0)
                    host.hoverShownAt = Date.now()
            })
            var closeButton = findChild(card, "closeButton")
            closeButton.visibleChanged.connect(function() {
                if (closeButton.visible)
                    host.closeButtonEverShown = true
            })
        }

        function quiet(ms) {
            quietTimeOver.clear()
            quietTime.interval = ms
            quietTime.restart()
            quietTimeOver.wait(ms + 5000)
        }

        function init() {
            card.hide()
            card.isModal = false
            card.autoHides = true
            tryCompare(card, "height", 0)
            host.openedAt = 0
            host.closedAt = 0
            host.hoverShownAt = 0
            host.closeButtonEverShown = false
            closeClicks.clear()
            cancelClicks.clear()
            mouseMove(host, host.width - 1, host.height - 1)
        }

        // Each row: the card's flags, then steps ("show" with a time-out, "hide", "changeHide",
        // "quiet" for a pause), then what holds at the end: open or not, and the shortest time the
        // card stayed open after the last show (closing may come late on a loaded machine, never
        // early).
        function test_sequences_data() {
            return [
                { tag: "modal never hides, whatever the time-out", modal: true, autoHides: true,
                  steps: [["show", 300], ["quiet", 900]], open: true, closeButton: true },
                { tag: "without auto-hide the card stays open", modal: false, autoHides: false,
                  steps: [["show", 300], ["quiet", 900]], open: true, closeButton: false },
                { tag: "a plain card hides after its time-out", modal: false, autoHides: true,
                  steps: [["show", 400]], open: false, openFor: 400, closeButton: false },
                { tag: "a second show restarts the time-out", modal: false, autoHides: true,
                  steps: [["show", 800], ["quiet", 500], ["show", 800]], open: false, openFor: 800,
                  closeButton: false },
                { tag: "hide stops the timer, a later show starts afresh", modal: false, autoHides: true,
                  steps: [["show", 300], ["hide"], ["show", 900]], open: false, openFor: 900,
                  closeButton: false },
                { tag: "changeHide then show opens again", modal: false, autoHides: false,
                  steps: [["show", 5000], ["changeHide"], ["show", 5000]], open: true, closeButton: false },
                { tag: "changeHide then hide closes", modal: false, autoHides: false,
                  steps: [["show", 5000], ["changeHide"], ["hide"]], open: false, closeButton: false },
            ]
        }

        function test_sequences(row) {
            card.isModal = row.modal
            card.autoHides = row.autoHides
            var lastShow = 0
            for (var i = 0; i < row.steps.length; ++i) {
                var step = row.steps[i]
                if (step[0] === "show") {
                    card.show(host.message({ timeOut: step[1] }))
                    lastShow = Date.now()
                    tryCompare(card, "height", 221)
                } else if (step[0] === "quiet") {
                    quiet(step[1])
                } else if (step[0] === "hide") {
                    card.hide()
                } else {
                    card.changeHide()
                }
            }
            if (row.open) {
                verify(card.isOpen)
                compare(card.state, "open")
                tryCompare(findChild(card, "content"), "opacity", 1)
                tryCompare(card, "height", 221)
            } else {
                tryCompare(card, "isOpen", false, 5000)
                tryCompare(card, "height", 0)
                if (row.openFor !== undefined)
                    verify(host.closedAt - lastShow >= row.openFor - 20,
                           "closed " + (host.closedAt - lastShow) + " ms after the last show")
            }
            compare(host.closeButtonEverShown, row.closeButton)
        }

        function test_changeHide_then_hide_collapses_at_once() {
            card.autoHides = false
            card.show(host.message({}))
            tryCompare(findChild(card, "content"), "opacity", 1)
            card.changeHide()
            tryCompare(findChild(card, "content"), "opacity", 0)
            compare(card.height, 221, "changing keeps the height")
            card.hide()
            compare(card.height, 0, "no animation from changing to closed")
        }

        function test_close_button_hides_then_signals() {
            card.isModal = true
            host.openWhenCloseClicked = true
            card.show(host.message({ title: "WI-FI IS DISABLED" }))
            var button = findChild(card, "closeButton")
            tryCompare(button, "opacity", 1)
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button, button.width / 2, button.height / 2)
            compare(closeClicks.count, 1)
            compare(host.openWhenCloseClicked, false, "the card was closed when the signal came")
            tryCompare(card, "height", 0)
            verify(!button.visible)
        }

        // Real pointer moves over the open card, a few a second, until the button shows or 5 s pass.
        function restPointerOnCard(until) {
            var step = 0
            while (Date.now() < until && host.hoverShownAt === 0) {
                mouseMove(card, 40 + (step++ % 2), 40)
                wait(100)
            }
        }

        function test_hover_cancel_after_2000_ms_only_with_hasHoverButton() {
            card.autoHides = false
            card.show(host.message({ hasHoverButton: false }))
            tryCompare(card, "height", 221)
            restPointerOnCard(Date.now() + 2600)
            compare(host.hoverShownAt, 0, "no hover button for a message without one")

            var shownAt = Date.now()
            card.show(host.message({ hasHoverButton: true }))
            restPointerOnCard(shownAt + 5000)
            verify(host.hoverShownAt > 0, "the hover button showed")
            verify(host.hoverShownAt - shownAt >= 2000, "shown " + (host.hoverShownAt - shownAt) + " ms after show")
            var item = findChild(card, "hoverButtonItem")
            tryCompare(item, "opacity", 1)
            Screenshots.save(host, "card-hover-cancel")
            var button = findChild(card, "hoverButton")
            mouseMove(button, button.width / 2, button.height / 2)
            mouseClick(button, button.width / 2, button.height / 2)
            compare(cancelClicks.count, 1)

            mouseMove(host, host.width - 1, host.height - 1)
            tryCompare(item, "visible", false)
            // A new showing takes the button away at once and waits again.
            mouseMove(card, 40, 40)
            tryCompare(item, "opacity", 1)
            card.show(host.message({ hasHoverButton: true }))
            mouseMove(card, 41, 40)
            tryCompare(item, "visible", false)
        }

        function headerHasAlertRed(image) {
            for (var y = 48; y < 72; ++y)
                for (var x = 60; x < 270; ++x) {
                    var c = image.pixel(x, y)
                    if (c.r > 0.85 && c.g < 0.25 && c.b < 0.25)
                        return true
                }
            return false
        }

        function test_header_colour_by_mode_data() {
            return [
                { tag: "active", mode: 0, red: false },
                { tag: "alert", mode: 1, red: true },
                { tag: "remote", mode: 2, red: false },
                { tag: "attempting", mode: 3, red: false },
            ]
        }

        function test_header_colour_by_mode(row) {
            card.autoHides = false
            var icons = ["success", "warning", "remote", "attempting"]
            card.show(host.message({ title: "Connection lost!", mode: row.mode, ellipsis: row.mode === 3,
                                     icon: "qrc:/images/icon-notification-" + icons[row.mode] + ".png" }))
            tryCompare(findChild(card, "content"), "opacity", 1)
            var image = grabImage(card)
            compare(headerHasAlertRed(image), row.red)
            Screenshots.save(host, "card-mode-" + row.tag)
        }

        function test_extra_items_make_the_open_card_taller() {
            card.autoHides = false
            tallCard.autoHides = false
            card.show(host.message({}))
            tallCard.show(host.message({}))
            tryCompare(card, "height", 221)
            tryCompare(tallCard, "height", 271)
            tallCard.hide()
            tryCompare(tallCard, "height", 0)
        }
    }
}
