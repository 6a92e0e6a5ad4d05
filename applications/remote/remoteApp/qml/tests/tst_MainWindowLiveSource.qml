import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"

// The main window's answers to the live source: a chosen capture card streams at once, a camera
// serial seen fetches that camera's calibration from the loopback store, the missing card driver is
// told once (Return is "Setup guide" and keeps the notice, "Get drivers" opens the driver page), and
// a card error opens its notice once, later errors only changing its texts.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
    }
    // The card events come from a stand-in: the fake card driver is always installed and its
    // inputs never fail to open.
    FakeFrameSource {
        id: frames
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    // The calibration downloader's answers, by camera.
    Connections {
        target: host.gCalibrationDownloader
        function onFileDownloadComplete(deviceId) { testCase.calibrationAnswers.push(deviceId) }
        function onNoDownloadRequired(deviceId) { testCase.calibrationAnswers.push(deviceId) }
        function onError(deviceId) { testCase.calibrationAnswers.push(deviceId) }
    }

    TestCase {
        id: testCase
        name: "MainWindowLiveSource"
        when: windowShown

        property var window: null
        property var calibrationAnswers: []

        function initTestCase() {
            compare(host.rig.error, "")
            recordOpenedUrls("https")
            host.gFrameSourceControl = frames
            window = host.open()
            verify(window !== null)
            tryCompare(window, "visible", true)
        }

        function test_a_chosen_card_streams_at_once() {
            var before = frames.streamStarts
            frames.activeFrameDeviceChanged(null)
            compare(frames.streamStarts, before + 1)
        }

        function test_a_camera_seen_on_the_live_source_gets_its_calibration() {
            calibrationAnswers = []
            frames.deviceSerial = host.rig.cameraSerial
            tryVerify(function() { return calibrationAnswers.indexOf(host.rig.cameraSerial) >= 0 }, 5000,
                      "the downloader answered for the camera")
        }

        function test_the_missing_driver_is_told_once() {
            compare(window.bmDriverMissingDialog.active, false)
            frames.sdiDriverInstalled = false
            var notice = window.bmDriverMissingDialog.item
            verify(notice !== null)
            tryCompare(notice, "visible", true)
            compare(notice.text, "Blackmagic driver not installed")
            driver.shoot(notice, "driver-missing")
            var helps = 0
            var count = function() { ++helps }
            notice.help.connect(count)
            driver.press(notice, Qt.Key_Return)
            notice.help.disconnect(count)
            compare(helps, 1)
            compare(notice.visible, true)
            driver.click(notice, "Get drivers")
            tryCompare(notice, "visible", false)
            tryVerify(function() { return openedUrls().length === 1 })
            compare(openedUrls()[0], "https://support.ixa.invalid/capture-card-drivers/")
            notice.open()
            tryCompare(notice, "visible", true)
            driver.press(notice, Qt.Key_Escape)
            tryCompare(notice, "visible", false)
            compare(openedUrls().length, 1)
            // Told again: the notice stays closed.
            frames.sdiDriverInstalled = true
            frames.sdiDriverInstalled = false
            wait(0)
            compare(window.bmDriverMissingDialog.item, notice)
            compare(notice.visible, false)
        }

        function test_a_card_error_opens_its_notice_once() {
            frames.frameDeviceError("Failed to activate frame device (DeckLink Mini Recorder)")
            var notice = window.bmErrorDialog.item
            verify(notice !== null)
            tryCompare(notice, "visible", true)
            compare(notice.title, "Blackmagic DeckLink error")
            compare(notice.text, "Failed to activate frame device (DeckLink Mini Recorder)")
            compare(notice.informativeText, "Device already in use by other application. Please reselect the SDI Adapter from the Preferences dialog when it is not in use anymore.")
            driver.shoot(notice, "card-error")
            driver.click(notice, "Ok")
            tryCompare(notice, "visible", false)
            frames.frameDeviceError("Failed to activate frame device (DeckLink Duo)")
            compare(window.bmErrorDialog.item, notice)
            compare(notice.text, "Failed to activate frame device (DeckLink Duo)")
            wait(0)
            compare(notice.visible, false)
        }
    }
}
