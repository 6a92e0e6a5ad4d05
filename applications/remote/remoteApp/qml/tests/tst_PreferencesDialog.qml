import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import RemoteSettings 1.0
import "qrc:/"
import "qrc:/qml"

// The preferences window as the main window loads it, with no known camera: made on demand and gone
// once hidden, closed alike by its button and both keys, the three options stored at once and read
// again by the next window, the restart prompt of the preview quality, the empty camera page, and the
// adapter page following the live-source controller over the test capture driver both ways.
Item {
    id: top
    width: 100
    height: 60

    RigHost {
        id: host
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    SignalSpy {
        id: activeChanges
        signalName: "activeFrameDeviceChanged"
    }

    TestCase {
        id: testCase
        name: "PreferencesDialog"
        when: windowShown

        property var loader: host.preferencesDialog

        function open() {
            loader.active = true
            tryVerify(function() { return loader.item !== null && loader.item.visible }, 5000, "the window shows")
            return loader.item
        }
        function part(w, name) { return findChild(w, name) }
        function closeWith(w, how) {
            if (how === "button")
                driver.clickItem(w, part(w, "okButton"))
            else
                driver.press(w, how)
            tryCompare(loader, "item", null)
        }
        function tab(w, index) {
            part(w, "tabView").currentIndex = index
            driver.render(w)
        }
        // What the settings store holds, read by a settings object of its own.
        function stored(name) {
            var reader = Qt.createQmlObject('import RemoteSettings 1.0; RemoteSettings { settingsGroup: "commonSettings";'
                                            + ' property bool headTrackingEnabled: false; property bool cameraGrid: false;'
                                            + ' property int quality: 1 }', top)
            var value = reader[name]
            reader.destroy()
            return value
        }

        function initTestCase() {
            compare(host.rig.error, "")
            activeChanges.target = host.gFrameSourceControl
        }

        function cleanup() {
            loader.active = false
            host.remoteSettings.quality = 1
            host.remoteSettings.cameraGrid = false
            host.remoteSettings.headTrackingEnabled = false
            host.closeCalls = 0
        }

        function test_closing_destroys_the_window_data() {
            return [
                { tag: "Close", how: "button" },
                { tag: "Return", how: Qt.Key_Return },
                { tag: "Escape", how: Qt.Key_Escape },
            ]
        }
        function test_closing_destroys_the_window(data) {
            var w = open()
            compare(w.title, "Preferences")
            compare(w.selectedCaptureDevice, null)
            var gone = false
            w.Component.destruction.connect(function() { gone = true })
            closeWith(w, data.how)
            tryVerify(function() { return gone }, 5000, "the window is destroyed")
            compare(loader.status, Loader.Null)
        }

        function test_options_are_stored_at_once_and_read_by_the_next_window_data() {
            return [
                { tag: "grid", box: "gridCheckBox", setting: "cameraGrid" },
                { tag: "head tracking", box: "headTrackingCheckBox", setting: "headTrackingEnabled" },
            ]
        }
        function test_options_are_stored_at_once_and_read_by_the_next_window(data) {
            var w = open()
            tab(w, 2)
            var box = part(w, data.box)
            verify(box.visible, "shown on this system")
            compare(box.checked, false)
            driver.tick(w, box)
            compare(host.remoteSettings[data.setting], true)
            compare(stored(data.setting), true)
            closeWith(w, Qt.Key_Escape)
            w = open()
            tab(w, 2)
            compare(part(w, data.box).checked, true)
            driver.tick(w, part(w, data.box))
            compare(stored(data.setting), false)
        }

        function test_preview_quality_stores_both_levels_and_raises_one_prompt() {
            var w = open()
            tab(w, 2)
            var box = part(w, "previewCheckBox")
            compare(box.checked, true)
            var prompts = part(w, "restartDialogLoader")
            var loads = 0
            prompts.loaded.connect(function() { ++loads })
            clearConsoleMessages()
            driver.tick(w, box)
            compare(host.remoteSettings.quality, 0)
            compare(stored("quality"), 0)
            compare(consoleMessageCount("selected Qualitylevel 0"), 1)
            tryVerify(function() { return prompts.item !== null && prompts.item.visible }, 5000, "the prompt shows")
            var prompt = prompts.item
            compare(prompt.text, "Restart Ixa Remote to apply these changes?")
            compare(prompt.icon, prompt.warningIcon)
            driver.shoot(prompt, "preferences-restart-prompt")
            // A second click stores again and the prompt stays the one. The prompt is modal and takes
            // every real input meanwhile, so the box is toggled as a click toggles it.
            box._toggleChecked()
            compare(host.remoteSettings.quality, 1)
            compare(stored("quality"), 1)
            compare(consoleMessageCount("selected Qualitylevel 1"), 1)
            compare(loads, 1)
            compare(prompts.item, prompt)
            driver.click(prompt, "Restart later")
            tryCompare(prompts, "item", null)
            compare(host.closeCalls, 0)
            verify(w.visible)
        }

        function test_quit_now_closes_the_main_window() {
            var w = open()
            tab(w, 2)
            driver.tick(w, part(w, "previewCheckBox"))
            var prompts = part(w, "restartDialogLoader")
            tryVerify(function() { return prompts.item !== null && prompts.item.visible }, 5000, "the prompt shows")
            driver.click(prompts.item, "Quit now")
            tryCompare(host, "closeCalls", 1)
            // The main window's closing takes the preferences with it.
            tryCompare(loader, "item", null)
            compare(stored("quality"), 0)
        }

        function test_closing_the_window_destroys_its_prompt() {
            var w = open()
            tab(w, 2)
            driver.tick(w, part(w, "previewCheckBox"))
            var prompts = part(w, "restartDialogLoader")
            tryVerify(function() { return prompts.item !== null && prompts.item.visible }, 5000, "the prompt shows")
            var gone = false
            prompts.item.Component.destruction.connect(function() { gone = true })
            // The prompt is modal, so the window cannot be clicked shut: it is hidden from outside.
            w.visible = false
            tryCompare(loader, "item", null)
            tryVerify(function() { return gone }, 5000, "the prompt is destroyed")
            compare(stored("quality"), 0)
        }

        function test_without_cameras_nothing_is_selected_and_no_update_is_offered() {
            var w = open()
            compare(part(w, "tabView").currentIndex, 0)
            var table = part(w, "devicesTableView")
            compare(table.rowCount, 0)
            compare(table.height, 0)
            verify(part(w, "noCamerasText").visible)
            compare(part(w, "noCamerasText").text, "There are no known cameras")
            compare(part(w, "statusValue").text, "(no camera selected)")
            compare(part(w, "firmwareText").text, "(no camera selected)")
            compare(part(w, "warrantyText").text, "(no camera selected)")
            compare(part(w, "firmwareUpdateStatus").text, "")
            compare(part(w, "calibrationUpdateStatus").text, "")
            compare(part(w, "firmwareUpdateButton").enabled, false)
            compare(part(w, "updateCalibrationButton").enabled, false)
            compare(part(w, "firmwareStatusText").visible, false)
            driver.shoot(w, "preferences-cameras-none")
            tab(w, 2)
            driver.shoot(w, "preferences-other")
        }

        function chooseWith(w, key) {
            part(w, "combobox").forceActiveFocus()
            driver.press(w, key)
        }
        function rows(w) {
            var model = part(w, "combobox").model
            var names = []
            for (var i = 0; i < model.count; ++i)
                names.push(model.get(i).name)
            return names
        }

        // One case through the controller's states, in order: each step starts where the last ended.
        function test_adapter_list_follows_the_controller() {
            var control = host.gFrameSourceControl
            var w = open()
            tab(w, 1)
            var combo = part(w, "combobox")
            compare(rows(w), ["No devices"])
            compare(part(w, "adapterComboBoxLabel").text, "Active SDI Adapter")
            driver.shoot(w, "preferences-adapter-none")
            activeChanges.clear()
            chooseWith(w, Qt.Key_Down)
            verify(host.rig.awaitDeviceThread())
            compare(activeChanges.count, 0)

            // The first card is activated by the controller itself; the list moves there.
            host.rig.addSdiInput("Card A")
            tryCompare(combo, "currentIndex", 1)
            compare(rows(w), ["Adapter not selected", "Card A"])
            verify(host.rig.awaitDeviceThread())
            compare(activeChanges.count, 1)
            compare(control.activeFrameDevice.name, "Card A")

            // The placeholder asks for none, the card row for the card.
            chooseWith(w, Qt.Key_Up)
            tryCompare(control, "activeFrameDevice", null)
            compare(combo.currentIndex, 0)
            chooseWith(w, Qt.Key_Down)
            tryVerify(function() { return control.activeFrameDevice !== null }, 5000, "the card is active again")
            compare(control.activeFrameDevice.name, "Card A")
            compare(combo.currentIndex, 1)

            // A card arriving and leaving rebuilds the list without a request.
            verify(host.rig.awaitDeviceThread())
            activeChanges.clear()
            var second = host.rig.addSdiInput("Card B")
            tryVerify(function() { return rows(w).length === 3 }, 5000, "the second card is listed")
            compare(rows(w), ["Adapter not selected", "Card A", "Card B"])
            compare(combo.currentIndex, 1)
            driver.shoot(w, "preferences-adapter-cards")
            host.rig.removeSdiInput(second)
            tryVerify(function() { return rows(w).length === 2 }, 5000, "the second card is gone")
            compare(combo.currentIndex, 1)
            verify(host.rig.awaitDeviceThread())
            compare(activeChanges.count, 0)

            // A device that is gone when its request arrives: the controller reports none.
            host.rig.listWifiSource(true)
            tryVerify(function() { return rows(w).length === 3 }, 5000, "the Wi-Fi preview is listed")
            host.rig.withdrawWifiSource()
            combo.currentIndex = 2
            tryCompare(control, "activeFrameDevice", null)
            tryCompare(combo, "currentIndex", 0)
            compare(combo.currentText, "Adapter not selected")
        }
    }
}
