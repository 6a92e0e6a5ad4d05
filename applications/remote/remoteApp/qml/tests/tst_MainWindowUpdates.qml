import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0

// The main window's notices on a connection, on the real firmware and calibration updaters against
// the loopback store: both notices together and the camera asked for its state, neither while the
// firmware window shows, Escape, "Skip version" (recorded even after "Remind me later"), "Update"
// with too little and with enough power, and the desktop notice of a sent report.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
        calibrationPackage: true
        cameraProtocol: 24
    }
    // The notices need no live source: without the real one the window makes no preview on the
    // compute device, whose set-up would hold the camera's answers back on a loaded machine.
    FakeFrameSource {
        id: frames
    }

    TestCase {
        name: "MainWindowUpdates"
        when: windowShown

        property var window: null
        property var cam: null

        function firmwareNotice() { return window.firmwareUpdateNotifier }
        function calibrationNotice() { return window.calibrationUpdateNotification }
        function powerDialog() { return findChild(window.deviceUpdateDialog, "notEnoughPowerDialog") }
        function press(dialog, key) {
            tryVerify(function() {
                if (windowProperties.focusWindow !== dialog || !dialog.activeFocusItem)
                    dialog.requestActivate()
                return windowProperties.focusWindow === dialog && dialog.activeFocusItem !== null
            }, 5000, "the notice has the keys")
            verify(sendKey(dialog.contentItem, key, true, false))
            verify(sendKey(dialog.contentItem, key, false, false))
        }
        // The manager's report of the connection once more, as a later connection of the same
        // camera makes it.
        function announceConnection() {
            firmwareNotice().visible = false
            calibrationNotice().visible = false
            tryCompare(firmwareNotice(), "visible", false)
            host.gCameraManager.connectionStatusChanged(CameraManager.Connected)
        }

        function initTestCase() {
            compare(host.rig.error, "")
            host.gFrameSourceControl = frames
            window = host.open()
            verify(window !== null)
            tryCompare(window, "visible", true)
        }

        function cleanup() {
            host.gFirmwareUpdater.cancelUpdate()
            window.firmwareUpdateInProgress = false
            powerDialog().close()
        }

        function test_1_both_notices_on_a_connection_and_the_state_asked() {
            host.rig.clearCameraRequests()
            verify(host.rig.connectCamera(), "the camera connects")
            cam = host.gCameraManager.activeCaptureDevice
            tryCompare(firmwareNotice(), "visible", true)
            tryCompare(calibrationNotice(), "visible", true)
            tryVerify(function() { return host.rig.cameraRequests(1014) >= 1 }, 5000, "the state request")
            verify(firmwareNotice().informativeText.indexOf("available for IXA PC01000042.") > 0)
            Screenshots.save(firmwareNotice().__panel, "firmwareNotice")
            Screenshots.save(calibrationNotice().__panel, "calibrationNotice")
        }

        function test_2_a_camera_name_enters_the_notices_as_text() {
            compare(window.__plainText("<b>IXA</b> & 'x' \"y\""),
                    "&lt;b&gt;IXA&lt;/b&gt; &amp; &#39;x&#39; &quot;y&quot;")
        }

        function test_3_escape_dismisses_the_calibration_notice_and_cancels_the_firmware_notice() {
            announceConnection()
            tryCompare(firmwareNotice(), "visible", true)
            // The calibration notice opens last and lies over the firmware notice.
            tryCompare(calibrationNotice(), "visible", true)
            press(calibrationNotice(), Qt.Key_Escape)
            tryCompare(calibrationNotice(), "visible", false)
            compare(cam.calibUpdateNotificationDismissed, true)
            press(firmwareNotice(), Qt.Key_Escape)
            tryCompare(firmwareNotice(), "visible", false)
            verify(host.gFirmwareUpdater.hasUpdates(cam), "no skip recorded")
            // Dismissed for this camera: the next connection offers the firmware alone.
            announceConnection()
            tryCompare(firmwareNotice(), "visible", true)
            compare(calibrationNotice().visible, false)
        }

        function test_4_skip_version_is_recorded_even_after_remind_me_later() {
            announceConnection()
            tryCompare(firmwareNotice(), "visible", true)
            compare(cam.calibUpdateNotificationDismissed, true)
            firmwareNotice()._buttonPressed(firmwareNotice().buttons[1])
            tryCompare(firmwareNotice(), "visible", false)
            compare(host.gFirmwareUpdater.hasUpdates(cam), false)
            // The dismissed calibration notice does not follow.
            wait(200)
            compare(calibrationNotice().visible, false)
        }

        function test_5_update_needs_half_the_battery_or_power() {
            cam = host.gCameraManager.activeCaptureDevice
            host.rig.sendBattery(false, 40)
            tryCompare(cam, "batteryCapacity", 40)
            window.deviceUpdateDialog.update(cam)
            tryCompare(powerDialog(), "visible", true)
            compare(window.firmwareUpdateInProgress, false)
            powerDialog().close()
            host.rig.sendBattery(false, 50)
            tryCompare(cam, "batteryCapacity", 50)
            window.deviceUpdateDialog.update(cam)
            compare(window.firmwareUpdateInProgress, true)
            tryCompare(window.deviceUpdateDialog, "visible", true)
            compare(window.deviceUpdateDialog.targetDevice, cam)
        }

        function test_6_no_notice_while_the_firmware_window_shows() {
            firmwareNotice().visible = false
            calibrationNotice().visible = false
            window.firmwareUpdateInProgress = true
            tryCompare(window.deviceUpdateDialog, "visible", true)
            cam.calibUpdateNotificationDismissed = false
            clearConsoleMessages()
            host.gCameraManager.connectionStatusChanged(CameraManager.Connected)
            compare(firmwareNotice().visible, false)
            compare(calibrationNotice().visible, false)
        }

        function test_7_a_sent_report_is_told_only_when_complete() {
            var before = window.reportUploadedNotification.notificationId
            host.gCameraManager.systemReportUploadStatusChanged(CameraManager.UploadInProgress)
            host.gCameraManager.systemReportUploadStatusChanged(CameraManager.UploadError)
            compare(window.reportUploadedNotification.notificationId, before)
            host.gCameraManager.systemReportUploadStatusChanged(CameraManager.UploadComplete)
            verify(window.reportUploadedNotification.notificationId !== before)
            compare(window.reportUploadedNotification.text, "System Report sent succesfully.")
        }
    }
}
