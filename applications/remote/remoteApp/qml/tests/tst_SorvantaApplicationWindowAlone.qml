import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import "qrc:/"

// The dialog window base where the program's names are missing: without a main window it shows
// where it was put, and without windowProperties it clamps to the desktop and never dims.
Item {
    id: host
    width: 100
    height: 60

    LoneDialogHost {
        id: lone
    }

    Window {
        id: modalWindow
        x: 1500
        y: 20
        width: 200
        height: 100
        modality: Qt.ApplicationModal
    }

    TestCase {
        name: "SorvantaApplicationWindowAlone"
        when: windowShown

        function cleanup() {
            lone.dialog.close()
            lone.dialog.parentWindow = undefined
            modalWindow.close()
        }

        function test_without_a_parent_window_it_is_not_placed() {
            compare(lone.dialog.parentWindow, undefined)
            lone.dialog.x = 123
            lone.dialog.y = 45
            lone.dialog.show()
            tryCompare(lone.dialog, "visible", true)
            compare(lone.dialog.x, 123)
            compare(lone.dialog.y, 45)
        }

        function test_without_window_properties_it_clamps_to_the_desktop() {
            lone.dialog.parentWindow = modalWindow
            modalWindow.x = Screen.desktopAvailableWidth - 100
            modalWindow.y = Screen.desktopAvailableHeight - 20
            tryCompare(modalWindow, "y", Screen.desktopAvailableHeight - 20)
            lone.dialog.show()
            compare(lone.dialog.x, Screen.desktopAvailableWidth - lone.dialog.width)
            compare(lone.dialog.y, Screen.desktopAvailableHeight - lone.dialog.height)
        }

        function test_without_window_properties_it_never_dims() {
            lone.dialog.show()
            modalWindow.show()
            // Asked again until the application's own record of the focus window has moved on too:
            // another window may take the focus in between.
            tryVerify(function() {
                if (!modalWindow.active || windowProperties.focusWindow !== modalWindow)
                    modalWindow.requestActivate()
                return modalWindow.active && windowProperties.focusWindow === modalWindow
            }, 5000, "the modal window is active")
            var overlay = lone.dialog.contentItem.children[2]
            compare(overlay.visible, false)
            compare(overlay.opacity, 0)
        }
    }
}
