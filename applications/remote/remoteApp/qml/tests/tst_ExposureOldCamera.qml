import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The exposure controls with a camera of protocol 17, which has no automatic exposure: the shutter
// speed goes out in the camera-settings write, the one-shot button and the assistance group are
// gone and the note stands under the slider; the camera's own record of the write shows the speed
// set, never 1/0.
ExposureRigHost {
    id: host
    cameraProtocol: 17

    TestCase {
        id: old
        name: "ExposureOldCamera"
        when: windowShown

        property var manualTab: findChild(exposureGroup, "manualExposureTab")

        function initTestCase() {
            compare(rig.error, "")
            verify(host.ready(), "the camera connects and broadcasts")
            host.openGroup(old, exposureGroup)
        }

        function test_shutter_speed_goes_out_in_the_settings_write() {
            verify(!findChild(manualTab, "assistButton").visible)
            verify(findChild(exposureGroup, "aeNotSupported").visible)
            verify(!exposureSettingsGroup.visible)
            var before = rig.cameraRequests(1002)
            host.clickPosition(old, manualTab.exposureSlider, 15)
            tryVerify(function() { return rig.cameraRequests(1002) === before + 1 }, 5000, "the settings write arrives")
            // Every sensor, 1000 us, nothing else changed.
            compare(rig.cameraRequestInt32s(1002), [-1, 1000, -1, -1, -1, -1, -1])
            host.flushRequests(old)
            compare(host.writes(), 0, "no exposure settings write below protocol 18")
            compare(manualTab.exposureSlider.valueText, "1/1000")
            compare(exposureGroup.statusText, "1/1000")
        }
    }
}
