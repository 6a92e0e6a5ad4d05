import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"

// The new-camera dialog in the main window, for networks that come into reach on the test bearer:
// connecting takes the box's choice and empties the queue, Close offers the camera found last among
// the waiting ones, a camera is queued once, cameras that vanish close the dialog or leave the
// queue, the "Always show" box writes the setting that stops the dialog and drops the queue, none
// opens while connected, cameras already in reach when the window is made are offered too, and a
// camera whose firmware was just updated is joined again unasked.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
    }
    // The dialog needs no live source.
    FakeFrameSource {
        id: frames
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "DeviceFoundDialog"
        when: windowShown

        property var window: null
        property var dialog: null
        property var networks: []

        function appear(number) {
            var id = "wlan-ixa-" + number
            var name = "IXA_PC010000" + number
            verify(host.rig.addNetwork(id, name), name)
            networks.push(id)
            var found = null
            tryVerify(function() {
                var list = host.gCameraManager.captureDevices
                for (var i = 0; i < list.length; ++i) {
                    if (list[i].name === name)
                        found = list[i]
                }
                return found !== null
            }, 5000, name + " is found")
            return found
        }
        function vanish(number) {
            verify(host.rig.removeNetwork("wlan-ixa-" + number))
        }
        function box(name) { return findChild(dialog.contentItem, name) }

        function initTestCase() {
            compare(host.rig.error, "")
            host.gFrameSourceControl = frames
            window = host.open()
            verify(window !== null)
            dialog = window.deviceFoundDialog
            tryCompare(window, "visible", true)
        }

        function cleanup() {
            dialog.close()
            window.firmwareUpdateNotifier.close()
            host.gCameraManager.disconnect()
            host.rig.setJoinAttemptsEnd(true)
            for (var i = 0; i < networks.length; ++i)
                host.rig.removeNetwork(networks[i])
            networks = []
            // Every camera of this test out of reach before the next one starts.
            tryVerify(function() {
                var list = host.gCameraManager.captureDevices
                for (var i = 0; i < list.length; ++i) {
                    if (list[i].status !== CaptureDevice.NotInReach)
                        return false
                }
                return true
            }, 5000, "the cameras are gone")
            dialog.queue = []
            dialog.device = null
            window.remoteSettings.allowWifiPopup = true
        }

        function test_connect_now_takes_the_box_and_empties_the_queue_data() {
            // A pair of networks each: a camera once joined is no longer new.
            return [{ tag: "automatic", automatic: true, number: 50 }, { tag: "manual", automatic: false, number: 52 }]
        }
        function test_connect_now_takes_the_box_and_empties_the_queue(data) {
            var first = appear(data.number)
            tryCompare(dialog, "visible", true)
            compare(dialog.device, first)
            compare(dialog.deviceName, first.displayName)
            compare(dialog.informativeText, "Would you like to connect to " + first.displayName
                    + "?<br/>You can also close this window and connect later.")
            var second = appear(data.number + 1)
            compare(dialog.queue.length, 1)
            verify(dialog.queueContains(second))
            verify(dialog.queueContains(first))
            if (box("autoConnectCheckbox").checked !== data.automatic)
                driver.tick(dialog, box("autoConnectCheckbox"))
            compare(box("autoConnectCheckbox").checked, data.automatic)
            if (data.automatic)
                driver.shoot(dialog, "device-found")
            driver.click(dialog, "Connect Now")
            tryCompare(dialog, "visible", false)
            compare(first.autoConnect, data.automatic)
            compare(second.autoConnect, false)
            compare(host.gCameraManager.activeCaptureDevice, first)
            compare(dialog.queue.length, 0)
        }

        function test_close_offers_the_camera_found_last_and_queues_each_once() {
            var first = appear(63)
            tryCompare(dialog, "visible", true)
            var second = appear(64)
            var third = appear(65)
            compare(dialog.queue.length, 2)
            // Found again while queued or shown: not queued twice.
            host.gCameraManager.captureDeviceFound(second)
            host.gCameraManager.captureDeviceFound(first)
            compare(dialog.queue.length, 2)
            compare(dialog.device, first)
            driver.press(dialog, Qt.Key_Escape)
            tryCompare(dialog, "device", third)
            tryCompare(dialog, "visible", true)
            compare(first.autoConnect, false)
            compare(host.gCameraManager.activeCaptureDevice, null)
            compare(dialog.queue.length, 1)
            compare(dialog.queue[0], second)
            driver.shoot(dialog, "device-found-queued")
            driver.click(dialog, "Close")
            tryCompare(dialog, "device", second)
            tryCompare(dialog, "visible", true)
            compare(dialog.queue.length, 0)
            driver.click(dialog, "Close")
            tryCompare(dialog, "visible", false)
            wait(0)
            compare(dialog.visible, false)
            compare(dialog.device, second)
            compare(host.gCameraManager.activeCaptureDevice, null)
        }

        function test_a_queued_camera_that_vanished_is_not_offered() {
            var first = appear(66)
            tryCompare(dialog, "visible", true)
            appear(67)
            var third = appear(68)
            compare(dialog.queue.length, 2)
            vanish(67)
            tryVerify(function() { return dialog.queue.length === 1 }, 5000, "the queue lost the camera")
            compare(dialog.queue[0], third)
            // A camera neither shown nor queued changes nothing.
            dialog.deviceDisappeared(host.gCameraManager.activeCaptureDevice)
            compare(dialog.queue.length, 1)
            compare(dialog.visible, true)
            compare(dialog.device, first)
            driver.click(dialog, "Close")
            tryCompare(dialog, "device", third)
            tryCompare(dialog, "visible", true)
        }

        function test_the_shown_camera_vanishing_closes_the_dialog_without_connecting() {
            appear(69)
            tryCompare(dialog, "visible", true)
            var rejected = 0
            var count = function() { ++rejected }
            dialog.reject.connect(count)
            vanish(69)
            tryCompare(dialog, "visible", false)
            dialog.reject.disconnect(count)
            compare(rejected, 0)
            compare(host.gCameraManager.activeCaptureDevice, null)
        }

        function test_always_show_writes_the_setting_and_off_drops_the_queue() {
            appear(70)
            tryCompare(dialog, "visible", true)
            appear(72)
            compare(dialog.queue.length, 1)
            var always = box("showThisCheckbox")
            compare(always.checked, true)
            driver.tick(dialog, always)
            compare(always.checked, false)
            compare(window.remoteSettings.allowWifiPopup, false)
            driver.press(dialog, Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(dialog.queue.length, 0)
            // The main window opens the dialog no more.
            appear(71)
            wait(0)
            compare(dialog.visible, false)
            // Ticked again: written again.
            dialog.device = null
            dialog.open()
            tryCompare(dialog, "visible", true)
            driver.tick(dialog, always)
            compare(window.remoteSettings.allowWifiPopup, true)
        }

        // Cameras in reach before the window is made, as when the program starts beside them, are
        // offered as those found later: one at once and the other queued, or none with the prompt off.
        function test_cameras_in_reach_before_the_window_is_made_data() {
            return [{ tag: "offered", allowed: true, number: 80 }, { tag: "prompt switched off", allowed: false, number: 82 }]
        }
        function test_cameras_in_reach_before_the_window_is_made(data) {
            window.remoteSettings.allowWifiPopup = data.allowed
            host.closeWindow()
            var seen = [appear(data.number), appear(data.number + 1)]
            window = host.open()
            verify(window !== null)
            dialog = window.deviceFoundDialog
            tryCompare(window, "visible", true)
            verify(waitForRendering(window.contentItem, 5000))
            if (!data.allowed) {
                compare([dialog.visible, dialog.device], [false, null])
                return
            }
            tryCompare(dialog, "visible", true)
            verify(seen.indexOf(dialog.device) >= 0, "a camera in reach is offered")
            compare(dialog.queue.length, 1)
            var waiting = dialog.queue[0]
            verify(seen.indexOf(waiting) >= 0 && waiting !== dialog.device, "the other waits")
            driver.shoot(dialog, "device-found-at-start")
            driver.click(dialog, "Close")
            tryCompare(dialog, "device", waiting)
            tryCompare(dialog, "visible", true)
        }

        function test_no_dialog_while_connected() {
            verify(host.rig.connectCamera(), "the camera connects")
            compare(host.gCameraManager.connectionStatus, CameraManager.Connected)
            appear(73)
            wait(0)
            compare(dialog.visible, false)
        }

        function test_a_prompt_for_the_camera_being_joined_closes() {
            // The first join of the camera failed and the scans offered it again; the manager's
            // retry then joins it while the prompt still asks.
            var cam = appear(76)
            tryCompare(dialog, "visible", true)
            appear(77)
            compare(dialog.queue.length, 1)
            verify(host.gCameraManager.connectToCaptureDevice(cam))
            compare(host.gCameraManager.activeCaptureDevice, cam)
            tryCompare(dialog, "visible", false)
            compare(dialog.queue.length, 0)
        }

        function test_the_joined_cameras_second_network_entry_is_not_offered() {
            // The computer lists the connection made to join the camera as a network of its own,
            // under the camera's name, and then drops the access point's entry: still one camera,
            // still the one being joined, and nothing to offer. The join is under way throughout.
            host.rig.seeNetwork("IXA_PC01000078")
            host.rig.setJoinAttemptsEnd(false)
            var cam = appear(78)
            tryCompare(dialog, "visible", true)
            driver.click(dialog, "Connect Now")
            tryCompare(dialog, "visible", false)
            compare(host.gCameraManager.activeCaptureDevice, cam)
            verify(host.rig.addNetwork("wlan-ixa-78-joined", cam.name))
            networks.push("wlan-ixa-78-joined")
            verify(host.rig.removeNetwork("wlan-ixa-78"))
            networks.splice(networks.indexOf("wlan-ixa-78"), 1)
            // The networks reach the manager in the order listed: once a camera listed afterwards is
            // found and offered, the two entries before it have been taken.
            var later = appear(79)
            tryCompare(dialog, "visible", true)
            compare(dialog.device, later)
            compare(dialog.queue.length, 0)
            var list = host.gCameraManager.captureDevices
            var named = 0
            for (var i = 0; i < list.length; ++i) {
                if (list[i].name === cam.name)
                    ++named
            }
            compare(named, 1)
            compare(host.gCameraManager.activeCaptureDevice, cam)
        }

        function test_a_camera_updated_is_joined_again_when_its_network_returns() {
            var cam = appear(74)
            tryCompare(dialog, "visible", true)
            driver.click(dialog, "Connect Now")
            tryCompare(host.gCameraManager, "activeCaptureDevice", cam)
            host.gFirmwareUpdater.deviceUpdated(cam)
            compare(window.updatedDeviceId, cam)
            // The camera reboots: the connection ends, its network goes and comes back.
            host.gCameraManager.disconnect()
            compare(host.gCameraManager.activeCaptureDevice, null)
            vanish(74)
            tryVerify(function() { return cam.status === CaptureDevice.NotInReach }, 5000, "the network is gone")
            // Back in reach, as the manager tells of a camera it knows.
            host.gCameraManager.captureDeviceFound(cam)
            tryCompare(host.gCameraManager, "activeCaptureDevice", cam)
            compare(window.updatedDeviceId, null)
            compare(dialog.visible, false)
        }
    }
}
