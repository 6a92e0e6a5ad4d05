import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The in-window modal panel: its fades, the close button's two signals, the backdrop swallowing
// clicks, and the panel's layout with long texts and a narrower width.
Rectangle {
    id: host
    width: 700
    height: 500
    color: Style.color.background

    property int clicksBelow: 0
    MouseArea {
        anchors.fill: parent
        onClicked: ++host.clicksBelow
    }

    SorvantaModalDialog {
        id: modal
        title: "No SDI adapter"
        status: "Connect an adapter to see the preview."
    }

    SignalSpy {
        id: closeClicks
        target: modal
        signalName: "closeClicked"
    }
    SignalSpy {
        id: closedSpy
        target: modal
        signalName: "closed"
    }

    TestCase {
        name: "SorvantaModalDialog"
        when: windowShown

        function panel() { return modal.dialog }
        function column() { return panel().children[1] }
        function closeButton() { return panel().children[0] }

        function openFully() {
            modal.open()
            tryCompare(panel(), "opacity", 1)
        }

        function cleanup() {
            modal.close()
            tryCompare(modal, "visible", false)
            modal.showClose = true
            modal.title = "No SDI adapter"
            modal.status = "Connect an adapter to see the preview."
            modal.dialog.width = 500
            host.clicksBelow = 0
            closeClicks.clear()
            closedSpy.clear()
        }

        function test_open_shows_the_backdrop_and_fades_it_in() {
            var started = Date.now()
            modal.open()
            compare(modal.visible, true)
            verify(modal.color.a < 0.2, "the backdrop starts transparent")
            tryVerify(function() { return Qt.colorEqual(modal.color, Style.color.dialogView) }, 1000)
            tryCompare(panel(), "opacity", 1)
            var took = Date.now() - started
            verify(took >= 150 && took < 1000, "faded in over " + took + " ms")
            compare(modal.color.a.toFixed(2), "0.70")
            compare(modal.color.r, 0)
            var image = grabImage(host)
            // The dark grey background under black at 0.7.
            verify(image.red(10, 10) < 0x14, "the backdrop darkens: " + image.red(10, 10))
            Screenshots.save(host, "modal-dialog")
        }

        function test_close_button_signals_at_once_and_closed_after_the_fade() {
            openFully()
            var button = closeButton()
            var started = Date.now()
            mouseClick(button, 25, 25)
            compare(closeClicks.count, 1)
            compare(closedSpy.count, 0)
            compare(modal.opened, false)
            compare(modal.visible, true)
            closedSpy.wait(1000)
            var took = Date.now() - started
            verify(took >= 150, "closed after the fade: " + took + " ms")
            compare(modal.visible, false)
            compare(host.clicksBelow, 0)
        }

        function test_clicks_beside_the_panel_and_esc_do_nothing() {
            openFully()
            mouseClick(host, 10, 10)
            mouseClick(host, host.width - 10, host.height - 10)
            compare(host.clicksBelow, 0)
            modal.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(modal.opened, true)
            compare(closedSpy.count, 0)
            modal.close()
            tryCompare(modal, "visible", false)
            compare(closedSpy.count, 1)
            compare(closeClicks.count, 0)
            mouseClick(host, 10, 10)
            compare(host.clicksBelow, 1)
        }

        function test_without_the_close_button() {
            modal.showClose = false
            openFully()
            compare(closeButton().visible, false)
            mouseClick(panel(), panel().width - 25, 25)
            compare(modal.opened, true)
            compare(closeClicks.count, 0)
        }

        function test_long_status_wraps_and_the_panel_grows_long_title_does_not() {
            openFully()
            var shortHeight = panel().height
            compare(column().width, 420)
            modal.status = "The preview needs an SDI adapter. Connect one to this computer, install its driver and "
                    + "open the preview again; the camera keeps recording meanwhile."
            var status = column().children[3]
            verify(status.lineCount > 1)
            compare(status.width, 420)
            // The column lays out on the next polish.
            tryCompare(panel(), "height", shortHeight + (status.lineCount - 1) * 17)
            modal.title = "A title far too long to fit on one line of the panel"
            var title = column().children[1]
            compare(title.lineCount, 1)
            verify(title.contentWidth > 420)
            Screenshots.save(host, "modal-dialog-long-texts")
        }

        function test_narrower_panel_narrows_the_column() {
            modal.dialog.width = 400
            openFully()
            compare(column().width, 320)
            compare(column().x, 40)
        }
    }
}
