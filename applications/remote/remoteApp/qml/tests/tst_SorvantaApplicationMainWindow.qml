import QtQuick 2.5
import QtQuick.Controls 1.3
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The main window base and the status bar in a real window: the bar's look, and the content area
// (only it) dimming while another modal window of the program has the focus.
Item {
    id: host
    width: 100
    height: 60

    SorvantaApplicationMainWindow {
        id: mainWindow
        x: 100
        y: 100
        width: 640
        height: 400
        visible: true

        menuBar: MenuBar {
            Menu {
                title: "File"
            }
        }
        statusBar: SorvantaStatusBar {
            Text {
                text: "Connected"
                color: Style.color.foreground
            }
        }

        Rectangle {
            id: contentArea
            anchors.fill: parent
            color: Style.color.backgroundDialog
        }
    }

    SorvantaApplicationWindow {
        id: modalDialog
        title: "Modal"
        modality: Qt.ApplicationModal
        contentHeight: 60
    }
    SorvantaApplicationWindow {
        id: secondModalDialog
        title: "Opened from the first"
        modality: Qt.ApplicationModal
        parentWindow: modalDialog
        contentHeight: 40
    }
    SorvantaApplicationWindow {
        id: toolDialog
        title: "Not modal"
        contentHeight: 40
    }

    // Once dimmed, whether the overlay ever let go: the lowest opacity and any hide seen since.
    property bool watching: false
    property real lowestOpacity: 1
    property int overlayHides: 0
    Connections {
        target: host.watching ? mainWindow.contentItem.children[0] : null
        function onOpacityChanged() {
            host.lowestOpacity = Math.min(host.lowestOpacity, mainWindow.contentItem.children[0].opacity)
        }
        function onVisibleChanged() {
            if (!mainWindow.contentItem.children[0].visible)
                ++host.overlayHides
        }
    }

    TestCase {
        name: "SorvantaApplicationMainWindow"
        when: windowShown

        function overlay() { return mainWindow.contentItem.children[0] }
        function frame() { return mainWindow.__panel }
        function contentTop() { return mainWindow.__panel.contentArea.y }

        function activate(window) {
            // A window's own active flag also holds while its transient parent (the test's window)
            // has the focus; the application's focus window is what counts.
            tryVerify(function() {
                if (windowProperties.focusWindow !== window)
                    window.requestActivate()
                return windowProperties.focusWindow === window
            }, 5000, "the window has the focus")
        }

        // Drawn once before the first grab: a change makes sure that a frame is coming.
        function initTestCase() {
            contentArea.opacity = 0.99
            verify(waitForRendering(mainWindow.contentItem, 5000), "the main window is drawn")
            contentArea.opacity = 1
        }

        function init() {
            activate(mainWindow)
            tryCompare(overlay(), "visible", false)
            host.watching = false
            host.lowestOpacity = 1
            host.overlayHides = 0
        }

        function cleanup() {
            secondModalDialog.close()
            modalDialog.close()
            toolDialog.close()
        }

        function test_status_bar_is_a_gradient_under_a_faint_line() {
            var bar = mainWindow.statusBar
            compare(bar.height, 26)
            var image = grabImage(frame())
            var top = frame().height - 26
            compare(mainWindow.__panel.statusBarArea.y, top)
            // White at 0.1 over the gradient's dark top, then the gradient from #282828 to #323232.
            var line = image.red(300, top)
            verify(line >= 0x38 && line <= 0x42, "the highlight line: " + line)
            verify(image.red(300, top + 1) <= 0x2a, "the gradient's top: " + image.red(300, top + 1))
            verify(image.red(300, top + 25) >= 0x30, "the gradient's bottom: " + image.red(300, top + 25))
            compare(image.red(300, top + 1), image.blue(300, top + 1))
        }

        function test_modal_dialog_dims_the_content_area_only() {
            var before = grabImage(frame())
            var menuPixel = before.pixel(300, contentTop() / 2)
            var statusPixel = before.pixel(300, frame().height - 10)
            modalDialog.show()
            var started = Date.now()
            activate(modalDialog)
            tryCompare(overlay(), "opacity", 0.5)
            var took = Date.now() - started
            verify(took >= 150 && took < 1000, "faded in over " + took + " ms")
            var image = grabImage(frame())
            // #EDEDED half covered by #202020.
            var dimmed = image.red(300, contentTop() + 100)
            verify(dimmed >= 0x80 && dimmed <= 0x8c, "dimmed content: " + dimmed)
            compare(image.pixel(300, contentTop() / 2), menuPixel)
            compare(image.pixel(300, frame().height - 10), statusPixel)
            Screenshots.save(frame(), "main-window-dimmed")
            modalDialog.close()
            activate(mainWindow)
            tryVerify(function() { return overlay().visible && overlay().opacity < 0.5 }, 1000, "fading out while shown")
            tryCompare(overlay(), "visible", false)
            compare(overlay().opacity, 0)
            Screenshots.save(frame(), "main-window")
        }

        function test_non_modal_window_does_not_dim() {
            toolDialog.show()
            activate(toolDialog)
            tryCompare(windowProperties, "focusWindow", toolDialog)
            compare(overlay().visible, false)
            compare(overlay().opacity, 0)
        }

        function test_modal_dialog_opened_from_another_keeps_the_dimming() {
            modalDialog.show()
            activate(modalDialog)
            tryCompare(overlay(), "opacity", 0.5)
            host.watching = true
            secondModalDialog.show()
            activate(secondModalDialog)
            tryCompare(windowProperties, "focusWindow", secondModalDialog)
            compare(overlay().visible, true)
            compare(overlay().opacity, 0.5)
            compare(host.overlayHides, 0)
            compare(host.lowestOpacity, 1, "the opacity never changed")
        }
    }
}
