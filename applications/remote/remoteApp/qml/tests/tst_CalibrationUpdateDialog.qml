import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The calibration update dialog as the main window opens it, on the real calibration updater pushing
// the rig's package to the loopback maintenance server: the end line at 100 %, the restart that
// restarts the close, a failure's icon that the next opening drops, Escape, Cancel while the camera
// holds its answer, and a camera without a package, which the updater answers with a failure.
Item {
    id: top
    width: 100
    height: 60

    RigHost {
        id: host
        calibrationPackage: true
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "CalibrationUpdateDialog"
        when: windowShown

        property var dialog: host.calibrationUpdateDialog
        readonly property int closeAfter: 1500

        function endLine() { return findChild(dialog, "endNotification") }
        function bar() { return findChild(dialog, "updateProgressBar") }
        function shoot(name) { driver.shoot(dialog, name) }
        function press(key) { driver.press(dialog, key) }
        // When each end line appeared and when the dialog closed, stamped as the changes happen: a
        // loaded machine may poll them late, the close time must be measured from the change.
        property var endLineShownAt: ({})
        property real closedAt: 0
        function stampEndLine() {
            var stamps = endLineShownAt
            stamps[endLine().text] = Date.now()
            endLineShownAt = stamps
        }
        function stampClose() {
            if (!dialog.visible)
                closedAt = Date.now()
        }
        function waitForEndLine(text) {
            tryVerify(function() { return endLineShownAt[text] !== undefined }, 20000, "end line " + text)
            return endLineShownAt[text]
        }
        function waitForClose() {
            tryCompare(dialog, "visible", false, 20000)
            return closedAt
        }

        // The main window's "Update Calibration File?" answered with yes: the dialog opens.
        function startUpdate() {
            host.updateCalibration()
            tryCompare(dialog, "visible", true)
        }

        function initTestCase() {
            compare(host.rig.error, "")
            verify(host.rig.connectCamera(), "the camera connects")
            dialog.autoCloseInterval = closeAfter
            endLine().textChanged.connect(stampEndLine)
            dialog.visibleChanged.connect(stampClose)
        }

        function cleanupTestCase() {
            endLine().textChanged.disconnect(stampEndLine)
            dialog.visibleChanged.disconnect(stampClose)
        }

        function init() {
            endLineShownAt = {}
            closedAt = 0
            dialog.autoCloseInterval = closeAfter
            host.rig.setCalibrationResult(1)
            host.rig.setAnswerUpdateRequests(true)
        }

        function cleanup() {
            dialog.close()
            // The camera reports the package installed: the updater's progress is back at 0.
            if (host.gCalibrationUpdater.uploadProgress !== 0)
                host.rig.sendFlashProgress(0, 3)
            tryCompare(host.gCalibrationUpdater, "uploadProgress", 0)
            tryCompare(bar(), "value", 0)
            // Each test starts on a new maintenance connection: a request left unanswered leaves
            // the camera waiting for its upload.
            tryVerify(function() { return host.rig.closeMaintenanceChannel() }, 10000, "the maintenance channel is closed at both ends")
        }

        function test_camera_restart_before_the_end_closes_a_full_time_after_it() {
            // The camera holds its answer: no byte goes and the bar stays at its start.
            host.rig.setAnswerUpdateRequests(false)
            startUpdate()
            var cam = host.gCameraManager.activeCaptureDevice
            verify(cam.displayName !== "")
            compare(dialog.text, "Updating calibration file for " + cam.displayName)
            compare(dialog.icon, dialog.warningIcon)
            compare(endLine().visible, false)
            shoot("calibration-in-progress")
            tryVerify(function() { return host.rig.maintenanceConnections() > 0 })
            host.rig.sendReboot()
            var rebooted = waitForEndLine("Restarting the camera, please wait")
            compare(bar().value, 0)
            var closed = waitForClose()
            verify(closed - rebooted >= closeAfter - 50, "closed after " + (closed - rebooted))
            compare(endLine().text, "")
        }

        function test_end_line_at_100_and_a_later_restart_restarts_the_close() {
            startUpdate()
            var applied = waitForEndLine("Applying update, please wait")
            compare(bar().value, 100)
            shoot("calibration-applying")
            // A quarter of the close time later the camera restarts.
            tryVerify(function() { return Date.now() - applied >= closeAfter / 4 })
            verify(dialog.visible)
            host.rig.sendReboot()
            var rebooted = waitForEndLine("Restarting the camera, please wait")
            verify(rebooted - applied < closeAfter, "restarted while the end line showed")
            shoot("calibration-restarting")
            var closed = waitForClose()
            verify(closed - rebooted >= closeAfter - 50, "a full time after the restart: " + (closed - rebooted))
        }

        function test_reopening_after_a_failure_shows_the_warning_and_no_end_line() {
            // An upload closed with Cancel while its end line shows (kept up until then), then a
            // refused one.
            dialog.autoCloseInterval = 600000
            startUpdate()
            waitForEndLine("Applying update, please wait")
            press(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            dialog.autoCloseInterval = closeAfter
            cleanup()
            host.rig.setCalibrationResult(0)
            startUpdate()
            compare(endLine().text, "")
            tryCompare(dialog, "icon", dialog.criticalIcon)
            shoot("calibration-failed")
            // Stays until Cancel.
            press(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)

            cleanup()
            host.rig.setCalibrationResult(1)
            host.rig.setAnswerUpdateRequests(false)
            startUpdate()
            compare(dialog.icon, dialog.warningIcon)
            compare(endLine().text, "")
            compare(endLine().visible, false)
        }

        function test_escape_is_cancel() {
            host.rig.setAnswerUpdateRequests(false)
            startUpdate()
            var rejects = 0
            var count = function() { ++rejects }
            dialog.reject.connect(count)
            press(Qt.Key_Escape)
            dialog.reject.disconnect(count)
            tryCompare(dialog, "visible", false)
            compare(rejects, 1)
        }

        function test_cancel_while_the_camera_holds_its_answer_closes_the_channel_for_the_next_upload() {
            host.rig.setAnswerUpdateRequests(false)
            startUpdate()
            tryVerify(function() { return host.rig.maintenanceHasClient() }, 5000, "the camera took the connection")
            press(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            // The program's own end closes, the camera's is left as it is.
            tryVerify(function() { return !host.rig.maintenanceHasClient() }, 5000, "Cancel closed the maintenance channel")
            compare(dialog.icon, dialog.warningIcon)
            host.rig.setAnswerUpdateRequests(true)
            startUpdate()
            waitForEndLine("Applying update, please wait")
            compare(dialog.icon, dialog.warningIcon)
        }

        function test_a_camera_without_a_package_gets_the_critical_icon_until_cancel() {
            host.gCalibrationUpdater.pushCalibrationToDevice("PC01000043")
            tryCompare(dialog, "visible", true)
            compare(dialog.icon, dialog.criticalIcon)
            compare(endLine().visible, false)
            shoot("calibration-no-package")
            press(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
        }
    }
}
