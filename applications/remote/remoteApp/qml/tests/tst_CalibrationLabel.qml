import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The calibration label on the real camera manager and calibration updater: the calibration text
// of the active and of a no longer active camera, the stages of an update driven by the loopback
// camera and its maintenance server, the dots, the reset after the first end event, a push that did
// not happen (refused, cancelled, no package), and the no-camera text. Run in a zone east of UTC (the CTest property), so that the stamp is local time.
Item {
    id: top
    width: 100
    height: 60

    RigHost {
        id: host
        calibrationPackage: true
    }

    // 2016-12-31 09:29 UTC, 14:59 in Asia/Kolkata.
    readonly property int stamp: 1483176540

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "CalibrationLabel"
        when: windowShown

        property var label: host.calibrationLabel
        property var cam: null

        function shown() { return label._activeLabel }
        function statusText() { return findChild(shown(), "statusText") }
        function lastSeen() { return findChild(shown(), "lastSeenText") }
        function loadingText() { return findChild(shown(), "loadingText") }
        function shownText() {
            var item = shown()
            if (!item)
                return ""
            return statusText() ? statusText().text : loadingText().text
        }
        function ensureConnected() {
            verify(host.ensureConnected(), "the camera connects")
            cam = host.gCameraManager.activeCaptureDevice
            verify(cam !== null)
        }
        function shoot(name) {
            // A change makes sure that a frame comes, so the strip is drawn before it is grabbed.
            var strip = findChild(host, "labelStrip")
            strip.opacity = 0.99
            verify(waitForRendering(strip, 5000), "the label is drawn")
            strip.opacity = 1
            Screenshots.save(strip, name)
        }

        function initTestCase() {
            compare(host.rig.error, "")
        }
        // A camera that takes and answers the next push, on a maintenance connection of its own.
        function cleanup() {
            host.calibrationUpdateDialog.close()
            host.rig.setCalibrationResult(1)
            host.rig.setAnswerUpdateRequests(true)
            tryVerify(function() { return host.rig.closeMaintenanceChannel() }, 10000, "the maintenance channel is closed at both ends")
        }

        // Runs first (the functions run in name order): the label as created, without a camera.
        function test_0_created_without_a_camera_reads_unknown() {
            compare(label.label, "")
            tryCompare(label, "state", "default")
            compare(shownText(), "(unknown)")
            compare(String(statusText().color), String(Style.color.dialogForegroundMedium))
            compare(statusText().enabled, false)
            compare(lastSeen().visible, false)
            shoot("label-no-camera")
        }

        function test_calibration_text_data() {
            return [
                { tag: "no calibration", calibration: 0, active: true, text: "(unknown)",
                  color: Style.color.dialogForegroundMedium, lastSeen: false },
                { tag: "active camera", calibration: stamp, active: true, text: "2016 1231 1459",
                  color: Style.color.dialogForegroundDark, lastSeen: false },
                { tag: "camera no longer active", calibration: stamp, active: false, text: "2016 1231 1459",
                  color: Style.color.dialogForegroundDark, lastSeen: true },
            ]
        }
        function test_calibration_text(data) {
            ensureConnected()
            host.rig.sendCalibrationStamp(data.calibration)
            tryCompare(cam, "calibration", data.calibration)
            label.device = cam
            if (!data.active) {
                host.gCameraManager.disconnect()
                tryCompare(host.gCameraManager, "activeCaptureDevice", null)
            }
            compare(label.label, data.calibration === 0 ? "" : "201612311459")
            tryCompare(label, "state", "default")
            compare(shownText(), data.text)
            compare(String(statusText().color), String(data.color))
            compare(statusText().enabled, true, "copy enabled")
            compare(lastSeen().visible, data.lastSeen)
            shoot("label-" + data.tag.replace(/ /g, "-"))
        }

        function test_no_camera_selected_after_a_change_to_null() {
            ensureConnected()
            label.device = cam
            label.device = null
            compare(label.label, "(no camera selected)")
            compare(shownText(), "(no camera selected)")
            compare(String(statusText().color), String(Style.color.dialogForegroundMedium))
            compare(statusText().enabled, false)
        }

        function test_update_stages_and_the_reset_after_the_first_end_event() {
            ensureConnected()
            label.device = cam
            label.statusResetInterval = 2000
            host.updateCalibration()
            tryCompare(label, "state", "uploading")
            tryCompare(label, "upgradeState", 1)
            tryVerify(function() { return shownText() === "Uploading" })
            // The dots: one, two, three, none, 600 ms apart.
            var dots = findChild(shown(), "animationDot")
            var changes = []
            var record = function() { changes.push({ text: dots.text, at: Date.now() }) }
            dots.textChanged.connect(record)
            tryVerify(function() { return changes.length >= 5 }, 5000, "the dots change")
            dots.textChanged.disconnect(record)
            var cycle = ["", ".", "..", "..."]
            for (var i = 1; i < changes.length; ++i) {
                compare(changes[i].text, cycle[(cycle.indexOf(changes[i - 1].text) + 1) % 4])
                var gap = changes[i].at - changes[i - 1].at
                verify(gap >= 500, "a dot every 600 ms, not " + gap)
            }
            shoot("label-uploading")
            // Another camera does not end the upload's stage.
            var other = Qt.createQmlObject("import CaptureDevice 1.0; CaptureDevice {}", top)
            label.device = other
            compare(label.upgradeState, 1)
            label.device = cam
            other.destroy()

            tryVerify(function() { return host.rig.maintenanceUploadComplete() }, 5000, "the package reached the camera")
            // Each stage's start, stamped as it happens: a loaded machine polls it late.
            var enteredAt = {}
            var stampState = function() { enteredAt[label.state] = Date.now() }
            label.stateChanged.connect(stampState)
            host.rig.sendReboot()
            tryCompare(label, "state", "rebooting")
            var rebooted = enteredAt["rebooting"]
            tryVerify(function() { return shownText() === "Restarting camera" })
            shoot("label-restarting")
            // The camera reports its new calibration after the first dot.
            tryCompare(findChild(shown(), "animationDot"), "text", ".", 3000)
            host.rig.sendCalibrationUpdated()
            tryCompare(label, "state", "updated")
            var updated = enteredAt["updated"]
            tryVerify(function() { return shownText() === "Applying update" })
            shoot("label-applying")
            tryCompare(label, "state", "default", 5000)
            label.stateChanged.disconnect(stampState)
            var now = enteredAt["default"]
            verify(now - rebooted >= 1900, "not before the reset time: " + (now - rebooted))
            verify(now - updated < 2000, "timed from the restart, not from the report: " + (now - updated))
            tryVerify(function() { return statusText() !== null })
            host.calibrationUpdateDialog.close()
        }

        // A push that did not happen: the camera refused the package, the operator cancelled while the
        // camera held its answer, or no package was there to send. The label is back at the camera's
        // calibration at once, not "Uploading" until a restart that never comes.
        function test_a_push_that_did_not_happen_data() {
            return [
                { tag: "refused", result: 0, answer: true },
                { tag: "cancelled", result: 1, answer: false, cancel: true },
                { tag: "no package", serial: "PC01000043" },
            ]
        }
        function test_a_push_that_did_not_happen(data) {
            ensureConnected()
            host.rig.sendCalibrationStamp(stamp)
            tryCompare(cam, "calibration", stamp)
            label.device = cam
            tryCompare(label, "state", "default")
            var dialog = host.calibrationUpdateDialog
            var entered = []
            var record = function() {
                if (label.state !== "")
                    entered.push(label.state)
            }
            label.stateChanged.connect(record)
            if (data.serial) {
                dialog.targetDevice = cam
                host.gCalibrationUpdater.pushCalibrationToDevice(data.serial)
            } else {
                host.rig.setCalibrationResult(data.result)
                host.rig.setAnswerUpdateRequests(data.answer)
                host.updateCalibration()
            }
            tryCompare(dialog, "visible", true)
            if (data.cancel) {
                tryVerify(function() { return host.rig.maintenanceHasClient() }, 5000, "the camera took the connection")
                compare(label.state, "uploading")
                driver.press(dialog, Qt.Key_Escape)
                tryCompare(dialog, "visible", false)
            }
            tryCompare(label, "state", "default", 5000)
            label.stateChanged.disconnect(record)
            compare(entered, ["uploading", "default"])
            tryVerify(function() { return statusText() !== null && !label.__transitionRunning && label.__pendingComponent === undefined },
                      5000, "the slide to the calibration ends")
            compare(shownText(), "2016 1231 1459")
            shoot("label-push-" + data.tag.replace(/ /g, "-"))
            if (!data.cancel)
                compare(dialog.icon, dialog.criticalIcon, "the dialog shows the failure by its icon")
        }
    }
}
