import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The preferences' camera page over seven known cameras: six saved ones out of reach and the
// loopback camera connected. The texts and colours of the selected camera's data, both updates'
// buttons for the active and another camera, the remove image, the connection mode with its
// warning, forgetting and what it stores, and the two updates' effects on the window.
Item {
    id: top
    width: 100
    height: 60

    function saved(number, autoConnect, firmware, warranty) {
        return { "name": "IXA_PC010000" + number, "identifier": "wlan-ixa-" + number, "autoConnect": autoConnect,
                 "cameraSerial": "PC010000" + number, "firmware": firmware, "calibration": 0, "warrantyId": warranty }
    }

    RigHost {
        id: host
        calibrationPackage: true
        // A camera that reports the calibration versions it takes, so that the package is offered.
        cameraProtocol: 24
        savedCameras: [
            top.saved(71, true, "2017050210", "W-0071"),
            top.saved(72, false, "", ""),
            top.saved(73, false, "999912312359", "W-0073"),
            top.saved(74, false, "201601011200", "W-0074"),
            top.saved(75, false, "201601011200", "W-0075"),
            top.saved(76, false, "201601011200", "W-0076"),
        ]
    }

    // Asked for as a camera, it is none the table holds.
    QtObject {
        id: notACamera
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "KnownCamerasTab"
        when: windowShown

        property var loader: host.preferencesDialog
        property var model: host.gCameraManager.knownDevicesModel
        property var active: null

        function camera(number) {
            for (var row = 0; row < model.count; ++row) {
                var device = model.getItem(row)
                if (device.name === "IXA_PC010000" + number)
                    return device
            }
            return null
        }
        function rowOf(device) {
            for (var row = 0; row < model.count; ++row) {
                if (model.getItem(row) === device)
                    return row
            }
            return -1
        }
        function open(device) {
            if (device === undefined)
                loader.active = true
            else
                loader.openCaptureDevice(device)
            tryVerify(function() { return loader.item !== null && loader.item.visible }, 5000, "the window shows")
            driver.render(loader.item)
            return loader.item
        }
        function part(name) { return findChild(loader.item, name) }
        function table() { return part("devicesTableView") }
        // A point of a row in the table, the row scrolled into view first; x as a share of the width.
        function rowPoint(row, share) {
            var view = table().__listView
            view.positionViewAtIndex(row, ListView.Contain)
            var at = view.mapToItem(table(), 0, row * 30 - view.contentY + 15)
            return { "x": table().width * share, "y": at.y }
        }
        function clickRow(row, share) {
            var p = rowPoint(row, share)
            driver.activate(loader.item)
            driver.render(loader.item)
            mouseMove(table(), p.x, p.y)
            mouseClick(table(), p.x, p.y)
        }
        function hoverRow(row) {
            var p = rowPoint(row, 0.3)
            mouseMove(table(), p.x, p.y)
        }
        function items(item, name, found) {
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                items(item.children[i], name, found)
            return found
        }
        function removeImageOf(row) {
            var p = rowPoint(row, 0.9)
            var all = items(table(), "removeImage", [])
            for (var i = 0; i < all.length; ++i) {
                var at = all[i].mapToItem(table(), 0, all[i].height / 2)
                if (Math.abs(at.y - p.y) < 2 && all[i].parent.width > 0)
                    return all[i]
            }
            return null
        }
        function colour(c) { return String(c) }

        function initTestCase() {
            compare(host.rig.error, "")
            verify(host.rig.connectCamera(), "the camera connects")
            active = host.gCameraManager.activeCaptureDevice
            verify(active !== null)
            tryCompare(model, "count", 7)
        }

        function cleanup() {
            loader.active = false
            host.gFirmwareUpdater.cancelUpdate()
            host.deviceUpdateDialog.targetDevice = null
            host.firmwareUpdateInProgress = false
            host.deviceUpdateDialog.close()
            findChild(host.deviceUpdateDialog, "notEnoughPowerDialog").close()
            host.calibrationUpdateDialog.close()
        }

        function test_device_state_texts_data() {
            return [
                { tag: "new", state: CaptureDevice.NewDevice, text: "Not in reach" },
                { tag: "not in reach", state: CaptureDevice.NotInReach, text: "Not in reach" },
                { tag: "busy", state: CaptureDevice.Busy, text: "Not in reach" },
                { tag: "available", state: CaptureDevice.Available, text: "Not connected" },
                { tag: "connecting", state: CaptureDevice.Connecting, text: "Connecting" },
                { tag: "connected", state: CaptureDevice.Connected, text: "Connected" },
            ]
        }
        function test_device_state_texts(data) {
            compare(open().deviceStateToText(data.state), data.text)
        }

        function test_format_timestamp_data() {
            return [
                { tag: "empty", stamp: "", text: "" },
                { tag: "four", stamp: "2017", text: "2017" },
                { tag: "ten", stamp: "2017050210", text: "2017 0502 10" },
            ]
        }
        function test_format_timestamp(data) {
            compare(open().formatTimestamp(data.stamp), data.text)
        }

        // Runs first (the functions run in name order): before a camera is forgotten.
        function test_0_seven_cameras_show_six_rows_and_no_selection() {
            open()
            compare(table().rowCount, 7)
            compare(table().height, 180)
            compare(table().currentRow, -1)
            compare(part("noCamerasText").visible, false)
            compare(part("statusValue").text, "(no camera selected)")
            var column = table().parent
            compare(table().x, -39)
            compare(table().width, column.width + 76)
            driver.shoot(loader.item, "preferences-cameras")
        }

        function test_selected_camera_details_data() {
            return [
                { tag: "active", camera: "active", status: "Connected", firmware: "2016 0101 1200", lastSeen: false,
                  update: "A new firmware is available.", updateColour: Style.color.dialogForegroundDark,
                  firmwareButton: true, warranty: "magic" },
                { tag: "other, ten characters", camera: 71, status: "Not in reach", firmware: "2017 0502 10",
                  lastSeen: "(last seen)", warranty: "W-0071" },
                { tag: "other, newest", camera: 73, status: "Not in reach", firmware: "9999 1231 2359",
                  lastSeen: "(last seen)", update: "Latest firmware installed.",
                  updateColour: Style.color.dialogForegroundMedium, warranty: "W-0073" },
                { tag: "other, no firmware", camera: 72, status: "Not in reach", firmware: "", lastSeen: "(unknown)",
                  update: "", updateColour: Style.color.dialogForegroundDark, warranty: "(unknown or not set)",
                  warrantyColour: Style.color.dialogForegroundMedium },
            ]
        }
        function test_selected_camera_details(data) {
            var device = data.camera === "active" ? active : camera(data.camera)
            open(device)
            compare(table().currentRow, rowOf(device))
            compare(part("statusValue").text, data.status)
            compare(part("firmwareText").text, data.firmware)
            compare(part("firmwareStatusText").visible, data.lastSeen !== false)
            if (data.lastSeen)
                compare(part("firmwareStatusText").text, data.lastSeen)
            if (data.update !== undefined) {
                compare(part("firmwareUpdateStatus").text, data.update)
                compare(colour(part("firmwareUpdateStatus").color), colour(data.updateColour))
            }
            compare(part("firmwareUpdateButton").enabled, data.firmwareButton === true)
            compare(part("warrantyText").text, data.warranty)
            compare(colour(part("warrantyText").color),
                    colour(data.warrantyColour ? data.warrantyColour : Style.color.dialogForegroundDark))
            if (data.camera !== "active") {
                compare(part("calibrationUpdateStatus").text, "")
                compare(part("updateCalibrationButton").enabled, false)
            }
            driver.shoot(loader.item, "preferences-camera-" + data.tag.replace(/[ ,]+/g, "-"))
        }

        function test_calibration_state_of_the_active_camera() {
            var newest = host.gCalibrationDownloader.latestUpdateTimestamp(active.cameraSerial)
            verify(newest > 0, "the package is on the computer")
            host.rig.sendCalibrationStamp(newest - 1)
            tryCompare(active, "calibration", newest - 1)
            open(active)
            tryCompare(part("calibrationUpdateStatus"), "text", "A new calibration file is available.")
            compare(colour(part("calibrationUpdateStatus").color), colour(Style.color.dialogForegroundDark))
            compare(part("updateCalibrationButton").enabled, true)
            host.rig.sendCalibrationStamp(newest)
            tryCompare(part("calibrationUpdateStatus"), "text", "Latest calibration file installed.")
            compare(colour(part("calibrationUpdateStatus").color), colour(Style.color.dialogForegroundMedium))
            compare(part("updateCalibrationButton").enabled, false)
            compare(part("calibrationLabelText").enabled, true)
        }

        function test_calibration_update_keeps_the_window_and_starts_the_push() {
            var newest = host.gCalibrationDownloader.latestUpdateTimestamp(active.cameraSerial)
            host.rig.sendCalibrationStamp(newest - 1)
            tryCompare(active, "calibration", newest - 1)
            var w = open(active)
            tryCompare(part("updateCalibrationButton"), "enabled", true)
            var connections = host.rig.maintenanceConnections()
            // A camera the dialog named before, or none: the push names its own.
            host.calibrationUpdateDialog.targetDevice = null
            driver.clickItem(w, part("updateCalibrationButton"))
            tryCompare(host.calibrationUpdateDialog, "visible", true)
            compare(host.calibrationUpdateDialog.targetDevice, active)
            compare(host.calibrationUpdateDialog.text, "Updating calibration file for " + active.displayName)
            verify(active.displayName !== "")
            driver.shoot(host.calibrationUpdateDialog, "calibration-update-from-the-preferences")
            tryVerify(function() { return host.rig.maintenanceConnections() > connections }, 5000,
                      "the calibration goes to the camera")
            verify(loader.item !== null && loader.item.visible, "the preferences stay")
            host.calibrationUpdateDialog.close()
            host.rig.dropMaintenance()
        }

        function test_a_row_click_selects_and_a_request_for_an_unknown_camera_selects_none() {
            open()
            var other = camera(74)
            clickRow(rowOf(other), 0.2)
            tryCompare(table(), "currentRow", rowOf(other))
            compare(part("statusValue").text, "Not in reach")
            // The side panel asks for the camera again from the "Other" page: back on the cameras.
            part("tabView").currentIndex = 2
            clickRow(rowOf(camera(75)), 0.2)
            loader.openCaptureDevice(other)
            compare(part("tabView").currentIndex, 0)
            compare(table().currentRow, rowOf(other))
            // File > Preferences while open keeps the page and the row.
            loader.active = true
            compare(table().currentRow, rowOf(other))
            loader.openCaptureDevice(notACamera)
            compare(table().currentRow, -1)
            compare(part("statusValue").text, "(no camera selected)")
        }

        function test_no_remove_image_for_the_connected_camera() {
            open()
            var activeRow = rowOf(active)
            var otherRow = rowOf(camera(75))
            hoverRow(otherRow)
            tryVerify(function() { return removeImageOf(otherRow) && removeImageOf(otherRow).visible }, 5000,
                      "the remove image shows over its row")
            hoverRow(activeRow)
            tryVerify(function() { return !removeImageOf(otherRow).visible }, 5000, "gone with the pointer")
            compare(removeImageOf(activeRow).visible, false)
        }

        function test_to_automatic_asks_and_cancel_keeps_manual() {
            var w = open()
            var device = camera(74)
            var warning = w.warnAutoConnectDialog
            compare(device.autoConnect, false)
            clickRow(rowOf(device), 0.7)
            tryCompare(warning, "visible", true)
            compare(warning.text, "Connect automatically to IXA_PC01000074?")
            driver.shoot(warning, "preferences-autoconnect-warning")
            driver.press(warning, Qt.Key_Escape)
            tryCompare(warning, "visible", false)
            compare(device.autoConnect, false)
            clickRow(rowOf(device), 0.7)
            tryCompare(warning, "visible", true)
            driver.click(warning, "Connect Automatically")
            tryCompare(warning, "visible", false)
            compare(device.autoConnect, true)
            // Back to manual at once.
            clickRow(rowOf(device), 0.7)
            compare(device.autoConnect, false)
            wait(0)
            compare(warning.visible, false)
        }

        function test_forgetting_stores_the_rest() {
            open()
            var device = camera(76)
            var row = rowOf(device)
            hoverRow(row)
            tryVerify(function() { return removeImageOf(row) && removeImageOf(row).visible }, 5000, "remove image")
            var image = removeImageOf(row)
            driver.activate(loader.item)
            mouseMove(image, image.width / 2, image.height / 2)
            mouseClick(image, image.width / 2, image.height / 2)
            tryCompare(model, "count", 6)
            compare(camera(76), null)
            var names = host.rig.savedCameraNames()
            compare(names.length, 6)
            verify(names.indexOf("IXA_PC01000076") === -1, names.join())
            verify(names.indexOf(active.name) !== -1, names.join())
        }

        function test_firmware_update_closes_the_window() {
            // On power, so that the update starts rather than the power notice.
            host.rig.sendBattery(true, 80)
            tryCompare(active, "powerConnected", true)
            open(active)
            var button = part("firmwareUpdateButton")
            verify(button.enabled)
            driver.clickItem(loader.item, button)
            tryCompare(loader, "item", null)
            // The camera's update starts in the firmware window.
            compare(host.deviceUpdateDialog.targetDevice, active)
            compare(host.firmwareUpdateInProgress, true)
            tryCompare(host.deviceUpdateDialog, "visible", true)
        }

        function test_notify_box_writes_the_setting() {
            var w = open()
            var box = part("notifyDevicesCheckBox")
            compare(box.checked, true)
            driver.tick(w, box)
            compare(host.remoteSettings.allowWifiPopup, false)
            driver.tick(w, box)
            compare(host.remoteSettings.allowWifiPopup, true)
        }
    }
}
