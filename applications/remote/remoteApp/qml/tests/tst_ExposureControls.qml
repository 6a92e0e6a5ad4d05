import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The exposure controls on the real camera manager and the loopback camera at protocol 20: the
// manual page's reports and writes, the two groups' enabling, header texts, note and sensor choice,
// the automatic page in its tab view, and no report ever sent back; what the camera receives is
// decoded at the camera.
ExposureRigHost {
    id: host

    Component {
        id: freshTabComponent
        ManualExposureTab {
            width: 330
        }
    }

    SignalSpy {
        id: clicked
        signalName: "clicked"
    }

    TestCase {
        id: manual
        name: "ManualExposureTab"
        when: windowShown

        property var manualTab: findChild(exposureGroup, "manualExposureTab")

        function assistButton(tab) { return findChild(tab, "assistButton") }
        function slider(tab) { return tab.exposureSlider }

        function initTestCase() {
            compare(rig.error, "")
            verify(host.ready(), "the camera connects and broadcasts")
            tryCompare(exposureGroup, "enabled", true)
            host.openGroup(manual, exposureGroup)
        }

        function init() {
            host.featuresOverride = undefined
            host.resetReport(manual)
        }

        function test_a_tab_before_any_report_reads_the_slider() {
            var tab = freshTabComponent.createObject(host, { y: 400 })
            compare(tab.getExposureValue(), 640)
            compare(slider(tab).valueText, "1/640")
            // Without a stored report neither the slider nor the button sends.
            var before = host.writes()
            host.clickPosition(manual, slider(tab), 25)
            compare(slider(tab).value, 10000)
            mouseMove(assistButton(tab), 20, 10)
            mouseClick(assistButton(tab), 20, 10)
            host.flushRequests(manual)
            compare(host.writes(), before, "nothing is sent without a report")
            tab.destroy()
        }

        function test_reports_move_the_slider_data() {
            return [
                { tag: "corrected 8000, real 8333", time: 120, position: 24, text: "1/8333", value: 8333 },
                { tag: "120 and 120", time: 8333, position: 6, text: "1/120", value: 120 },
                { tag: "156 us is 6400", time: 156, position: 23, text: "1/6400", value: 6400 },
                { tag: "157 us is 6369 at 6400", time: 157, position: 23, text: "1/6369", value: 6369 },
            ]
        }
        function test_reports_move_the_slider(data) {
            host.report(manual, data.time, 0, 0, -1, -1)
            compare(slider(manualTab).sliderComponent.value, data.position)
            compare(slider(manualTab).valueText, data.text)
            compare(manualTab.getExposureValue(), data.value)
            compare(exposureGroup.statusText, data.text, "the header shows the time in effect")
        }

        function test_one_shot_keeps_the_mode_and_waits() {
            // A fresh tab holds no mode yet: 0 is kept.
            var tab = freshTabComponent.createObject(host, { y: 400 })
            host.report(manual, 1000, 2, 2, -1, -1)
            compare(assistButton(tab).text, "CALCULATING...")
            verify(!assistButton(tab).enabled)
            compare(tab.exposureCameraValueMap.autoexposure, 0)
            tab.destroy()
            // The group's tab held manual exposure (mode 0), then automatic (mode 1).
            host.report(manual, 1000, 1, 1, -1, -1)
            host.report(manual, 2000, 1, 2, -1, -1)
            compare(assistButton(manualTab).text, "CALCULATING...")
            verify(!assistButton(manualTab).enabled)
            compare(manualTab.exposureCameraValueMap.autoexposure, 1)
            compare(slider(manualTab).value, 500, "the slider follows the one-shot report too")
            host.screenshot(manual, "exposure-calculating")
            host.report(manual, 2000, 1, 0, -1, -1)
            compare(assistButton(manualTab).text, "ASSIST")
            verify(assistButton(manualTab).enabled)
        }

        function test_user_changes_go_out_with_the_stored_settings() {
            host.report(manual, 33333, 3, 0, 1, 2)
            host.screenshot(manual, "exposure-manual")
            var before = host.writes()
            host.clickPosition(manual, slider(manualTab), 15)
            host.awaitWrites(manual, before + 1)
            compare(host.lastWrite(), [1000, 3, 0, 1, 2], "1/1000 s as 1000 us, manual, the stored rest")
            // A release without moving sends the same again.
            var handle = slider(manualTab).sliderComponent
            var x = 6 + 15 / handle.max * handle.width
            mousePress(handle, x, handle.height / 2)
            mouseRelease(handle, x, handle.height / 2)
            host.awaitWrites(manual, before + 2)
            compare(host.lastWrite(), [1000, 3, 0, 1, 2])
            mouseMove(assistButton(manualTab), 20, 10)
            mouseClick(assistButton(manualTab), 20, 10)
            host.awaitWrites(manual, before + 3)
            compare(host.lastWrite(), [-1, 3, 2, 1, 2], "a one-shot request")
        }

        // The read-out stands right of both captions and inside the slider's width, with room to spare
        // for the longest times the camera reports: its fastest speed, and one between two positions.
        function test_every_reported_speed_fits_beside_its_caption_data() {
            return [
                { tag: "slowest", time: 33333, text: "1/30" },
                { tag: "fastest", time: 30, text: "1/32500" },
                { tag: "beyond the fastest", time: 31, text: "1/32258" },
                { tag: "faster than any position", time: 1, text: "1/1000000" },
            ]
        }
        function test_every_reported_speed_fits_beside_its_caption(data) {
            host.report(manual, data.time, 0, 0, -1, -1)
            var readOut = slider(manualTab)
            compare(readOut.valueText, data.text)
            var value = findChild(readOut, readOut.sliderTextObjectName)
            var caption = null
            var unitLine = null
            for (var i = 0; i < readOut.children.length; ++i) {
                if (readOut.children[i].text === "Shutter speed")
                    caption = readOut.children[i]
            }
            verify(caption !== null && value !== null)
            var valueLeft = value.mapToItem(readOut, 0, 0).x + (value.width - value.contentWidth)
            var captionRight = caption.mapToItem(readOut, 0, 0).x + caption.implicitWidth
            verify(valueLeft >= captionRight + 4, data.tag + ": the read-out starts at " + valueLeft
                   + ", over the caption ending at " + captionRight)
            verify(value.mapToItem(readOut, value.width, 0).x <= readOut.width, "inside the control")
            // Standing on the line 20 pixels above the rail, as the full-size read-out does.
            compare(value.y + value.baselineOffset, readOut.sliderComponent.y - 20)
            host.screenshot(manual, "exposure-read-out-" + data.tag.replace(/ /g, "-"))
        }

        function test_assist_hidden_without_automatic_exposure() {
            verify(assistButton(manualTab).visible)
            var features = JSON.parse(JSON.stringify(host.currentCameraFeatures))
            features.autoExposure = false
            host.featuresOverride = features
            verify(!assistButton(manualTab).visible)
        }

        function test_compensation_positions_data() {
            return [
                { tag: "lowest", position: 0, text: "-2.00", value: -6 },
                { tag: "middle", position: 6, text: "0.00", value: 0 },
                { tag: "highest", position: 12, text: "2.00", value: 6 },
            ]
        }
        function test_compensation_positions(data) {
            var compensation = findChild(exposureSettingsGroup, "compensationSliderValue").parent
            compensation.sliderComponent.value = data.position
            compare(compensation.valueText, data.text)
            compare(compensation.value, data.value)
        }

        function test_no_feature_description_leaves_the_texts_empty() {
            var tab = freshTabComponent.createObject(host, { y: 400 })
            host.featuresOverride = null
            compare(slider(tab).valueText, "")
            compare(findChild(exposureSettingsGroup, "compensationSliderValue").text, "")
            tab.destroy()
        }
    }

    TestCase {
        id: group
        name: "ExposureGroup"
        when: windowShown

        property var manualTab: findChild(exposureGroup, "manualExposureTab")

        property var note: findChild(exposureGroup, "aeNotSupported")

        function init() {
            verify(host.ready(), "the camera connects")
            host.featuresOverride = undefined
            rig.sendCaptureState(0)
            tryCompare(exposureGroup, "enabled", true)
        }

        function test_enabled_only_while_broadcasting_and_opened_by_its_header() {
            host.openGroup(group, exposureGroup)
            rig.sendPowerState(false)
            tryCompare(exposureGroup, "enabled", false)
            compare(exposureGroup.isOpen, false, "closed when the broadcast stops")
            compare(exposureGroup.statusText, " ")
            compare(exposureGroup.mode, exposureGroup.normalMode)
            rig.sendPowerState(true)
            tryCompare(exposureGroup, "enabled", true)
            compare(exposureGroup.isOpen, false, "broadcasting again leaves it closed")
            compare(exposureGroup.mode, exposureGroup.activeMode)
            host.openGroup(group, exposureGroup)
        }

        function test_note_shrinks_away_when_automatic_exposure_arrives() {
            host.openGroup(group, exposureGroup)
            var features = JSON.parse(JSON.stringify(host.currentCameraFeatures))
            features.autoExposure = false
            host.featuresOverride = features
            tryCompare(note, "height", note.children[0].height + 26)
            verify(note.visible)
            host.screenshot(group, "exposure-note", exposureGroup)
            var started = Date.now()
            host.featuresOverride = undefined
            verify(note.visible, "still shown while it shrinks")
            verify(note.height > 0)
            tryCompare(note, "visible", false, 2000)
            compare(note.height, 0)
            verify(Date.now() - started >= 150, "shrinks over about 200 ms")
        }

        function test_bracketing_disables_the_manual_page() {
            rig.sendCaptureState(5)
            tryCompare(exposureGroup, "isBracketing", true)
            verify(!manualTab.enabled)
            verify(!manualTab.exposureSlider.enabled)
            compare(exposureSettingsGroup.isBracketing, true)
            verify(!findChild(exposureSettingsGroup, "cameraSelector").enabled, "no sensor choice while bracketing")
            verify(!findChild(exposureSettingsGroup, "compensationSliderValue").parent.enabled)
            verify(exposureGroup.statusText.indexOf("1/") === 0, "the header still shows the time")
            rig.sendCaptureState(0)
            tryCompare(exposureGroup, "isBracketing", false)
            verify(manualTab.enabled)
        }
    }

    TestCase {
        id: settings
        name: "ExposureSettingsGroup"
        when: windowShown

        property var selector: findChild(exposureSettingsGroup, "cameraSelector")
        property var compensation: findChild(exposureSettingsGroup, "compensationSliderValue").parent

        function init() {
            verify(host.ready(), "the camera connects")
            host.featuresOverride = undefined
            tryCompare(exposureSettingsGroup, "enabled", true)
            host.openGroup(settings, exposureSettingsGroup)
            host.resetReport(settings)
            // All sensors rate-controlled, the selector on ALL.
            rig.sendRateControl(126, 126, 126, 126, 126)
            tryCompare(host.device(), "rateControl", CaptureDevice.AllCameras)
            if (selector.currentIndex !== 0)
                selector.currentIndex = 0
            host.flushRequests(settings)
        }

        // A tab of the selector, pressed where the operator would.
        function chooseSensors(index) {
            var x = selector.width / 2 + (index === 0 ? -40 : 40)
            mouseMove(selector, x, 15)
            mouseClick(selector, x, 15)
            tryCompare(selector, "currentIndex", index)
        }

        function test_reports_select_the_sensors_and_send_nothing_data() {
            return [
                { tag: "(2, 1) under ALL", start: 0, sensors: [2, 1], index: 1 },
                { tag: "(1, 2) under ALL", start: 0, sensors: [1, 2], index: 1 },
                { tag: "(-1, -1) under FRONT", start: 1, sensors: [-1, -1], index: 0 },
                { tag: "(-2, -2) under FRONT", start: 1, sensors: [-2, -2], index: 0 },
            ]
        }
        function test_reports_select_the_sensors_and_send_nothing(data) {
            if (data.start === 1) {
                host.report(settings, 500, 0, 0, 1, 2)
                compare(selector.currentIndex, 1)
            }
            var before = host.writes()
            host.report(settings, 1000, -1, 0, data.sensors[0], data.sensors[1])
            compare(selector.currentIndex, data.index)
            compare(compensation.valueText, "-0.33")
            host.flushRequests(settings)
            compare(host.writes(), before, "a report is never sent back")
            compare(exposureSettingsGroup.updateUIOnly, false)
        }

        function test_sensor_choice_goes_out_data() {
            return [
                { tag: "FRONT", rate: [126, 126, 126, 126, 126], index: 1, sent: [1000, 0, 0, 1, 2],
                  shot: "assistance-front" },
                { tag: "ALL", rate: [126, 126, 126, 126, 126], index: 0, sent: [1000, 0, 0, -1, -1],
                  shot: "assistance-all" },
                { tag: "ALL, middle cameras", rate: [1, 1, 251, 1, 1], index: 0, sent: [1000, 0, 0, -2, -2] },
            ]
        }
        function test_sensor_choice_goes_out(data) {
            host.report(settings, 1000, 0, 0, 1, 2)
            compare(selector.currentIndex, 1)
            if (data.index === 1)
                chooseSensors(0)
            rig.sendRateControl(data.rate[0], data.rate[1], data.rate[2], data.rate[3], data.rate[4])
            host.flushCamera(settings)
            host.flushRequests(settings)
            var before = host.writes()
            chooseSensors(data.index)
            host.awaitWrites(settings, before + 1)
            compare(host.lastWrite(), data.sent)
            if (data.shot)
                host.screenshot(settings, data.shot)
        }

        function test_compensation_goes_out_in_the_stored_mode_data() {
            // The camera at 120 us: 1/8333 s really, 1/8000 s on the list. Manual exposure keeps
            // the real one, 120 us again.
            return [
                { tag: "manual", mode: 0, sent: [120, 3, 0, -1, -1] },
                { tag: "auto", mode: 1, sent: [-1, 3, 1, -1, -1] },
            ]
        }
        function test_compensation_goes_out_in_the_stored_mode(data) {
            host.report(settings, 120, 0, data.mode, -1, -1)
            var before = host.writes()
            // +1.00 EV: the tenth of thirteen positions.
            host.clickPosition(settings, compensation, 9)
            compare(compensation.valueText, "1.00")
            host.awaitWrites(settings, before + 1)
            compare(host.lastWrite(), data.sent)
            compare(exposureSettingsGroup.statusText, "ALL, 1.00EV")
        }

        function test_one_shot_disables_the_compensation() {
            host.report(settings, 1000, 0, 1, -1, -1)
            host.report(settings, 1000, 0, 2, -1, -1)
            verify(!compensation.enabled)
            compare(exposureSettingsGroup.exposureCameraValueMap.autoexposure, 1)
            host.report(settings, 1000, 0, 0, -1, -1)
            verify(compensation.enabled)
        }

        function test_other_rate_control_resends_unchanged() {
            host.report(settings, 1000, 2, 0, -1, -1)
            var before = host.writes()
            rig.sendRateControl(126, 126, 1, 126, 126)
            host.awaitWrites(settings, before + 1)
            compare(host.lastWrite(), [1000, 2, 0, -1, -1])
        }

        function test_status_sums_the_settings_up() {
            host.report(settings, 1000, -1, 0, -1, -1)
            compare(exposureSettingsGroup.statusText, "ALL, -0.33EV")
            compare(exposureSettingsGroup.mode, exposureGroup.activeMode)
        }

        function test_hidden_without_automatic_exposure() {
            verify(exposureSettingsGroup.visible)
            var features = JSON.parse(JSON.stringify(host.currentCameraFeatures))
            features.autoExposure = false
            host.featuresOverride = features
            tryCompare(exposureSettingsGroup, "visible", false)
            // Shown again, and open at the end of the show, so that no later test's opening is undone.
            exposureSettingsGroup.openOnShow = true
            host.featuresOverride = undefined
            tryCompare(exposureSettingsGroup, "visible", true)
            tryCompare(exposureSettingsGroup, "isOpen", true)
            exposureSettingsGroup.openOnShow = false
        }
    }

    TestCase {
        id: auto
        name: "AutoExposureTab"
        when: windowShown

        function init() {
            verify(host.ready(), "the camera connects")
            host.resetReport(auto)
            host.flushRequests(auto)
        }

        function chooseTab(index) {
            var x = tabView.width / 2 + (index === 0 ? -40 : 40)
            mouseMove(tabView, x, 15)
            mouseClick(tabView, x, 15)
            tryCompare(tabView, "currentIndex", index)
        }

        function test_reports_select_the_tab_and_send_nothing_data() {
            return [
                { tag: "manual under auto", start: 0, mode: 0, index: 1 },
                { tag: "auto under manual", start: 1, mode: 1, index: 0 },
                { tag: "one-shot keeps manual", start: 1, mode: 2, index: 1 },
            ]
        }
        function test_reports_select_the_tab_and_send_nothing(data) {
            // The reset report is manual: the tab view stands on 1.
            compare(tabView.currentIndex, 1)
            if (data.start === 0) {
                host.report(auto, 1000, 0, 1, -1, -1)
                compare(tabView.currentIndex, 0)
            }
            host.flushRequests(auto)
            var before = host.writes()
            host.report(auto, 2000, 0, data.mode, -1, -1)
            compare(tabView.currentIndex, data.index)
            compare(autoExposureTab.updateUIOnly, false)
            compare(findChild(autoExposureTab, "autoExposureSlider").value, 500)
            host.flushRequests(auto)
            compare(host.writes(), before)
        }

        function test_choosing_a_tab_sends_its_mode() {
            // 1/8333 s really, 1/8000 s on the list: manual exposure takes the listed one, 125 us.
            host.report(auto, 120, 2, 0, 1, 2)
            compare(tabView.currentIndex, 1)
            var before = host.writes()
            chooseTab(0)
            host.awaitWrites(auto, before + 1)
            compare(host.lastWrite(), [-1, 2, 1, 1, 2])
            chooseTab(1)
            host.awaitWrites(auto, before + 2)
            compare(host.lastWrite(), [125, 2, 0, 1, 2])
        }
    }

    TestCase {
        id: echo
        name: "ReportsNeverEchoed"
        when: windowShown

        property var manualTab: findChild(exposureGroup, "manualExposureTab")

        function test_a_burst_of_reports_sends_nothing() {
            verify(host.ready(), "the camera connects")
            host.openGroup(echo, exposureGroup)
            host.openGroup(echo, exposureSettingsGroup)
            host.flushRequests(echo)
            var before = host.writes()
            var reports = [[120, 0, 0, -1, -1], [1000, 3, 1, 1, 2], [2000, -2, 2, 2, 1], [500, 6, 0, -2, -2],
                           [8333, -6, 1, -1, -1], [157, 1, 0, 1, 2]]
            for (var i = 0; i < reports.length; ++i)
                rig.sendExposure(reports[i][0], reports[i][1], reports[i][2], reports[i][3], reports[i][4])
            host.flushCamera(echo)
            host.flushRequests(echo)
            compare(host.writes(), before, "no control sent a report back")
            compare(manualTab.exposureSlider.valueText, "1/6369")
        }
    }
}
