import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import XVT 1.0
import "qrc:/"

// The main window's look for its own update in the loopback store: once, after the start-up wait,
// with the notice's own texts; again when the live signal turns unsupported, then with the
// incompatibility texts; nothing when no newer version is listed, nor when the signal turns back.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
    }
    FakeFrameSource {
        id: frames
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "MainWindowUpdateCheck"
        when: windowShown

        readonly property int delay: 400
        property var window: null
        property var notice: null
        property var checker: null
        property double openedAt: 0
        property double shownAt: 0
        property int checks: 0

        function onNoticeVisible() {
            if (notice.visible && shownAt === 0)
                shownAt = Date.now()
        }
        function countCheck() { ++checks }
        // A completed check, answered or failed.
        function awaitChecks(count) {
            tryVerify(function() { return checks >= count }, 10000, "the check completed")
        }

        function initTestCase() {
            compare(host.rig.error, "")
            recordOpenedUrls("https")
            host.rig.publishApplicationRelease("2.1.0")
            host.gFrameSourceControl = frames
            openedAt = Date.now()
            window = host.open({ updateCheckDelay: delay })
            verify(window !== null)
            notice = window.updateAvailableNotification
            checker = window.updateChecker
            notice.visibleChanged.connect(onNoticeVisible)
            checker.updateAvailableChanged.connect(countCheck)
        }

        function test_1_the_check_runs_once_after_the_start_up_wait() {
            tryCompare(notice, "visible", true, 10000)
            verify(shownAt - openedAt >= delay, "shown " + (shownAt - openedAt) + " ms after start")
            compare(checks, 1)
            compare(notice.text, "A new version of Ixa Remote is available")
            compare(notice.informativeText,
                    "Ixa Remote 2.1.0 is now available - you have 2.0.0.<br/>Would you like to get the update now?")
            driver.shoot(notice, "update-available")
            driver.press(notice, Qt.Key_Escape)
            tryCompare(notice, "visible", false)
            // No periodic check.
            wait(delay * 2)
            compare(checks, 1)
        }

        function test_2_an_unsupported_signal_checks_again() {
            frames.signalStatus = FrameSource.UnsupportedSignal
            awaitChecks(2)
            tryCompare(notice, "visible", true)
            compare(notice.text, "Camera firmware newer than this Ixa Remote")
            compare(notice.informativeText, "Ixa Remote 2.1.0 is available - you have 2.0.0.<br/>"
                    + "This may result in incompatibilities.<br/>Would you like to get the update now?")
            driver.shoot(notice, "update-unsupported-signal")
            driver.press(notice, Qt.Key_Escape)
            tryCompare(notice, "visible", false)
            // Back to a signal this program reads: no check.
            frames.signalStatus = FrameSource.Streaming
            wait(0)
            compare(checks, 2)
        }

        function test_3_no_newer_version_shows_nothing() {
            host.rig.publishApplicationRelease("2.0.0")
            frames.signalStatus = FrameSource.UnsupportedSignal
            awaitChecks(3)
            compare(checker.updateAvailable, false)
            wait(0)
            compare(notice.visible, false)
            frames.signalStatus = FrameSource.Streaming
        }
    }
}
