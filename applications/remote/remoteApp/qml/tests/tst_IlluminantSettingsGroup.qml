import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The illuminant group on the real camera manager and the loopback camera, beside the exposure
// groups of the same rig: each table entry's read-out and the kelvin the camera receives for it,
// the camera's reports moving the slider without going back, the slider fixed while capturing and
// the group closed without a broadcast, and texts without a feature description.
ExposureRigHost {
    id: host

    IlluminantSettingsGroup {
        id: illuminantGroup
        x: 380
        y: 230
        width: 330
    }

    TestCase {
        id: testCase
        name: "IlluminantSettingsGroup"
        when: windowShown

        property var slider: illuminantGroup.illuminanceSlider
        property var readOut: findChild(illuminantGroup, "illuminantSliderValue")

        function requests() {
            return rig.cameraRequests(1015)
        }
        function awaitRequests(count) {
            tryVerify(function() { return requests() >= count }, 5000, "the colour temperature reaches the camera")
            compare(requests(), count)
        }
        function position() {
            return slider.sliderComponent.value
        }
        // One report of the camera, taken in.
        function report(kelvin) {
            rig.sendIlluminance(kelvin)
            host.flushCamera(testCase)
        }
        function screenshot(name) {
            tryVerify(function() { return !host._sliding(illuminantGroup) }, 3000, "the texts settle")
            Screenshots.save(illuminantGroup, name)
        }
        // The brightness of the slider's mark at the slider's position.
        function markShade() {
            var mark = findChild(illuminantGroup, "illuminantSliderCurrent")
            var centre = mark.mapToItem(illuminantGroup, mark.width / 2, mark.height / 2)
            var image = grabImage(illuminantGroup)
            var x = Math.round(centre.x)
            var y = Math.round(centre.y)
            return image.red(x, y) + image.green(x, y) + image.blue(x, y)
        }

        function initTestCase() {
            compare(rig.error, "")
        }

        function init() {
            verify(host.ready(), "the camera connects and broadcasts")
            host.featuresOverride = undefined
            rig.sendCaptureState(0)
            tryCompare(illuminantGroup, "sliderEnabled", true)
            host.openGroup(testCase, illuminantGroup)
        }

        function test_an_entry_reads_its_nominal_kelvin_and_sends_its_exact_one_data() {
            return [
                { tag: "HalogenA", position: 0, shown: "2800", label: "HalogenA", sent: 2856 },
                { tag: "F12", position: 1, shown: "3000", label: "F12", sent: 3000 },
                { tag: "HalogenT", position: 2, shown: "3200", label: "HalogenT", sent: 3200 },
                { tag: "F11", position: 3, shown: "4000", label: "F11", sent: 4000 },
                { tag: "F2", position: 4, shown: "4200", label: "F2", sent: 4230 },
                { tag: "D50", position: 5, shown: "5000", label: "D50", sent: 5003 },
                { tag: "D55", position: 6, shown: "5600", label: "D55", sent: 5503, shot: "illuminant-d55" },
                { tag: "D65", position: 7, shown: "6500", label: "D65", sent: 6504 },
                { tag: "D75", position: 8, shown: "7500", label: "D75", sent: 7504 },
            ]
        }
        function test_an_entry_reads_its_nominal_kelvin_and_sends_its_exact_one(data) {
            var before = requests()
            host.clickPosition(testCase, slider, data.position)
            compare(position(), data.position)
            compare(readOut.text, data.shown)
            compare(slider.label2Text, data.label)
            compare(illuminantGroup.statusText, data.shown + " K")
            compare(illuminantGroup.illuminanceValue, data.sent)
            compare(host.device().illuminance, data.sent, "the camera's value is set at once")
            awaitRequests(before + 1)
            compare(rig.cameraRequestInt32s(1015), [data.sent])
            compare(position(), data.position, "the echo lands on the chosen entry")
            if (data.shot)
                screenshot(data.shot)
        }

        // A kelvin of the table selects its entry; any other (the preview's override applied to
        // the camera) selects the nearest entry, and the header reads the camera's own kelvin.
        function test_a_report_moves_the_slider_and_goes_nowhere_data() {
            return [
                { tag: "5003 is D50", kelvin: 5003, position: 5, shown: "5000", label: "D50", header: "5000" },
                { tag: "5000 is no entry, D50 the nearest", kelvin: 5000, position: 5, shown: "5000", label: "D50",
                  header: "5000" },
                { tag: "5503 is D55", kelvin: 5503, position: 6, shown: "5600", label: "D55", header: "5600" },
                { tag: "7504 is D75", kelvin: 7504, position: 8, shown: "7500", label: "D75", header: "7500" },
                { tag: "4500 from the override, F2 the nearest", kelvin: 4500, position: 4, shown: "4200", label: "F2",
                  header: "4500", shot: "illuminant-4500" },
                { tag: "3100 halfway, the lower entry", kelvin: 3100, position: 1, shown: "3000", label: "F12",
                  header: "3100" },
                { tag: "below the table", kelvin: 2000, position: 0, shown: "2800", label: "HalogenA", header: "2000" },
                { tag: "above the table", kelvin: 10000, position: 8, shown: "7500", label: "D75", header: "10000" },
            ]
        }
        function test_a_report_moves_the_slider_and_goes_nowhere(data) {
            // D65 first, which no case expects, so that the case's report is a change.
            report(6504)
            compare(position(), 7)
            host.flushRequests(testCase)
            var before = requests()
            report(data.kelvin)
            compare(position(), data.position)
            compare(readOut.text, data.shown)
            compare(slider.label2Text, data.label)
            compare(illuminantGroup.statusText, data.header + " K")
            host.flushRequests(testCase)
            compare(requests(), before, "a report is never sent back")
            if (data.shot)
                screenshot(data.shot)
        }

        function test_capturing_fixes_the_slider_and_no_broadcast_closes_the_group() {
            report(5503)
            var enabledShade = markShade()
            rig.sendCaptureState(1)
            tryCompare(illuminantGroup, "sliderEnabled", false)
            verify(!slider.enabled)
            verify(illuminantGroup.enabled, "the group stays usable")
            verify(illuminantGroup.isOpen, "and open")
            compare(illuminantGroup.mode, illuminantGroup.activeMode)
            verify(markShade() < enabledShade, "the fixed slider is drawn dimmer")
            screenshot("illuminant-capturing")
            var before = requests()
            host.clickPosition(testCase, slider, 2)
            host.flushRequests(testCase)
            compare(requests(), before, "nothing goes out while capturing")
            compare(position(), 6)

            rig.sendCaptureState(0)
            tryCompare(illuminantGroup, "sliderEnabled", true)
            rig.sendPowerState(false)
            tryCompare(illuminantGroup, "enabled", false)
            compare(illuminantGroup.isOpen, false, "closed when the broadcast stops")
            compare(illuminantGroup.mode, illuminantGroup.normalMode)
            compare(illuminantGroup.statusText, "5600 K")
            verify(!illuminantGroup.sliderEnabled)
            rig.sendPowerState(true)
            tryCompare(illuminantGroup, "enabled", true)
            compare(illuminantGroup.isOpen, false, "broadcasting again leaves it closed")
            compare(illuminantGroup.mode, illuminantGroup.activeMode)
        }

        function test_no_table_shows_no_values_data() {
            return [
                { tag: "no description", features: null, shot: "illuminant-no-description" },
                { tag: "no table", features: {} },
                { tag: "empty table", features: { supportedIlluminance: {} } },
                // The camera's 5003 is none of these entries: the header names it as it is.
                { tag: "lists shorter than the position", header: "5003 K",
                  features: { supportedIlluminance: { values: [2856, 3000], valuesUI: [2800], labels: ["HalogenA"] } } },
                { tag: "lists of another type", features: { supportedIlluminance: { values: 5, valuesUI: "5", labels: {} } } },
            ]
        }
        function test_no_table_shows_no_values(data) {
            report(5003)
            compare(position(), 5)
            host.featuresOverride = data.features
            compare(position(), 5, "the slider keeps its place for the next camera")
            compare(slider.value, 0)
            compare(readOut.text, "")
            compare(slider.label2Text, "")
            compare(illuminantGroup.statusText, data.header === undefined ? " K" : data.header)
            compare(illuminantGroup.illuminanceValue, 0)
            if (data.shot)
                screenshot(data.shot)
            host.featuresOverride = undefined
            compare(readOut.text, "5000")
            compare(illuminantGroup.statusText, "5000 K")
        }
    }
}
