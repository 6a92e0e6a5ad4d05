import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"

// The headset warning: a dialog made only while the loader is active, one however often it is
// activated, the guide helper opening the guide at its headset section, and a fresh dialog after
// either answer; without a guide helper only a console line.
Item {
    id: top
    width: 300
    height: 200

    GuideHelper { id: guide }
    property var gGuideHelper: guide

    SorvantaHMDWarning { id: warning }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "SorvantaHMDWarning"
        when: windowShown

        function initTestCase() {
            recordOpenedUrls("file")
        }

        function init() {
            clearOpenedUrls()
            top.gGuideHelper = guide
        }

        function openedDialog() {
            warning.active = true
            tryVerify(function () { return warning.item !== null && warning.item.visible }, 5000, "the dialog is open")
            return warning.item
        }

        function test_two_activations_leave_one_dialog() {
            var dialog = openedDialog()
            compare(dialog.objectName, "hmdNotAvailableDialog")
            compare(dialog.text, "Head-mount display view not available")
            compare(dialog.icon, dialog.warningIcon)
            compare(dialog.buttons.map(function (b) { return b.label }), ["Setup guide", "Close"])
            warning.active = true
            compare(warning.item, dialog)
            driver.shoot(dialog, "hmd-warning")
            driver.click(dialog, "Close")
            tryCompare(warning, "active", false, 5000)
            compare(warning.item, null)
            compare(openedUrls(), [])
        }

        function test_setup_guide_opens_the_headset_section_and_a_new_dialog_can_follow_data() {
            return [
                { tag: "by the button", key: 0 },
                { tag: "escape then setup guide", key: Qt.Key_Escape },
            ]
        }
        function test_setup_guide_opens_the_headset_section_and_a_new_dialog_can_follow(data) {
            var dialog = openedDialog()
            if (data.key) {
                driver.press(dialog, data.key)
                tryCompare(warning, "active", false, 5000)
                dialog = openedDialog()
            }
            driver.click(dialog, "Setup guide")
            tryCompare(warning, "active", false, 5000)
            compare(openedUrls().length, 1)
            verify(/^file:\/\/.*\/Guide\/index\.html#oculus$/.test(openedUrls()[0]), openedUrls()[0])
            verify(openedDialog() !== null)
            driver.click(warning.item, "Close")
            tryCompare(warning, "active", false, 5000)
        }

        function test_without_a_guide_helper_a_console_line() {
            top.gGuideHelper = undefined
            clearConsoleMessages()
            var dialog = openedDialog()
            driver.click(dialog, "Setup guide")
            tryCompare(warning, "active", false, 5000)
            compare(consoleMessageCount("GuideHelper not defined"), 1)
            compare(openedUrls(), [])
        }
    }
}
