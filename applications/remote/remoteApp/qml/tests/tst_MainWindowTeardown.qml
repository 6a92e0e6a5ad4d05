import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0

// The program's main window on the real camera manager and the loopback camera, from its making to
// the end of the run: the window closes, the camera goes, and then the camera manager and the
// calibration downloader delete themselves while the window's documents still stand, as at every
// quit. Neither the making nor the end reads a member of an object that is gone, nor does it use a
// deprecated form of the language.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
    }

    TestCase {
        id: testCase
        name: "MainWindowTeardown"
        when: windowShown

        property var window: null

        function complaints() {
            return consoleMessages().filter(function(line) {
                return line.indexOf("TypeError") >= 0 || line.indexOf("ReferenceError") >= 0
                       || line.indexOf("deprecated") >= 0
            })
        }

        function test_the_end_of_a_run_reads_nothing_that_is_gone() {
            compare(host.rig.error, "")
            // From here on every message is kept.
            clearConsoleMessages()
            window = host.open()
            verify(window !== null)
            tryCompare(window, "visible", true)
            verify(waitForRendering(window.contentItem, 5000))
            compare(complaints(), [], "while the window was made")

            // Connected, so that the groups follow a camera of their own.
            verify(host.rig.connectCamera(), "the camera connects")
            tryCompare(window.cameraStateMachine, "state", "standby")
            window.firmwareUpdateNotifier.close()
            tryCompare(window.firmwareUpdateNotifier, "visible", false)

            window.close()
            tryCompare(window, "visible", false)
            // The manager ends its connection as it is deleted, then goes with the downloader.
            host.rig.cameraManager.disconnect()
            tryCompare(window.cameraStateMachine, "state", "notconnected")
            host.gCameraManager = null
            host.gCalibrationDownloader = null
            // Whatever the bindings make of it has been made.
            wait(200)
            compare(complaints(), [], "at the end of the run")
        }
    }
}
