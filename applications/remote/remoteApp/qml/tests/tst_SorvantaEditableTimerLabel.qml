import QtQuick 2.4
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The editable time field: which group labels give way during editing, the hover labels and the
// underline, the frame-number mask, typing, the keys that end the editing and the right press.
Rectangle {
    id: host
    width: 640
    height: 300
    color: Style.color.background

    SorvantaEditableTimerLabel {
        id: field
        x: 20
        y: 20
        inputText: "1:23:45:12"
    }

    // For the screenshots: one hovered, one being edited.
    SorvantaEditableTimerLabel {
        id: hovered
        x: 20
        y: 110
        inputText: "0:12:30:00"
        inputIsValid: false
    }
    SorvantaEditableTimerLabel {
        id: editing
        x: hovered.x + hovered.width + 20
        y: 110
        inputText: "0:12:30:00"
    }

    // Other pixel sizes.
    SorvantaEditableTimerLabel {
        id: sized
        x: 20
        y: 190
    }

    SignalSpy {
        id: unselects
        target: field
        signalName: "unselectInput"
    }
    SignalSpy {
        id: menus
        target: field
        signalName: "openContextMenu"
    }

    TestCase {
        name: "SorvantaEditableTimerLabel"
        when: windowShown

        function input() { return field.children[0] }
        function underline() { return input().children[1] }
        function timecodeLabels() { return field.children[1] }
        function framesLabel() { return field.children[2] }
        // The four labels of the timecode, in order.
        function labels(item) {
            var out = []
            var row = item.children[1]
            for (var i = 0; i < row.children.length; ++i) {
                if (row.children[i].text !== undefined)
                    out.push(row.children[i])
            }
            return out
        }
        function shownLabels(item) {
            var out = []
            var all = labels(item)
            for (var i = 0; i < all.length; ++i)
                out.push(all[i].visible)
            return out
        }

        // Typing needs the window active: another window that appears takes the activation.
        function takeKeyboard() {
            tryVerify(function() {
                host.Window.window.requestActivate()
                field.inputFocus = true
                return input().activeFocus
            }, 3000, "the input takes the keyboard")
        }

        function away() {
            mouseMove(host, host.width - 1, host.height - 1)
        }

        // Moves the pointer over the item until the condition holds: a window that appears under
        // the pointer meanwhile takes the hover away.
        function hoverUntil(item, x, y, condition) {
            tryVerify(function() {
                mouseMove(item, x, y)
                return condition()
            }, 2000, "hover")
        }

        function init() {
            away()
            field.inputFocus = false
            field.framesMode = false
            field.editable = true
            field.showHoverLabels = true
            field.inputIsValid = true
            field.inputText = "1:23:45:12"
            unselects.clear()
            menus.clear()
        }

        // Five times the pixel size, widened to the timecode where this face draws it wider; the
        // labels centred on their fractions of the width.
        function test_geometry_and_label_centres() {
            verify(field.width >= 250)
            verify(field.width >= input().width, field.width + " holds the input's " + input().width)
            compare(field.height, input().height)
            var all = labels(field)
            compare(all.length, 4)
            var fractions = [0.07, 0.3, 0.59, 0.87]
            var names = ["HRS", "MINUTES", "SECONDS", "FRAMES"]
            for (var i = 0; i < 4; ++i) {
                compare(all[i].text, names[i])
                compare(all[i].x + all[i].width / 2, field.width * fractions[i])
                compare(all[i].font.pixelSize, 8)
            }
            field.framesMode = true
            compare(field.width, 250, "seven digits fit five times the pixel size")
        }

        // Every digit and every label lies inside the component, and each label stands over its
        // group's digits, at any pixel size and in both modes.
        function test_digits_and_labels_inside_the_bounds_data() {
            return [
                { tag: "timecode at 50", size: 50, frames: false, text: "0:12:30:00" },
                { tag: "timecode at 30", size: 30, frames: false, text: "8:88:88:88" },
                { tag: "timecode at 80", size: 80, frames: false, text: "1:23:45:12" },
                { tag: "frame number at 50", size: 50, frames: true, text: "0001234" }
            ]
        }

        function test_digits_and_labels_inside_the_bounds(data) {
            sized.fontSizeInPixels = data.size
            sized.framesMode = data.frames
            sized.inputText = data.text
            sized.inputFocus = true
            var entry = sized.children[0]
            entry.select(1, 1) // all four timecode labels show
            var shown = sized.children[data.frames ? 2 : 1]
            verify(shown.visible)
            for (var p = 0; p < entry.text.length; ++p) {
                var r = entry.positionToRectangle(p)
                var right = entry.positionToRectangle(p + 1).x
                var left = entry.mapToItem(sized, r.x, 0).x
                var end = entry.mapToItem(sized, right, 0).x
                verify(left >= 0 && end <= sized.width,
                       "character " + p + " from " + left + " to " + end + " inside 0 to " + sized.width)
            }
            // Each group's span of characters, and the label that names it.
            var groups = data.frames ? [[0, 7]] : [[0, 1], [2, 4], [5, 7], [8, 10]]
            var all = []
            for (var c = 0; c < shown.children.length; ++c) {
                if (shown.children[c].text !== undefined)
                    all.push(shown.children[c])
            }
            compare(all.length, groups.length)
            for (var g = 0; g < groups.length; ++g) {
                var label = all[g]
                verify(label.visible, label.text + " shows")
                var box = label.mapToItem(sized, 0, 0, label.width, label.height)
                verify(box.x >= 0 && box.x + box.width <= sized.width && box.y >= 0
                       && box.y + box.height <= sized.height, label.text + " inside: " + box)
                var from = entry.mapToItem(sized, entry.positionToRectangle(groups[g][0]).x, 0).x
                var to = entry.mapToItem(sized, entry.positionToRectangle(groups[g][1]).x, 0).x
                var centre = box.x + box.width / 2
                verify(centre >= from && centre <= to,
                       label.text + " centred at " + centre + " over its digits from " + from + " to " + to)
            }
            sized.inputFocus = false
        }

        // While editing, the label of the group that the cursor or the selection touches gives way.
        function test_labels_during_editing_data() {
            var none = [true, true, true, true]
            return [
                { tag: "cursor 0", from: 0, to: 0, shown: [false, true, true, true] },
                { tag: "cursor 1", from: 1, to: 1, shown: none },
                { tag: "cursor 2", from: 2, to: 2, shown: [true, false, true, true] },
                { tag: "cursor 3", from: 3, to: 3, shown: [true, false, true, true] },
                { tag: "cursor 4", from: 4, to: 4, shown: [true, false, true, true] },
                { tag: "cursor 5", from: 5, to: 5, shown: [true, true, false, true] },
                { tag: "cursor 6", from: 6, to: 6, shown: [true, true, false, true] },
                { tag: "cursor 7", from: 7, to: 7, shown: [true, true, false, true] },
                { tag: "cursor 8", from: 8, to: 8, shown: [true, true, true, false] },
                { tag: "cursor 9", from: 9, to: 9, shown: [true, true, true, false] },
                { tag: "cursor 10", from: 10, to: 10, shown: [true, true, true, false] },
                { tag: "selection 0 to 10", from: 0, to: 10, shown: [false, false, false, false] },
                { tag: "selection 3 to 6", from: 3, to: 6, shown: [true, false, false, true] }
            ]
        }

        function test_labels_during_editing(data) {
            field.inputFocus = true
            input().select(data.from, data.to)
            compare(input().selectionStart, data.from)
            compare(input().selectionEnd, data.to)
            verify(timecodeLabels().visible, "the labels show while the input has focus")
            compare(shownLabels(field), data.shown)
            for (var i = 0; i < 4; ++i)
                compare(timecodeLabels().isHidden(i), data.shown[i])
        }

        function test_hover_shows_labels_and_underline() {
            verify(!timecodeLabels().visible)
            verify(!underline().visible)
            hoverUntil(input(), 20, input().height / 2, function() { return timecodeLabels().visible })
            compare(shownLabels(field), [true, true, true, true])
            verify(underline().visible)
            compare(underline().width, input().width + 8)
            compare(underline().height, 1)
            verify(Qt.colorEqual(underline().color, Style.color.foregroundT))
            field.inputIsValid = false
            verify(Qt.colorEqual(underline().color, Style.color.attentionBright))
            field.showHoverLabels = false
            verify(!timecodeLabels().visible, "no labels")
            verify(underline().visible, "the underline still shows")
            field.inputFocus = true
            verify(!underline().visible, "no underline while editing")
        }

        function test_frames_mode() {
            field.framesMode = true
            compare(input().inputMask, "9999999; ", "seven digits, blank as the blank")
            field.inputText = "0000000"
            hoverUntil(input(), 20, input().height / 2, function() { return framesLabel().visible })
            verify(!timecodeLabels().visible)
            compare(framesLabel().children[0].text, "FRAMES")
            compare(framesLabel().children[0].x + framesLabel().children[0].width / 2, 125)
            takeKeyboard()
            input().cursorPosition = 0
            keyClick(Qt.Key_4)
            keyClick(Qt.Key_2)
            compare(field.inputText, "4200000")
            away()
            verify(framesLabel().visible, "shown during editing too")
        }

        function test_typing_takes_digits_only() {
            mouseClick(input(), 2, input().height / 2)
            verify(field.inputFocus, "a click begins the editing")
            takeKeyboard()
            input().cursorPosition = 0
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Minus)
            compare(field.inputText, "1:23:45:12", "letters and signs are refused")
            keyClick(Qt.Key_7)
            compare(field.inputText, "7:23:45:12")
            compare(input().cursorPosition, 2, "the separator is stepped over")
            keyClick(Qt.Key_9)
            keyClick(Qt.Key_9)
            compare(field.inputText, "7:99:45:12", "no ranges: the user judges")
        }

        function test_keys_that_end_the_editing_data() {
            return [ { tag: "escape", key: Qt.Key_Escape }, { tag: "return", key: Qt.Key_Return },
                     { tag: "enter", key: Qt.Key_Enter } ]
        }

        function test_keys_that_end_the_editing(data) {
            takeKeyboard()
            input().cursorPosition = 0
            keyClick(Qt.Key_3)
            keyClick(data.key)
            compare(field.inputFocus, false)
            compare(unselects.count, 1)
            compare(field.inputText, "3:23:45:12", "the text stays as typed")
        }

        function test_focus_lost_otherwise_sends_nothing() {
            field.inputFocus = true
            editing.inputFocus = true
            compare(field.inputFocus, false)
            compare(unselects.count, 0)
            editing.inputFocus = false
        }

        function test_right_press_asks_for_the_menu_and_keeps_the_selection() {
            field.inputFocus = true
            input().select(2, 7)
            mousePress(input(), 60, input().height / 2, Qt.RightButton)
            mouseRelease(input(), 60, input().height / 2, Qt.RightButton)
            compare(menus.count, 1)
            compare(input().selectionStart, 2)
            compare(input().selectionEnd, 7)
            mouseClick(input(), 2, input().height / 2, Qt.LeftButton)
            compare(menus.count, 1, "a left press gives no signal")
            compare(input().selectedText, "", "a left press places the cursor")
        }

        function test_read_only_still_selects() {
            field.editable = false
            mouseClick(input(), 2, input().height / 2)
            takeKeyboard()
            input().cursorPosition = 0
            keyClick(Qt.Key_5)
            compare(field.inputText, "1:23:45:12")
            mouseDrag(input(), 2, input().height / 2, input().width - 4, 0)
            verify(input().selectedText.length > 3, "selected: " + input().selectedText)
        }

        function test_disabled_colour() {
            field.disabledColor = "#0000ff"
            field.enabled = false
            tryVerify(function() { return Qt.colorEqual(input().color, "#0000ff") }, 1000)
            field.enabled = true
            tryVerify(function() { return Qt.colorEqual(input().color, field.textColor) }, 1000)
        }

        function test_screenshots() {
            hoverUntil(hovered.children[0], 30, hovered.children[0].height / 2,
                       function() { return hovered.children[1].visible })
            verify(Screenshots.save(hovered, "editable-timer-hovered-invalid").length > 0)
            away()
            editing.inputFocus = true
            editing.children[0].select(2, 4)
            verify(Screenshots.save(editing, "editable-timer-editing-minutes").length > 0)
            editing.inputFocus = false
        }
    }
}
