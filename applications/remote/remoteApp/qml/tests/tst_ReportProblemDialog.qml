import QtQuick 2.5
import QtTest 1.2
import QtQuick.Window 2.2
import IxaTesting 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The problem report flow on the real camera manager: the loopback camera answers the log request,
// its log download serves the log, the report uploader sends it to the loopback store. The whole
// flow, the least sending time, the progress, the camera lost in each state, a refusing store, a
// failing log status, the bound on the wait, a fresh start after every exit, a report that cannot
// go out (a store that never answers, no cloud settings) ending in the failure dialog, a report after a
// cancelled one, and a camera log the report cache cannot take.
Item {
    id: top
    width: 100
    height: 60

    RigHost {
        id: host
    }

    SignalSpy {
        id: uploadStates
        target: host.gCameraManager
        signalName: "systemReportUploadStatusChanged"
    }

    SignalSpy {
        id: uploadProgress
        target: host.gCameraManager
        signalName: "systemReportUploadProgress"
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "ReportProblemDialog"
        when: windowShown

        property var flow: host.reportProblemDialog
        readonly property int leastTime: 1200
        property int logNumber: 0
        // Stamped just before the input goes out, so that a loaded machine's late polling does not
        // shorten the times measured from it.
        property real lastClickAt: 0
        property real confirmedAt: 0
        // The report sender was made anew by the test: the next one gets the program's own again.
        property bool senderRestarted: false
        // Store paths that a test made stall or refuse: served again after it, so that a later scan
        // sends them.
        property var scriptedPaths: []

        function window(name) { return flow.item ? findChild(flow.item, name) : null }
        function shown(name) { var w = window(name); return w !== null && w.visible }
        function ensureConnected() {
            verify(host.ensureConnected(), "the camera connects")
        }
        // A log name of its own for each report: the cloud folder is made from it.
        function nextLog() {
            ++logNumber
            return "PC01000042_20170508-1631" + (logNumber < 10 ? "0" : "") + logNumber + ".enc"
        }
        function cloudFolder(log) {
            var seconds = log.substr(24, 2)
            return "PC01000042/2017-05-08T16:31:" + seconds + "/"
        }
        function answerStorePath(path, kind) {
            verify(host.rig.answerStorePath(path, kind))
            scriptedPaths.push(path)
        }
        function stall(path) { answerStorePath(path, "stall") }
        function click(name, label) {
            var w = window(name)
            var button = driver.findButton(w.contentItem, label)
            verify(button !== null, label)
            driver.activate(w)
            verify(waitForRendering(w.contentItem, 5000))
            lastClickAt = Date.now()
            mouseClick(button)
        }
        function press(name, key) { driver.press(window(name), key) }
        function shoot(name) { driver.shoot(window(name), "report-" + name) }
        function typeText(item, text) {
            driver.activate(item.Window.window)
            mouseClick(item, 20, 10)
            tryVerify(function() { return item.activeFocus }, 5000, "the field has the keys")
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
            tryCompare(item, "text", text)
        }

        // Open, confirm: the camera is asked for its log and the busy window shows.
        function toCreating() {
            flow.open()
            tryVerify(function() { return shown("createReportRoot") })
            var asked = host.rig.cameraRequests(1046)
            var confirm = window("createReportRoot")
            driver.activate(confirm)
            confirmedAt = Date.now()
            verify(sendKey(confirm.contentItem, Qt.Key_Return, true, false))
            verify(sendKey(confirm.contentItem, Qt.Key_Return, false, false))
            tryVerify(function() { return shown("creatingReport") })
            tryVerify(function() { return host.rig.cameraRequests(1046) === asked + 1 }, 5000, "the log is asked for")
        }
        function toFeedback(log) {
            toCreating()
            host.rig.answerLogRequest(0, log, "camera log of " + log)
            tryVerify(function() { return shown("getUserFeedbackRoot") }, 5000)
        }
        function toSending(log) {
            toFeedback(log)
            press("getUserFeedbackRoot", Qt.Key_Return)
            tryVerify(function() { return shown("sendReportRoot") })
        }

        function initTestCase() {
            compare(host.rig.error, "")
            flow.minTimeForVisualisation = leastTime
        }
        function init() {
            ensureConnected()
            flow.creatingDeadline = 120000
        }
        function cleanup() {
            flow.active = false
            // A report the test left held goes, so that the next one is fetched.
            host.gCameraManager.cancelCurrentFirmwareReport()
            verify(host.rig.silenceReportStore(false))
            host.rig.setCloudDeadline(0)
            for (var i = 0; i < scriptedPaths.length; ++i)
                verify(host.rig.answerStorePath(scriptedPaths[i], "serve"))
            scriptedPaths = []
            if (senderRestarted) {
                senderRestarted = false
                verify(host.rig.restartReportSender(true))
            }
        }
        // A report sender of its own, with or without the cloud settings: no upload of an earlier test
        // is still under way in it.
        function restartSender(withCloudSettings) {
            senderRestarted = true
            verify(host.rig.restartReportSender(withCloudSettings), "the report sender is made")
        }
        // A report whose sending cannot succeed ends in the failure dialog and stays on disk.
        function expectSendFailedAndKept(log, shot) {
            tryVerify(function() { return shown("sendingReportFailed") }, 10000, "the failure is shown")
            compare(shown("sendReportRoot"), false)
            compare(shown("sendingReportSuccess"), false)
            compare(window("sendingReportFailed").text, "Sorry. Send to Quelm failed")
            verify(host.rig.reportCached(log), "the report stays on disk")
            compare(host.rig.reportUploads().indexOf("/" + cloudFolder(log) + log), -1)
            driver.shoot(window("sendingReportFailed"), "report-" + shot)
            press("sendingReportFailed", Qt.Key_Return)
            tryCompare(flow, "active", false)
            verify(host.rig.reportCached(log), "still there once the dialog is closed")
        }

        function test_1_the_report_reaches_the_store_and_the_outcome_waits_for_the_least_time() {
            var log = nextLog()
            flow.open()
            tryVerify(function() { return shown("createReportRoot") })
            var name = host.gCameraManager.activeCaptureDevice.displayName
            verify(name !== "")
            compare(window("createReportRoot").text, "Create system report from \n" + name + "?")
            shoot("createReportRoot")
            toCreating()
            compare(window("creatingReport").loadingValue < 100, true)
            tryVerify(function() { return window("creatingReport").loadingValue >= 3 }, 3000, "the busy bar sweeps")
            shoot("creatingReport")
            host.rig.answerLogRequest(0, log, "camera log bytes")
            tryVerify(function() { return shown("getUserFeedbackRoot") }, 5000)
            compare(shown("creatingReport"), false)
            typeText(window("descriptionText"), "seam jumps")
            typeText(window("reporterEmail"), "ann@example.org")
            shoot("getUserFeedbackRoot")
            click("getUserFeedbackRoot", "Send to Quelm")
            tryVerify(function() { return shown("sendReportRoot") })
            var sending = lastClickAt
            shoot("sendReportRoot")
            var folder = "/" + cloudFolder(log)
            tryVerify(function() { return host.rig.reportUploads().length >= 2 }, 10000, "both files reach the store")
            compare(host.rig.reportUploads(), [folder + log, folder + "system.log"])
            compare(host.rig.reportUpload(cloudFolder(log) + log), "camera log bytes")
            var description = host.rig.reportUpload(cloudFolder(log) + "system.log")
            verify(description.endsWith("\nDescription: seam jumps\nReporter: ann@example.org"), description)
            tryCompare(window("sendReportRoot"), "uploadStatus", CameraManager.UploadComplete, 5000)
            verify(shown("sendReportRoot"), "the outcome waits")
            tryVerify(function() { return shown("sendingReportSuccess") }, 5000)
            verify(Date.now() - sending >= leastTime - 50, "shown after " + (Date.now() - sending))
            shoot("sendingReportSuccess")
            press("sendingReportSuccess", Qt.Key_Return)
            tryCompare(flow, "active", false)
        }

        function test_2_a_refusing_store_ends_in_the_failure_dialog() {
            var log = nextLog()
            answerStorePath(cloudFolder(log) + log, "forbidden")
            toSending(log)
            tryVerify(function() { return shown("sendingReportFailed") }, 10000)
            shoot("sendingReportFailed")
            press("sendingReportFailed", Qt.Key_Return)
            tryCompare(flow, "active", false)
        }

        function test_3_a_failing_log_status_ends_in_the_error_dialog() {
            toCreating()
            host.rig.answerLogRequest(3, "refused.enc", "")
            tryVerify(function() { return shown("cannotCreateReportDialog") }, 5000)
            compare(shown("creatingReport"), false)
            shoot("cannotCreateReportDialog")
            press("cannotCreateReportDialog", Qt.Key_Return)
            tryCompare(flow, "active", false)
        }

        function test_4_a_camera_that_never_answers_ends_in_the_error_dialog_after_the_bound() {
            flow.creatingDeadline = 600
            toCreating()
            var started = confirmedAt
            tryVerify(function() { return shown("cannotCreateReportDialog") }, 5000)
            verify(Date.now() - started >= 550, "after " + (Date.now() - started))
        }

        function test_5_camera_lost_data() {
            return [
                { tag: "confirm", stage: "createReportRoot", error: true },
                { tag: "creating", stage: "creatingReport", error: true },
                { tag: "feedback", stage: "getUserFeedbackRoot", error: false },
                { tag: "sending", stage: "sendReportRoot", error: false },
            ]
        }
        function test_5_camera_lost(data) {
            var log = nextLog()
            // A sending report stays in the sending dialog: the store does not answer.
            stall(cloudFolder(log) + log)
            if (data.stage === "createReportRoot") {
                flow.open()
                tryVerify(function() { return shown("createReportRoot") })
            } else if (data.stage === "creatingReport") {
                toCreating()
            } else if (data.stage === "getUserFeedbackRoot") {
                toFeedback(log)
            } else {
                toSending(log)
            }
            host.gCameraManager.disconnect()
            tryCompare(flow, "targetDevice", null)
            compare(shown("cannotCreateReportDialog"), data.error)
            compare(shown(data.stage), !data.error)
            if (!data.error)
                verify(window(data.stage).text.indexOf("PC01000042") < 0, "the name goes")
        }

        function test_6_progress_rounds_up_in_progress_changes_nothing_and_escape_does_nothing() {
            var log = nextLog()
            stall(cloudFolder(log) + log)
            toSending(log)
            var dialog = window("sendReportRoot")
            var bar = findChild(dialog, "progress")
            compare(bar.visible, false)
            host.gCameraManager.systemReportUploadProgress(1, 3)
            compare(dialog.progress, 34)
            verify(bar.visible)
            host.gCameraManager.systemReportUploadProgress(5, 0)
            compare(dialog.progress, 34)
            host.gCameraManager.systemReportUploadProgress(0, 10)
            compare(bar.visible, false)
            tryCompare(dialog, "__minTimePassed", true, 5000)
            host.gCameraManager.systemReportUploadStatusChanged(CameraManager.UploadInProgress)
            compare(dialog.uploadStatus, CameraManager.UploadInProgress)
            verify(shown("sendReportRoot"))
            press("sendReportRoot", Qt.Key_Escape)
            verify(shown("sendReportRoot"))
            press("sendReportRoot", Qt.Key_Return)
            tryCompare(flow, "active", false)
            // The next opening starts at the confirmation, its sending dialog fresh.
            flow.open()
            tryVerify(function() { return shown("createReportRoot") })
            compare(window("sendReportRoot").progress, 0)
            compare(window("sendReportRoot").uploadStatus, CameraManager.NoUpload)
            compare(shown("sendReportRoot"), false)
        }

        // The ways out before the report is sent: each ends the flow, and a report fetched and then
        // given up is no longer held, so that sending it afterwards starts no upload.
        function test_7_leaving_before_the_send_data() {
            return [
                { tag: "confirm, Escape", stage: "createReportRoot", key: Qt.Key_Escape },
                { tag: "confirm, Cancel", stage: "createReportRoot", button: "Cancel" },
                { tag: "feedback, Escape", stage: "getUserFeedbackRoot", key: Qt.Key_Escape },
                { tag: "feedback, Cancel", stage: "getUserFeedbackRoot", button: "Cancel" },
            ]
        }
        function test_7_leaving_before_the_send(data) {
            var asked = host.rig.cameraRequests(1046)
            if (data.stage === "createReportRoot") {
                flow.open()
                tryVerify(function() { return shown("createReportRoot") })
            } else {
                toFeedback(nextLog())
            }
            if (data.key)
                press(data.stage, data.key)
            else
                click(data.stage, data.button)
            tryCompare(flow, "active", false)
            if (data.stage === "createReportRoot")
                compare(host.rig.cameraRequests(1046), asked, "no log is asked for")
            uploadStates.clear()
            host.gCameraManager.sendCurrentFirmwareReport("given up", "")
            compare(uploadStates.count, 0, "no report is held")
        }

        // The report store's host takes the connection, completes TLS and then never answers: the
        // upload fails by its deadline, and the sending dialog gives way to the failure dialog.
        function test_8_a_store_that_never_answers_fails_the_send_by_its_deadline() {
            restartSender(true)
            verify(host.rig.silenceReportStore(true), "the silent peer listens")
            host.rig.setCloudDeadline(800)
            var log = nextLog()
            toSending(log)
            expectSendFailedAndKept(log, "sendingReportFailed-silent-store")
            verify(host.rig.silentStoreConnections() >= 1, "the upload went to the silent store")
        }

        // Without cloud settings nothing names where the report goes: the sender says so at once and
        // the failure dialog follows the least sending time.
        function test_9_without_cloud_settings_the_send_fails() {
            restartSender(false)
            var log = nextLog()
            toSending(log)
            expectSendFailedAndKept(log, "sendingReportFailed-no-cloud-settings")
        }

        // A report given up while its upload waits for a slow store, and another one sent before the
        // first one's deadline: the second reaches the store and its own outcome is shown, not the
        // first one's failure by its deadline.
        function test_a_a_report_after_a_cancelled_one_ends_with_its_own_outcome() {
            // The reports earlier tests left go first, so that the first upload here is this report's.
            senderRestarted = true
            verify(host.rig.restartReportSender(true, 10), "the report sender is made")
            tryVerify(function() {
                for (var n = 1; n <= logNumber; ++n)
                    if (host.rig.reportCached("PC01000042_20170508-1631" + (n < 10 ? "0" : "") + n + ".enc"))
                        return false
                return true
            }, 10000, "the reports left over are sent")
            host.rig.setCloudDeadline(4000)
            var first = nextLog()
            stall(cloudFolder(first) + first)
            uploadProgress.clear()
            toSending(first)
            // The whole log has gone out; the store holds its answer.
            tryVerify(function() {
                for (var i = 0; i < uploadProgress.count; ++i) {
                    var sent = uploadProgress.signalArguments[i]
                    if (sent[1] > 0 && sent[0] === sent[1])
                        return true
                }
                return false
            }, 5000, "the first log is sent")
            click("sendReportRoot", "Cancel")
            tryCompare(flow, "active", false)
            verify(host.rig.answerStorePath(cloudFolder(first) + first, "serve"), "the store is quick again")

            var second = nextLog()
            var started = Date.now()
            toSending(second)
            tryVerify(function() { return host.rig.reportUploads().indexOf("/" + cloudFolder(second) + "system.log") >= 0 },
                      3500, "the second report reaches the store before the first one's deadline")
            tryVerify(function() { return shown("sendingReportSuccess") || shown("sendingReportFailed") }, 10000)
            verify(shown("sendingReportSuccess"), "its own outcome, after " + (Date.now() - started) + " ms")
            compare(host.rig.reportUpload(cloudFolder(second) + second), "camera log of " + second)
            driver.shoot(window("sendingReportSuccess"), "report-sendingReportSuccess-after-a-cancelled-one")
            press("sendingReportSuccess", Qt.Key_Return)
            tryCompare(flow, "active", false)
        }

        // The camera hands over a log under a name the report cache cannot read back as a camera log:
        // no report is made of it, and the busy window gives way to the dialog for a report that could
        // not be made, at once rather than after the bound on the wait.
        function test_b_a_log_the_cache_cannot_take_is_a_report_that_could_not_be_made() {
            var name = "PC01000042_system.txt"
            toCreating()
            var started = Date.now()
            host.rig.answerLogRequest(0, name, "camera log under another name")
            tryVerify(function() { return shown("cannotCreateReportDialog") }, 5000)
            verify(Date.now() - started < flow.creatingDeadline)
            compare(shown("creatingReport"), false)
            compare(shown("getUserFeedbackRoot"), false)
            compare(window("cannotCreateReportDialog").text, "Could not create report")
            verify(!host.rig.reportCached(name), "no report folder holds it")
            driver.shoot(window("cannotCreateReportDialog"), "report-cannotCreateReportDialog-untaken-log")
            press("cannotCreateReportDialog", Qt.Key_Return)
            tryCompare(flow, "active", false)
        }
    }
}
