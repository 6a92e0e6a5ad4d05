import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The firmware update window as the main window drives it, on the real firmware updater against the
// loopback store and the loopback camera's maintenance server: the remaining-time and size texts, the
// power check with its dialog, the notice line for the updater's error codes, an update from the
// download to the restart notice, an image already on the computer, Cancel during the download and while
// the camera holds its answer, a camera that stops and is disconnected with the window hidden, and an
// image that fails its check and is downloaded again.
Item {
    id: top
    width: 100
    height: 60

    RigHost {
        id: host
    }

    SignalSpy {
        id: stateChanges
        target: host.gFirmwareUpdater
        signalName: "updateStateChanged"
    }

    // When the flashing began and when the camera was let go, as they happened.
    property double flashingAt: 0
    property double releasedAt: 0
    Connections {
        target: host.gFirmwareUpdater
        function onUpdateStateChanged(state) {
            if (state === 3)
                top.flashingAt = Date.now()
        }
    }
    Connections {
        target: host.gCameraManager
        function onActiveCaptureDeviceChanged(device) {
            if (!device)
                top.releasedAt = Date.now()
        }
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "FirmwareUpdateDialog"
        when: windowShown

        property var dialog: host.deviceUpdateDialog
        property var cam: null
        readonly property int rebootNotice: 1000
        readonly property string defaultNotice:
            "Please do not manually operate with the Wi-Fi network on this computer during the update progress."
        readonly property string serverNotice: "Problems downloading firmware from server, please try again later"
        readonly property string networkNotice: "Please connect to a network with Internet connectivity"

        function item(name) { return findChild(dialog, name) }
        function notice() { return item("notificationText").text }
        function retry() { return item("retryButton") }
        function cancel() { return item("cancelButton") }
        function powerDialog() { return findChild(dialog, "notEnoughPowerDialog") }
        function rebootDialog() { return findChild(dialog, "rebootNotifyDialog") }
        function ensureConnected() {
            verify(host.ensureConnected(), "the camera connects")
            cam = host.gCameraManager.activeCaptureDevice
            verify(cam !== null)
        }
        // The camera on external power, so that the power check passes.
        function powered() {
            ensureConnected()
            host.rig.sendBattery(true, 80)
            tryCompare(cam, "powerConnected", true)
        }

        function initTestCase() {
            compare(host.rig.error, "")
            dialog.rebootNoticeDuration = rebootNotice
            ensureConnected()
        }

        function cleanup() {
            host.gFirmwareUpdater.cancelUpdate()
            host.firmwareUpdateInProgress = false
            tryCompare(dialog, "visible", false)
            powerDialog().close()
            tryCompare(rebootDialog(), "visible", false, 5000)
            host.rig.removeFirmwareImage()
            host.rig.answerStorePath(host.rig.firmwareStorePath, "serve")
            host.rig.setAnswerUpdateRequests(true)
            host.rig.answerMaintenance("answer")
            host.rig.setFirmwareDeadlines(30000, 120000, 1000, 3000)
            // An update cycle left on the maintenance channel ends with its connection.
            tryVerify(function() { return host.rig.closeMaintenanceChannel() }, 10000, "the maintenance channel is closed at both ends")
        }

        function test_format_eta_data() {
            return [
                { tag: "-1", eta: -1, text: "Estimated time left: Calculating" },
                { tag: "0", eta: 0, text: "Finishing" },
                { tag: "1", eta: 1, text: "Remaining time about: 1s" },
                { tag: "59", eta: 59, text: "Remaining time about: 59s" },
                { tag: "60", eta: 60, text: "Remaining time about: 1m 0s" },
                { tag: "65", eta: 65, text: "Remaining time about: 1m 5s" },
                { tag: "3600", eta: 3600, text: "Remaining time about: 1h 0m 0s" },
                { tag: "3725", eta: 3725, text: "Remaining time about: 1h 2m 5s" },
            ]
        }
        function test_format_eta(data) {
            compare(dialog.__formatEta(data.eta), data.text)
        }

        function test_size_lines_data() {
            return [
                { tag: "0 %", percent: 0, text: "0.0 / 45.6 MB" },
                { tag: "50 %", percent: 50, text: "22.8 / 45.6 MB" },
            ]
        }
        function test_size_lines(data) {
            compare(dialog.__sizeText(45600000, data.percent), data.text)
            // Both lines read the size the updater announced last.
            dialog.__totalSize = 45600000
            compare(item("downloadSizeText").text, dialog.__sizeText(45600000, host.gFirmwareUpdater.downloadProgress))
            compare(item("uploadSizeText").text, dialog.__sizeText(45600000, host.gFirmwareUpdater.uploadProgress))
            dialog.__totalSize = 0
        }

        function test_power_check_data() {
            return [
                { tag: "not connected", connected: false, power: false, capacity: 80, passes: false,
                  log: "Not connected to camera anymore abort" },
                { tag: "external power at 10 %", connected: true, power: true, capacity: 10, passes: true,
                  log: "Camera battery power connected: true" },
                { tag: "battery at 50 %", connected: true, power: false, capacity: 50, passes: true,
                  log: "Camera battery capacity: 50" },
                { tag: "battery at 49 %", connected: true, power: false, capacity: 49, passes: false,
                  log: "Camera battery capacity: 49" },
            ]
        }
        function test_power_check(data) {
            ensureConnected()
            host.rig.sendBattery(data.power, data.capacity)
            tryCompare(cam, "batteryCapacity", data.capacity)
            if (!data.connected) {
                host.gCameraManager.disconnect()
                tryCompare(host.gCameraManager, "activeCaptureDevice", null)
            }
            clearConsoleMessages()
            compare(dialog.checkCameraBatteryStatus(), data.passes)
            verify(consoleMessages().indexOf(data.log) >= 0, consoleMessages().join("\n"))
            // The host's start: the power dialog alone, or the window.
            host.rig.storeFirmwareImage(false)
            dialog.update(cam)
            if (data.passes) {
                tryCompare(dialog, "visible", true)
                compare(powerDialog().visible, false)
            } else {
                tryCompare(powerDialog(), "visible", true)
                compare(dialog.visible, false)
                compare(host.firmwareUpdateInProgress, false)
                compare(powerDialog().informativeText, "Update cannot proceed with the current battery level."
                        + "Make sure the camera is plugged to power and try again")
                if (data.connected)
                    driver.shoot(powerDialog(), "firmware-not-enough-power")
            }
        }

        function test_power_dialog_retry_and_cancel() {
            ensureConnected()
            host.rig.sendBattery(false, 20)
            tryCompare(cam, "batteryCapacity", 20)
            host.rig.storeFirmwareImage(false)
            dialog.update(cam)
            tryCompare(powerDialog(), "visible", true)
            // Retry runs the check again: still too little power, the dialog comes back.
            clearConsoleMessages()
            driver.press(powerDialog(), Qt.Key_Return)
            tryVerify(function() { return consoleMessages().indexOf("Trying again if we would have more battery") >= 0 })
            tryCompare(powerDialog(), "visible", true)
            compare(dialog.visible, false)
            // Now on power: Retry starts the update.
            host.rig.sendBattery(true, 20)
            tryCompare(cam, "powerConnected", true)
            driver.press(powerDialog(), Qt.Key_Return)
            tryCompare(dialog, "visible", true)
            tryCompare(dialog, "mode", 1)
            host.gFirmwareUpdater.cancelUpdate()
            host.firmwareUpdateInProgress = false
            tryCompare(dialog, "visible", false)
            // Cancel cancels the update.
            host.rig.sendBattery(false, 20)
            tryCompare(cam, "powerConnected", false)
            dialog.update(cam)
            tryCompare(powerDialog(), "visible", true)
            stateChanges.clear()
            driver.press(powerDialog(), Qt.Key_Escape)
            tryCompare(powerDialog(), "visible", false)
            compare(host.firmwareUpdateInProgress, false)
            compare(stateChanges.count, 1, "the updater was cancelled")
            compare(stateChanges.signalArguments[0][0], -1)
        }

        function test_error_codes_data() {
            return [
                { tag: "0", code: 0, download: false, notice: defaultNotice, retry: false },
                { tag: "4", code: 4, download: false, notice: defaultNotice, retry: true },
                { tag: "4 during a download", code: 4, download: true, notice: networkNotice, retry: true },
                { tag: "2 during a download", code: 2, download: true, notice: serverNotice, retry: true },
                { tag: "99 from the camera", code: 99, download: false, notice: defaultNotice, retry: true },
                { tag: "203", code: 203, download: false, notice: serverNotice, retry: false },
                { tag: "203 during a download", code: 203, download: true, notice: serverNotice, retry: false },
                { tag: "301", code: 301, download: false, notice: defaultNotice, retry: true },
                { tag: "301 during a download", code: 301, download: true, notice: networkNotice, retry: true },
            ]
        }
        function test_error_codes(data) {
            ensureConnected()
            dialog.targetDevice = cam
            dialog.__downloadState = 0
            host.gFirmwareUpdater.downloadProgressChanged(0)
            if (data.download)
                host.gFirmwareUpdater.updateStateChanged(1)
            compare(dialog.__downloadRequired, data.download)
            host.gFirmwareUpdater.error(data.code)
            compare(dialog.__downloadState, data.code)
            compare(notice(), data.notice)
            compare(retry().visible, data.retry)
            // The next download progress takes Retry away again.
            host.gFirmwareUpdater.downloadProgressChanged(0)
            compare(retry().visible, false)
            host.gFirmwareUpdater.updateStateChanged(-1)
            dialog.__downloadRequired = false
            dialog.__downloadState = 0
        }

        // Each way a camera fails an update, by each way into it, against the real updater with short
        // deadlines: the window ends in its error state (Retry, Cancel, the failure's notice over the
        // camera's name), and Retry then updates the camera, which answers now, to its restart.
        function test_every_failed_update_offers_retry_and_retry_completes_data() {
            return [
                { tag: "image on the computer, silent channel", download: false, fault: "silent" },
                { tag: "download, half a version answer", download: true, fault: "half" },
                { tag: "image on the computer, close while flashing", download: false, fault: "close" },
                { tag: "download, installed without a restart", download: true, fault: "no restart" },
            ]
        }
        function test_every_failed_update_offers_retry_and_retry_completes(data) {
            powered()
            dialog.__downloadState = 0
            host.rig.setFirmwareDeadlines(200, 400, 300, 50)
            if (data.download)
                host.rig.storeFirmwareImage(false)
            else
                host.rig.placeFirmwareImage(false)
            if (data.fault === "silent" || data.fault === "half")
                verify(host.rig.answerMaintenance(data.fault))
            dialog.update(cam)
            tryCompare(dialog, "visible", true)
            if (data.fault === "close" || data.fault === "no restart") {
                tryCompare(dialog, "mode", 3, 10000)
                tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the image reached the camera")
                if (data.fault === "close") {
                    host.rig.sendFlashProgress(30, 0)
                    tryCompare(item("flprogressbar"), "value", 30)
                    host.rig.dropMaintenance()
                } else {
                    host.rig.sendFlashProgress(100, 1)
                    tryCompare(dialog, "mode", 4)
                }
            }
            // Within its deadlines, far shorter than this.
            tryCompare(retry(), "visible", true, 3000)
            compare(dialog.mode, -1)
            verify(cancel().enabled)
            compare(notice(), defaultNotice)
            compare(rebootDialog().visible, false)
            driver.shoot(dialog, "firmware-failed-" + data.fault.replace(" ", "-"))

            verify(host.rig.answerMaintenance("answer"))
            tryVerify(function() { return retry().width > 0 && cancel().x > retry().x }, 5000, "Retry is placed")
            mouseClick(retry())
            tryCompare(dialog, "mode", 3, 10000)
            tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the image reached the camera")
            compare(retry().visible, false)
            host.rig.sendFlashProgress(100, 1)
            tryCompare(dialog, "mode", 4)
            host.rig.sendReboot()
            tryCompare(rebootDialog(), "visible", true)
            tryCompare(dialog, "visible", false, 5000)
            compare(host.firmwareUpdateInProgress, false)
        }

        function test_connecting_to_a_target_that_is_not_the_active_camera() {
            ensureConnected()
            dialog.__downloadState = 0
            dialog.targetDevice = cam
            compare(notice(), defaultNotice)
            host.gCameraManager.disconnect()
            tryCompare(host.gCameraManager, "activeCaptureDevice", null)
            compare(notice(), "Connecting to " + host.rig.cameraName)
            ensureConnected()
            dialog.targetDevice = cam
            compare(notice(), defaultNotice)
        }

        function test_after_a_server_error_and_cancel_the_next_update_keeps_its_text() {
            powered()
            host.rig.removeFirmwareImage()
            // Nothing in the store: the download ends in 203.
            dialog.update(cam)
            tryCompare(dialog, "__downloadState", 203, 10000)
            compare(notice(), serverNotice)
            compare(retry().visible, false)
            mouseClick(cancel())
            tryCompare(dialog, "visible", false)
            host.rig.storeFirmwareImage(false)
            powered()
            dialog.update(cam)
            tryCompare(dialog, "visible", true)
            compare(notice(), serverNotice)
        }

        function test_cancel_during_the_download_stops_it_and_ends_the_update() {
            powered()
            host.rig.storeFirmwareImage(false)
            // Half of the image comes, then nothing more: the download stays under way.
            verify(host.rig.answerStorePath(host.rig.firmwareStorePath, "stall"))
            stateChanges.clear()
            dialog.update(cam)
            tryCompare(dialog, "visible", true)
            tryCompare(dialog, "mode", 1)
            verify(item("downloadcolumn").visible)
            verify(cancel().enabled)
            mouseMove(cancel())
            mouseClick(cancel())
            tryCompare(dialog, "visible", false)
            compare(host.firmwareUpdateInProgress, false)
            compare(stateChanges.signalArguments[stateChanges.count - 1][0], -1, "the updater was cancelled")
            compare(dialog.mode, -1)
            // The download was let go: the next update fetches the image afresh and reaches the camera.
            verify(host.rig.answerStorePath(host.rig.firmwareStorePath, "serve"))
            powered()
            dialog.update(cam)
            tryCompare(dialog, "mode", 3, 10000)
            tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the image reached the camera")
            // The flashing lets the camera go; the next test finds it gone rather than losing it midway.
            tryCompare(host.gCameraManager, "activeCaptureDevice", null, 5000)
        }

        function test_cancel_while_the_camera_holds_its_answer_closes_the_channel_for_the_next_update() {
            powered()
            // The image is on the computer: it goes to the camera at once, which takes the request and
            // answers nothing.
            host.rig.placeFirmwareImage(false)
            host.rig.setAnswerUpdateRequests(false)
            dialog.update(cam)
            tryCompare(dialog, "visible", true)
            tryVerify(function() { return host.rig.maintenanceHasClient() }, 5000, "the camera took the connection")
            verify(cancel().enabled)
            driver.shoot(dialog, "firmware-camera-holds-its-answer")
            mouseMove(cancel())
            mouseClick(cancel())
            tryCompare(dialog, "visible", false)
            // The program's own end closes, the camera's is left as it is.
            tryVerify(function() { return !host.rig.maintenanceHasClient() }, 5000, "Cancel closed the maintenance channel")
            compare(dialog.mode, -1)

            // The next update is not refused as busy: the image reaches the camera, which answers now.
            host.rig.setAnswerUpdateRequests(true)
            powered()
            dialog.update(cam)
            tryCompare(dialog, "mode", 3, 10000)
            tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the image reached the camera")
            compare(item("uploadSizeText").text, dialog.__sizeText(host.rig.firmwarePayloadSize, 100))
            // The flashing lets the camera go; the next test finds it gone rather than losing it midway.
            tryCompare(host.gCameraManager, "activeCaptureDevice", null, 5000)
        }

        // What each update state lights, with the camera away so that the flashing states
        // disconnect nothing.
        function test_sections_by_mode_data() {
            return [
                { tag: "-1", mode: -1, upload: false, flash: false, warning: false, cancel: true },
                { tag: "0", mode: 0, upload: false, flash: false, warning: false, cancel: true },
                { tag: "1", mode: 1, upload: false, flash: false, warning: false, cancel: true },
                { tag: "2", mode: 2, upload: true, flash: false, warning: true, cancel: true },
                { tag: "3", mode: 3, upload: true, flash: true, warning: true, cancel: false },
                { tag: "4", mode: 4, upload: true, flash: true, warning: true, cancel: false },
            ]
        }
        function test_sections_by_mode(data) {
            ensureConnected()
            dialog.__downloadState = 0
            dialog.targetDevice = cam
            host.gCameraManager.disconnect()
            tryCompare(host.gCameraManager, "activeCaptureDevice", null)
            host.firmwareUpdateInProgress = true
            tryCompare(dialog, "visible", true)
            host.gFirmwareUpdater.updateStateChanged(1)
            host.gFirmwareUpdater.etaChanged(65)
            host.gFirmwareUpdater.updateStateChanged(data.mode)
            host.gFirmwareUpdater.etaChanged(3725)
            var lit = function(on) { return on ? 1 : Style.color.disabled }
            compare(item("upprogressbar").opacity, lit(data.upload))
            compare(item("uploadstatustext").opacity, lit(data.upload))
            compare(item("flprogressbar").opacity, lit(data.flash))
            compare(item("flashTitle").opacity, lit(data.flash))
            compare(item("flashWarning").opacity, lit(data.warning))
            compare(item("warningIcon").opacity, 1)
            compare(cancel().enabled, data.cancel)
            compare(item("downloadstatustext").text, data.mode > 1 ? "Ready" : data.mode === 1
                    ? "Remaining time about: 1h 2m 5s" : "Remaining time about: 1m 5s")
            // "Ready" on the transfer line needs the camera (the whole update shows it).
            compare(item("uploadstatustext").text, data.mode === 2 ? "Remaining time about: 1h 2m 5s"
                                                                   : "Calculating remaining time...")
            driver.shoot(dialog, "firmware-mode-" + data.tag)
            host.gFirmwareUpdater.updateStateChanged(-1)
            dialog.__resetDialogvalues()
        }

        function test_update_from_the_download_to_the_restart() {
            powered()
            host.rig.storeFirmwareImage(false)
            host.rig.clearCameraRequests()
            stateChanges.clear()
            dialog.update(cam)
            tryCompare(dialog, "visible", true)
            tryCompare(dialog, "mode", 1)
            verify(item("downloadcolumn").visible)
            compare(item("contentItem").height, 450)
            var tallHeight = dialog.contentHeight
            var tallWindow = dialog.height
            compare(item("upprogressbar").opacity, Style.color.disabled)
            compare(item("flashWarning").opacity, Style.color.disabled)
            verify(cancel().enabled)
            driver.shoot(dialog, "firmware-downloading")

            tryCompare(dialog, "mode", 3, 10000)
            tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the image reached the camera")
            compare(item("downloadstatustext").text, "Ready")
            compare(item("uploadstatustext").text, "Ready")
            compare(item("flprogressbar").opacity, 1)
            compare(cancel().enabled, false)
            compare(item("uploadSizeText").text, dialog.__sizeText(host.rig.firmwarePayloadSize, 100))
            tryVerify(function() { return host.rig.cameraRequests(1027) >= 1 && host.rig.cameraRequests(1010) >= 1 },
                      5000, "stop capture and standby reach the camera")
            tryCompare(host.gCameraManager, "activeCaptureDevice", null, 5000)
            var held = top.releasedAt - top.flashingAt
            verify(held >= 490, "disconnected after " + held + " ms")
            tryVerify(function() { return !host.rig.cameraHasClient() }, 5000)
            host.rig.sendFlashProgress(50, 0)
            tryCompare(item("flprogressbar"), "value", 50)
            driver.shoot(dialog, "firmware-flashing")

            host.rig.sendFlashProgress(100, 1)
            tryCompare(dialog, "mode", 4)
            compare(cancel().enabled, false)
            var modes = []
            for (var i = 0; i < stateChanges.count; ++i)
                modes.push(stateChanges.signalArguments[i][0])
            compare(modes, [1, 2, 3, 4])
            // The notice's opening, stamped as it happens: a loaded machine polls it late.
            var rebooted = 0
            var stampShown = function() { if (rebootDialog().visible) rebooted = Date.now() }
            rebootDialog().visibleChanged.connect(stampShown)
            host.rig.sendReboot()
            tryCompare(rebootDialog(), "visible", true)
            rebootDialog().visibleChanged.disconnect(stampShown)
            compare(rebootDialog().text, "Restarting camera " + cam.displayName)
            driver.shoot(rebootDialog(), "firmware-reboot-notice")
            tryCompare(dialog, "visible", false, 5000)
            compare(rebootDialog().visible, false)
            verify(Date.now() - rebooted >= rebootNotice + 150, "the notice stayed " + (Date.now() - rebooted))
            compare(host.firmwareUpdateInProgress, false)
            // The window opened without a download is shorter by the download section.
            ensureConnected()
            host.rig.placeFirmwareImage(false)
            powered()
            dialog.update(cam)
            tryCompare(dialog, "mode", 3, 10000)
            compare(item("downloadcolumn").visible, false)
            compare(item("contentItem").height, 450 - item("downloadcolumn").height)
            compare(dialog.contentHeight, tallHeight - item("downloadcolumn").height)
            tryCompare(dialog, "height", tallWindow - item("downloadcolumn").height)
            driver.shoot(dialog, "firmware-without-download")
        }

        function test_with_the_window_hidden_the_camera_is_still_stopped_and_the_restart_noticed() {
            powered()
            host.rig.placeFirmwareImage(false)
            host.rig.clearCameraRequests()
            dialog.targetDevice = cam
            host.gFirmwareUpdater.getFirmwareImage(cam)
            tryCompare(dialog, "mode", 3, 10000)
            compare(dialog.visible, false)
            tryVerify(function() { return host.rig.cameraRequests(1027) >= 1 && host.rig.cameraRequests(1010) >= 1 })
            tryCompare(host.gCameraManager, "activeCaptureDevice", null, 5000)
            host.rig.sendFlashProgress(100, 1)
            tryCompare(dialog, "mode", 4)
            host.rig.sendReboot()
            tryCompare(rebootDialog(), "visible", true)
            tryCompare(rebootDialog(), "visible", false, 5000)
        }

        function test_an_image_that_fails_its_check_says_so_and_retry_downloads_it_again() {
            powered()
            dialog.__downloadState = 0
            // A sound image in the store, and a corrupt one left in the download folder.
            host.rig.storeFirmwareImage(false)
            host.rig.placeFirmwareImage(true)
            var connections = host.rig.maintenanceConnections()
            dialog.update(cam)
            tryCompare(dialog, "visible", true)
            tryCompare(dialog, "fileError", true)
            compare(notice(), "Firmware integrity check failed, aborting...")
            verify(retry().visible)
            compare(host.rig.maintenanceConnections(), connections, "nothing went to the camera")
            driver.shoot(dialog, "firmware-integrity-failure")
            // The next download progress clears it.
            host.gFirmwareUpdater.downloadProgressChanged(0)
            compare(dialog.fileError, false)
            compare(retry().visible, false)
            compare(notice(), defaultNotice)
            // Retry clears it and downloads the image again in place of the refused one: the sound image
            // goes to the camera.
            dialog.fileError = true
            retry().visible = true
            // The row makes room for the button at its next layout pass.
            tryVerify(function() { return cancel().x > 0 }, 5000, "Retry is placed")
            mouseClick(retry())
            compare(dialog.fileError, false)
            tryCompare(dialog, "__downloadRequired", true)
            verify(item("downloadcolumn").visible)
            tryCompare(dialog, "mode", 3, 10000)
            tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the image reached the camera")
            compare(dialog.fileError, false)
            compare(notice(), defaultNotice)
            driver.shoot(dialog, "firmware-integrity-failure-retried")
            // The flashing lets the camera go; the next test finds it gone rather than losing it midway.
            tryCompare(host.gCameraManager, "activeCaptureDevice", null, 5000)
        }

        function test_cancel_clears_an_integrity_failure() {
            ensureConnected()
            dialog.targetDevice = cam
            host.firmwareUpdateInProgress = true
            tryCompare(dialog, "visible", true)
            dialog.fileError = true
            compare(notice(), "Firmware integrity check failed, aborting...")
            tryVerify(function() { return cancel().enabled && cancel().width > 0 }, 5000, "Cancel is placed")
            mouseClick(cancel())
            tryCompare(dialog, "visible", false)
            compare(dialog.fileError, false)
            compare(notice(), defaultNotice)
        }
    }
}
