import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialog window base in real top-level windows: its sizes from the content, its placement
// over the main window inside the screen, the drag strip, the close icon, Esc, the dimming while
// another modal window has the focus and the glow (this file also runs on a core profile).
Item {
    id: host
    width: 100
    height: 60

    // The program's main window, by the name the windows look for.
    Window {
        id: mainWindow
        x: 300
        y: 200
        width: 800
        height: 600
        color: "#303030"
        visible: true
    }

    // Another modal window of the program, to take the focus.
    Window {
        id: modalWindow
        x: 1400
        y: 20
        width: 200
        height: 100
        modality: Qt.ApplicationModal
        color: "#505050"
    }

    SorvantaApplicationWindow {
        id: dialog
        title: "Dialog title"
        showCloseButton: true
        contentHeight: 120
        Rectangle {
            width: 100
            height: 40
            color: "#5D8F3A"
        }
    }

    property var events: []
    Connections {
        target: dialog
        function onClosingFromCloseButton() { host.events.push("closingFromCloseButton") }
        function onClosing(close) { host.events.push("closing") }
    }

    TestCase {
        name: "SorvantaApplicationWindow"
        when: windowShown

        property var made: []

        function make(properties) {
            var window = Qt.createQmlObject('import QtQuick 2.5; import "qrc:/"; SorvantaApplicationWindow { '
                                            + properties + ' }', host)
            made.push(window)
            return window
        }

        // The window's full area: the style's panel lies at its origin and fills it.
        function frame(window) { return window.__panel }
        function overlayOf(window) { return window.contentItem.children[2] }

        // Shown and drawn once, so that the window can be grabbed.
        function showDrawn(window) {
            window.show()
            verify(waitForRendering(window.contentItem, 5000), "the window is drawn")
        }

        // Asked again while waiting: other test windows on the display may take the activation.
        function activate(window) {
            // A window's own active flag also holds while its transient parent (the test's window)
            // has the focus; the application's focus window is what counts.
            tryVerify(function() {
                if (windowProperties.focusWindow !== window)
                    window.requestActivate()
                return windowProperties.focusWindow === window
            }, 5000, "the window has the focus")
        }

        function cleanup() {
            for (var i = 0; i < made.length; ++i)
                made[i].destroy()
            made = []
            dialog.close()
            modalWindow.close()
            mainWindow.x = 300
            mainWindow.y = 200
            dialog.closeOnEsc = false
            dialog.title = "Dialog title"
            host.events = []
        }

        function test_sizes_from_the_content_data() {
            return [
                { tag: "no width", properties: "", contentWidth: 440, width: 540 },
                { tag: "window width", properties: "width: 500", contentWidth: 500, width: 600 },
                { tag: "content width", properties: "contentWidth: 460", contentWidth: 460, width: 560 },
            ]
        }
        function test_sizes_from_the_content(data) {
            var window = make(data.properties)
            compare(window.contentWidth, data.contentWidth)
            compare(window.width, data.width)
        }

        function test_title_raises_the_top_margin() {
            var window = make("contentHeight: 100")
            compare(window.topMargin, 30)
            compare(window.height, 100 + 20 + 30 + 30)
            showDrawn(window)
            var strip = grabImage(frame(window))
            // Without a title the strip is the dialog's own light grey.
            compare(strip.pixel(200, 20), Style.color.backgroundDialog)
            window.title = "Later"
            compare(window.topMargin, 60)
            compare(window.height, 100 + 20 + 60 + 30)
            compare(window.width, 540)
            compare(window.contentItem.children[1].y, 60 + 10)
            tryVerify(function() { return !Qt.colorEqual(grabImage(frame(window)).pixel(200, 20), Style.color.backgroundDialog) },
                      2000, "the title strip shows")
            Screenshots.save(frame(window), "window-titled-no-close")
        }

        function test_reserved_maximum_leaves_the_bottom_transparent_data() {
            return [
                { tag: "height first", first: "contentHeight", second: "contentMaximumHeight" },
                { tag: "maximum first", first: "contentMaximumHeight", second: "contentHeight" },
            ]
        }
        function test_reserved_maximum_leaves_the_bottom_transparent(data) {
            var window = make('title: "Reserved"')
            window[data.first] = data.first === "contentHeight" ? 300 : 600
            window[data.second] = data.second === "contentHeight" ? 300 : 600
            compare(window.height, 710)
            showDrawn(window)
            var background = window.__panel.children[0].item.children[0]
            compare(background.height, 410)
            var image = grabImage(frame(window))
            compare(image.alpha(270, 200), 255)
            compare(image.pixel(270, 200), Style.color.backgroundDialog)
            for (var y = 420; y < 710; y += 29)
                compare(image.alpha(270, y), 0, "row " + y + " is below the painted dialog")
        }

        function test_window_sizes_are_read_as_content_sizes_data() {
            return [
                { tag: "height", properties: "height: 300", contentHeight: 300, contentMaximumHeight: 0, height: 380 },
                // Read first, so the height read next is the one it gave the window.
                { tag: "maximum height", properties: "maximumHeight: 600", contentHeight: 680, contentMaximumHeight: 600,
                  height: 760 },
            ]
        }
        function test_window_sizes_are_read_as_content_sizes(data) {
            var window = make(data.properties)
            compare(window.contentHeight, data.contentHeight)
            compare(window.contentMaximumHeight, data.contentMaximumHeight)
            compare(window.height, data.height)
            // A maximum of 0 or 600 left on the native window would cut it short.
            compare(window.maximumHeight, (1 << 24) - 1)
            showDrawn(window)
            compare(window.height, data.height)
        }

        function test_placed_over_the_parent_inside_its_screen_data() {
            return [
                { tag: "centred", parentX: 300, parentY: 200, x: 300 + 400 - 270, y: 280 },
                { tag: "parent at the right edge", parentX: 1500, parentY: 200, x: 1920 - 540, y: 280 },
                { tag: "parent near the bottom", parentX: 300, parentY: 1060, x: 430, y: 1080 - 230 },
            ]
        }
        function test_placed_over_the_parent_inside_its_screen(data) {
            mainWindow.x = data.parentX
            mainWindow.y = data.parentY
            tryCompare(mainWindow, "x", data.parentX)
            tryCompare(mainWindow, "y", data.parentY)
            compare(dialog.parentWindow, mainWindow)
            compare(dialog.height, 120 + 20 + 60 + 30)
            dialog.show()
            compare(dialog.x, data.x)
            compare(dialog.y, data.y)
        }

        function test_larger_than_the_screen_sits_at_its_left_and_top() {
            var window = make("contentWidth: 2000; contentHeight: 1200")
            window.show()
            compare(window.x, 0)
            compare(window.y, 0)
        }

        function test_drag_strip_moves_the_window_data() {
            return [{ tag: "title", title: "Dialog title" }, { tag: "no title", title: "" }]
        }
        function test_drag_strip_moves_the_window(data) {
            dialog.title = data.title
            showDrawn(dialog)
            var x = dialog.x, y = dialog.y
            mousePress(dialog.contentItem, 200, 20)
            mouseMove(dialog.contentItem, 240, 45)
            compare(dialog.x, x + 40)
            compare(dialog.y, y + 25)
            mouseRelease(dialog.contentItem, 240, 45)
            tryCompare(dialog, "x", x + 40)
        }

        function test_close_icon_signals_before_closing() {
            showDrawn(dialog)
            var icon = grabImage(frame(dialog))
            verify(icon.red(26, 26) < 200, "the cross is drawn at the icon's centre")
            Screenshots.save(frame(dialog), "window-title-close")
            mouseClick(dialog.contentItem, 15, 15)
            tryCompare(dialog, "visible", false)
            compare(host.events, ["closingFromCloseButton", "closing"])
        }

        function test_escape_closes_only_when_asked_data() {
            return [{ tag: "closeOnEsc false", closeOnEsc: false }, { tag: "closeOnEsc true", closeOnEsc: true }]
        }
        function test_escape_closes_only_when_asked(data) {
            dialog.closeOnEsc = data.closeOnEsc
            dialog.show()
            activate(dialog)
            var content = dialog.contentItem.children[1]
            tryVerify(function() {
                dialog.requestActivate()
                content.forceActiveFocus()
                return content.activeFocus
            }, 3000, "the content has the keys")
            verify(sendKey(dialog.contentItem, Qt.Key_Escape, true, false))
            verify(sendKey(dialog.contentItem, Qt.Key_Escape, false, false))
            if (data.closeOnEsc) {
                tryCompare(dialog, "visible", false)
                compare(host.events, ["closing"])
            } else {
                // The key went to the window: it had the focus, and a mouse click still works.
                compare(dialog.activeFocusItem !== null, true)
                compare(dialog.visible, true)
            }
        }

        function test_modal_window_dims_the_dialog() {
            dialog.show()
            activate(dialog)
            var overlay = overlayOf(dialog)
            compare(overlay.visible, false)
            modalWindow.show()
            var started = Date.now()
            activate(modalWindow)
            tryCompare(overlay, "visible", true)
            tryCompare(overlay, "opacity", 0.5)
            var took = Date.now() - started
            verify(took >= 150 && took < 1000, "faded in over " + took + " ms")
            var image = grabImage(frame(dialog))
            verify(image.red(270, 150) < 0xa0 && image.red(270, 150) > 0x70, "dimmed: " + image.red(270, 150))
            Screenshots.save(frame(dialog), "window-dimmed")
            modalWindow.close()
            activate(dialog)
            tryVerify(function() { return overlay.opacity < 0.5 && overlay.visible }, 1000, "fading out while shown")
            tryCompare(overlay, "visible", false)
            compare(overlay.opacity, 0)
        }

        function test_a_window_shown_after_the_modal_window_closed_opens_undimmed() {
            // The modal window takes the focus while the dialog is hidden and closes while a popup
            // holds the focus, so that no other window of the program takes it over.
            dialog.close()
            modalWindow.show()
            activate(modalWindow)
            var popup = Qt.createQmlObject('import QtQuick 2.5; import QtQuick.Window 2.2; Window { '
                                           + 'x: 1400; y: 300; width: 100; height: 60; flags: Qt.Popup }', host)
            popup.show()
            popup.requestActivate()
            tryVerify(function() { return popup.active }, 5000, "the popup has the focus")
            modalWindow.close()
            compare(windowProperties.focusWindow, modalWindow)
            // Drawn undimmed from its first frame: no modal window is in front of it any more.
            dialog.show()
            var overlay = overlayOf(dialog)
            compare(overlay.visible, false)
            verify(waitForRendering(dialog.contentItem, 5000), "the window is drawn")
            var image = grabImage(frame(dialog))
            verify(image.red(270, 150) > 0xc0, "undimmed: " + image.red(270, 150))
            Screenshots.save(frame(dialog), "window-after-the-modal-window")
            popup.destroy()
            activate(dialog)
            dialog.close()
        }

        function test_glow_in_the_margin() {
            var window = make("contentHeight: 100")
            showDrawn(window)
            tryVerify(function() { return grabImage(frame(window)).alpha(270, 100) === 255 }, 2000)
            var image = grabImage(frame(window))
            if (coreProfileRequested)
                compare(image.alpha(6, 80), 0, "no glow on a core profile")
            else
                verify(image.alpha(6, 80) > 0, "the glow lies in the margin")
            compare(image.alpha(0, 0), 0)
            Screenshots.save(frame(window), coreProfileRequested ? "window-untitled-core" : "window-untitled")
        }
    }
}
