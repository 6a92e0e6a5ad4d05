import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The message dialog in a real window: the button descriptors and their warnings, the row's
// widths, Return, Escape and Tab, the dispatch and closing, the icon and text layout, rebuilding
// the row, the reset on hide, and the collapsible details area with its window growth.
Item {
    id: host
    width: 100
    height: 60

    Window {
        id: mainWindow
        x: 200
        y: 100
        width: 900
        height: 700
        color: "#303030"
        visible: true
    }

    SorvantaMessageDialog {
        id: dialog
        title: "Message"
        text: "Update the camera?"
    }

    property var received: []
    property bool visibleInHandler: true
    Connections {
        target: dialog
        function onAccept(button) { host.record("accept", button) }
        function onReject(button) { host.record("reject", button) }
        function onDiscard(button) { host.record("discard", button) }
        function onHelp(button) { host.record("help", button) }
        function onYes(button) { host.record("yes", button) }
        function onNo(button) { host.record("no", button) }
    }
    function record(signalName, button) {
        visibleInHandler = dialog.visible
        received.push(signalName + ":" + button.label)
    }

    TestCase {
        name: "SorvantaMessageDialog"
        when: windowShown

        function body() { return dialog.contentItem.children[1].children[0] }
        function child(index) { return body().children[index] }
        function iconBox() { return child(1) }
        function primary() { return child(2) }
        function informative() { return child(3) }
        function slot() { return child(4) }
        function details() { return child(5) }
        function row() { return child(6) }
        function rowButtons() {
            var list = []
            for (var i = 0; i < row().children.length; ++i)
                if (row().children[i].hasOwnProperty("buttonLabel"))
                    list.push(row().children[i])
            return list
        }
        function strip() { return details().children[0] }
        function triangle() { return strip().children[0] }
        function label() { return strip().children[1] }
        function view() { return details().children[1] }
        function baseline(item) { return item.y + item.baselineOffset }
        function frame() { return dialog.__panel }

        function openActive() {
            dialog.open()
            tryVerify(function() {
                if (windowProperties.focusWindow !== dialog)
                    dialog.requestActivate()
                return windowProperties.focusWindow === dialog && body().activeFocus
            }, 5000, "the dialog has the keys")
        }
        // Other test windows on the display may take the activation between two keys.
        function press(key) {
            tryVerify(function() {
                if (windowProperties.focusWindow !== dialog || !dialog.activeFocusItem)
                    dialog.requestActivate()
                return windowProperties.focusWindow === dialog && dialog.activeFocusItem !== null
            }, 5000, "the dialog has the keys")
            verify(sendKey(dialog.contentItem, key, true, false))
            verify(sendKey(dialog.contentItem, key, false, false))
        }
        function openDetails() {
            mouseClick(strip(), strip().width / 2, 5)
            tryCompare(details(), "state", "open")
            tryCompare(dialog, "_transitionRunning", false)
        }
        function shoot(name) {
            // A change makes sure that a frame comes, so the window is drawn before it is grabbed.
            body().opacity = 0.99
            verify(waitForRendering(dialog.contentItem, 5000), "the dialog is drawn")
            body().opacity = 1
            compare(grabImage(frame()).alpha(dialog.width / 2, 30), 255)
            Screenshots.save(frame(), name)
        }

        function init() {
            received = []
            visibleInHandler = true
            clearConsoleMessages()
        }

        function cleanup() {
            dialog.close()
            tryCompare(dialog, "_transitionRunning", false)
            dialog.manualClose = false
            dialog.icon = dialog.noIcon
            dialog.customIconUrl = ""
            dialog.informativeText = ""
            dialog.detailedText = ""
            dialog.detailsHeight = 150
            dialog.text = "Update the camera?"
            dialog.buttons = []
        }

        function test_invalid_descriptors_are_skipped_with_a_warning_data() {
            return [
                { tag: "a string entry", entry: "Yes", message: "Invalid button provided (Yes)", kept: 1 },
                { tag: "no type", entry: { label: "Typeless" }, message: "Invalid button type: undefined (undefined) ",
                  kept: 1 },
                { tag: "a string type", entry: { type: "0", label: "Text type" }, message: "Invalid button type: string (0) ",
                  kept: 1 },
                { tag: "a number label", entry: { type: 0, label: 5 }, message: "Setting default label for button", kept: 2,
                  text: "Close" },
                { tag: "no label", entry: { type: 1 }, message: "Setting default label for button", kept: 2, text: "Close" },
            ]
        }
        function test_invalid_descriptors_are_skipped_with_a_warning(data) {
            dialog.buttons = [data.entry, { type: dialog.acceptButton, label: "OK" }]
            compare(consoleMessageCount(data.message), 1, consoleMessages().join(" | "))
            compare(dialog._buttons.length, data.kept)
            var buttons = rowButtons()
            compare(buttons.length, data.kept)
            compare(buttons[buttons.length - 1].text, "OK")
            if (data.text !== undefined)
                compare(buttons[0].text, data.text)
        }

        function test_flags_that_are_not_booleans_become_false() {
            var descriptor = { type: dialog.acceptButton, label: "OK", default: "yes", defaultAccept: 1, defaultReject: null,
                enabled: true }
            dialog.buttons = [descriptor]
            compare(descriptor.default, false)
            compare(descriptor.defaultAccept, false)
            compare(descriptor.defaultReject, false)
            var button = rowButtons()[0]
            compare(button.mode, button.normalMode)
            compare(button.enabled, true)
            compare(dialog._returnButton, undefined)
            compare(dialog._escapeButton, undefined)
        }

        function test_row_widths_data() {
            return [
                { tag: "none", buttons: [], widths: [], contentWidth: 420 },
                { tag: "two", buttons: [{ type: 0, label: "OK" }, { type: 1, label: "Cancel" }], widths: [200, 200],
                  contentWidth: 420 },
                { tag: "three", buttons: [{ type: 4, label: "Yes" }, { type: 5, label: "No" }, { type: 2, label: "Drop" }],
                  widths: [140, 140, 140], contentWidth: 460 },
                { tag: "own width", buttons: [{ type: 0, label: "OK", width: 260 }, { type: 1, label: "Cancel" }],
                  widths: [260, 200], contentWidth: 420 },
            ]
        }
        function test_row_widths(data) {
            dialog.buttons = data.buttons
            var buttons = rowButtons()
            compare(buttons.length, data.widths.length)
            for (var i = 0; i < buttons.length; ++i)
                compare(buttons[i].width, data.widths[i])
            compare(dialog.contentWidth, data.contentWidth)
            compare(dialog.width, data.contentWidth + 100)
            if (data.widths.length === 3) {
                dialog.open()
                shoot("message-three-buttons")
            }
        }

        function test_return_and_escape_press_their_owners() {
            dialog.buttons = [{ type: dialog.rejectButton, label: "Cancel", defaultReject: true },
                              { type: dialog.acceptButton, label: "Update", default: true, defaultAccept: true }]
            var buttons = rowButtons()
            compare(buttons[1].mode, buttons[1].activemode)
            compare(buttons[0].mode, buttons[0].normalMode)
            openActive()
            shoot("message-two-buttons")
            press(Qt.Key_Return)
            compare(received, ["accept:Update"])
            compare(visibleInHandler, false)
            compare(dialog.visible, false)
            openActive()
            press(Qt.Key_Escape)
            compare(received, ["accept:Update", "reject:Cancel"])
            compare(dialog.visible, false)
        }

        function test_tab_target_data() {
            return [
                { tag: "two default-accept", buttons: [{ type: 0, label: "First", defaultAccept: true },
                                                       { type: 4, label: "Second", defaultAccept: true }],
                  target: 1, returnOwner: "accept:First" },
                { tag: "default-reject first", buttons: [{ type: 1, label: "Cancel", defaultReject: true },
                                                         { type: 0, label: "OK", defaultAccept: true }],
                  target: 1, returnOwner: "accept:OK" },
                { tag: "default-reject only", buttons: [{ type: 1, label: "Cancel", defaultReject: true },
                                                        { type: 0, label: "OK" }],
                  target: 0, returnOwner: "" },
            ]
        }
        function test_tab_target(data) {
            dialog.manualClose = true
            dialog.buttons = data.buttons
            openActive()
            press(Qt.Key_Tab)
            var buttons = rowButtons()
            tryCompare(buttons[data.target], "activeFocus", true)
            press(Qt.Key_Return)
            compare(received, data.returnOwner === "" ? [] : [data.returnOwner])
        }

        function test_space_on_a_tabbed_button_while_return_presses_the_owner() {
            dialog.manualClose = true
            dialog.buttons = [{ type: dialog.acceptButton, label: "OK", defaultAccept: true },
                              { type: dialog.discardButton, label: "Discard" }]
            openActive()
            press(Qt.Key_Tab)
            press(Qt.Key_Tab)
            tryCompare(rowButtons()[1], "activeFocus", true)
            press(Qt.Key_Space)
            compare(received, ["discard:Discard"])
            press(Qt.Key_Return)
            compare(received, ["discard:Discard", "accept:OK"])
            compare(dialog.visible, true)
        }

        function test_return_on_a_disabled_owner_does_nothing() {
            dialog.buttons = [{ type: dialog.acceptButton, label: "OK", defaultAccept: true,
                                enabled: function() { return false } }]
            compare(rowButtons()[0].enabled, false)
            openActive()
            press(Qt.Key_Return)
            compare(received, [])
            compare(dialog.visible, true)
        }

        function test_dispatch_and_closing_data() {
            return [
                { tag: "accept", type: 0, manualClose: false, signalName: "accept", closes: true },
                { tag: "accept, manual close", type: 0, manualClose: true, signalName: "accept", closes: false },
                { tag: "no", type: 5, manualClose: false, signalName: "no", closes: true },
                { tag: "help", type: 3, manualClose: false, signalName: "help", closes: false },
                { tag: "help, manual close", type: 3, manualClose: true, signalName: "help", closes: false },
            ]
        }
        function test_dispatch_and_closing(data) {
            dialog.manualClose = data.manualClose
            dialog.buttons = [{ type: data.type, label: "Press" }]
            dialog.open()
            tryCompare(dialog, "visible", true)
            mouseClick(rowButtons()[0])
            compare(received, [data.signalName + ":Press"])
            compare(visibleInHandler, !data.closes)
            compare(dialog.visible, !data.closes)
        }

        function test_unknown_type_only_logs() {
            dialog.buttons = [{ type: 9, label: "Odd" }]
            dialog.open()
            tryCompare(dialog, "visible", true)
            mouseClick(rowButtons()[0])
            compare(consoleMessageCount("Invalid button type: 9"), 1, consoleMessages().join(" | "))
            compare(received, [])
            compare(dialog.visible, true)
        }

        function test_label_function_is_followed() {
            var source = Qt.createQmlObject('import QtQuick 2.5; QtObject { property string word: "Start" }', host)
            dialog.buttons = [{ type: 0, label: function() { return source.word } }]
            compare(rowButtons()[0].text, "Start")
            source.word = "Restart"
            compare(rowButtons()[0].text, "Restart")
            source.destroy()
        }

        function test_icon_and_baselines_data() {
            return [
                { tag: "success", icon: 1, url: "", source: "qrc:/images/icon-dialog-success-60.png", box: true },
                { tag: "warning", icon: 2, url: "", source: "qrc:/images/icon-dialog-warning-60.png", box: true },
                { tag: "critical", icon: 3, url: "", source: "qrc:/images/icon-dialog-critical-60.png", box: true },
                { tag: "placeholder", icon: 4, url: "", source: "", box: true },
                { tag: "custom", icon: 0, url: "qrc:/images/icon-dialog-show@2x.png", source: "qrc:/images/icon-dialog-show@2x.png",
                  box: true },
                { tag: "none", icon: 0, url: "", source: "", box: false },
            ]
        }
        function test_icon_and_baselines(data) {
            dialog.icon = data.icon
            dialog.customIconUrl = data.url
            dialog.informativeText = "The new firmware fixes the exposure ramp and takes about two minutes to install."
            dialog.buttons = [{ type: 0, label: "Update", default: true, defaultAccept: true }, { type: 1, label: "Later" }]
            compare(iconBox().visible, data.box)
            var image = iconBox().children[0]
            compare(String(image.source), data.source)
            compare(iconBox().width, 50)
            if (data.source !== "") {
                compare(image.status, Image.Ready)
                compare(image.x, (50 - image.width) / 2)
            }
            var first = baseline(primary())
            compare(first, data.box ? iconBox().y + 50 + 40 : 20)
            verify(informative().lineCount > 1)
            compare(baseline(informative()), first + primary().lastLineBaseline + 40)
            var lastInformative = baseline(informative()) + informative().lastLineBaseline
            compare(row().y, lastInformative + 48)
            compare(dialog.contentHeight, row().y + row().height)
            if (data.source !== "" && data.tag !== "custom") {
                dialog.open()
                shoot("message-" + data.tag)
            }
        }

        function test_buttons_below_the_primary_text_without_informative_text() {
            dialog.text = "A question long enough to take two lines of the dialog's heading, so the last baseline counts"
            dialog.buttons = [{ type: 0, label: "OK" }]
            verify(primary().lineCount > 1)
            compare(row().y, baseline(primary()) + primary().lastLineBaseline + 48)
        }

        function test_caller_items_sit_between_the_texts_and_the_details() {
            dialog.buttons = [{ type: 0, label: "OK" }]
            dialog.detailedText = "Notes"
            var item = Qt.createQmlObject('import QtQuick 2.5; Rectangle { width: 120; height: 30; color: "#5D8F3A" }', slot())
            compare(dialog._hasContent, true)
            compare(slot().y, baseline(primary()) + primary().lastLineBaseline + 20)
            compare(details().y, slot().y + 30 + 30)
            tryCompare(row(), "y", details().y + details().height + 48)
            dialog.detailedText = ""
            tryCompare(row(), "y", slot().y + 30 + 48)
            item.destroy()
            tryCompare(dialog, "_hasContent", false)
            // Without items, 48 below the last text baseline, which lies 20 above the empty slot.
            tryCompare(row(), "y", slot().y + 28)
        }

        function test_buttons_assigned_again_rebuild_the_row_and_the_keys() {
            dialog.manualClose = true
            dialog.buttons = [{ type: dialog.acceptButton, label: "Old", defaultAccept: true },
                              { type: dialog.rejectButton, label: "Old cancel", defaultReject: true }]
            dialog.buttons = [{ type: dialog.yesButton, label: "New", defaultAccept: true }, { type: dialog.noButton, label: "Nope" }]
            compare(consoleMessages().filter(function(m) { return m.indexOf("Target not registered") >= 0 }).length, 0)
            compare(rowButtons().length, 2)
            compare(rowButtons()[0].text, "New")
            openActive()
            press(Qt.Key_Return)
            press(Qt.Key_Escape)
            compare(received, ["yes:New"])
        }

        function test_reopening_shows_details_closed_and_the_body_focused() {
            dialog.detailedText = "Release notes"
            dialog.buttons = [{ type: dialog.rejectButton, label: "Close", defaultReject: true }]
            openActive()
            var closedHeight = dialog.contentHeight + 110
            openDetails()
            press(Qt.Key_Tab)
            tryVerify(function() { return rowButtons()[0].activeFocus }, 2000, "tabbed to " + dialog.activeFocusItem + " " + body().activeFocus + " " + dialog.active)
            press(Qt.Key_Escape)
            compare(dialog.visible, false)
            compare(details().state, "")
            tryCompare(dialog, "_transitionRunning", false)
            openActive()
            compare(body().activeFocus, true)
            compare(view().visible, false)
            compare(dialog.contentMaximumHeight, closedHeight - 110)
            compare(dialog.contentHeight, closedHeight - 110)
        }

        function test_details_grow_the_dialog_by_their_height_data() {
            return [{ tag: "150", detailsHeight: 150, view: 120 }, { tag: "400", detailsHeight: 400, view: 370 }]
        }
        function test_details_grow_the_dialog_by_their_height(data) {
            dialog.detailsHeight = data.detailsHeight
            dialog.detailedText = "Fixes:<br>- exposure ramp<br>- clock drift"
            dialog.buttons = [{ type: 0, label: "Update", default: true }, { type: 1, label: "Later" }]
            dialog.open()
            tryCompare(dialog, "visible", true)
            var closedContent = dialog.contentHeight
            // Content, shadow, title and bottom margins.
            var closedWindow = closedContent + 20 + 60 + 30
            compare(dialog.contentMaximumHeight, closedContent)
            compare(label().text, "Show details")
            if (data.detailsHeight === 150)
                shoot("message-details-closed")
            openDetails()
            compare(view().height, data.view)
            compare(dialog.contentHeight, closedContent + data.detailsHeight)
            // The window system reports the native size back on its own time.
            tryCompare(dialog, "height", closedWindow + data.detailsHeight)
            compare(label().text, "Hide details")
            if (data.detailsHeight === 150)
                shoot("message-details-open")
            mouseClick(strip(), strip().width / 2, 5)
            tryCompare(details(), "state", "")
            tryCompare(dialog, "_transitionRunning", false)
            compare(dialog.contentHeight, closedContent)
            // The window is asked for its closed height again.
            compare(dialog.contentMaximumHeight, closedContent)
        }

        function test_a_click_while_opening_is_ignored() {
            dialog.detailedText = "Notes"
            dialog.open()
            tryCompare(dialog, "visible", true)
            mouseClick(strip(), strip().width / 2, 5)
            compare(details().state, "open")
            verify(dialog._transitionRunning)
            mouseClick(strip(), strip().width / 2 + 3, 5)
            compare(details().state, "open")
            // The label and triangle change only once the view has grown.
            compare(label().text, "Show details")
            tryCompare(dialog, "_transitionRunning", false)
            compare(label().text, "Hide details")
        }

        function test_view_scrolls_and_shows_its_bar_only_past_its_limits_data() {
            // Each line is 15 pixels high; the content is the text's height plus 20.
            return [
                { tag: "short", lines: 2, interactive: false, bar: false },
                { tag: "scrolls without a bar", lines: 8, interactive: true, bar: false },
                { tag: "scrolls with a bar", lines: 30, interactive: true, bar: true },
            ]
        }
        function test_view_scrolls_and_shows_its_bar_only_past_its_limits(data) {
            var lines = []
            for (var i = 0; i < data.lines; ++i)
                lines.push("Change " + i)
            dialog.detailedText = lines.join("<br>")
            dialog.open()
            tryCompare(dialog, "visible", true)
            openDetails()
            var flick = view().flickable
            var content = flick.contentHeight
            compare(content, view().children[1].contentItem.children[0].height + 20)
            compare(flick.interactive, content > 120)
            compare(flick.interactive, data.interactive)
            compare(content > 150, data.bar)
            tryCompare(view().scrollbar, "visible", data.bar)
            if (data.bar) {
                flick.contentY = 60
                dialog.close()
                tryCompare(dialog, "_transitionRunning", false)
                compare(flick.contentY, 0)
            }
        }

        function test_toggle_answers_ten_pixels_beyond_its_strip_data() {
            return [
                { tag: "above, inside the margin", y: -9, opens: true },
                { tag: "below, inside the margin", y: 19, opens: true },
                { tag: "left edge, inside the margin", x: -9, y: 5, opens: true },
                { tag: "above, outside the margin", y: -12, opens: false },
            ]
        }
        function test_toggle_answers_ten_pixels_beyond_its_strip(data) {
            dialog.detailedText = "Notes"
            dialog.buttons = [{ type: 0, label: "OK" }]
            dialog.open()
            tryCompare(dialog, "visible", true)
            mouseClick(strip(), data.x !== undefined ? data.x : strip().width / 2, data.y)
            compare(details().state, data.opens ? "open" : "")
        }

        function test_labels_in_capitals_and_the_triangle_in_place() {
            dialog.detailedText = "Notes"
            dialog.open()
            tryCompare(dialog, "visible", true)
            compare(label().font.capitalization, Font.AllUppercase)
            compare(label().font.pixelSize, 8)
            var place = triangle().x
            verify(triangle().x + triangle().width / 2 < label().x, "the triangle is left of the label")
            openDetails()
            compare(triangle().x, place)
            compare(String(triangle().source), "qrc:/images/icon-dialog-hide-on.png")
            // The wider label decides: the triangle stays clear of either.
            verify(triangle().x + triangle().width <= label().x + 1)
        }
    }
}
