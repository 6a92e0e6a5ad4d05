import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The three panels over the view-control bar: the illuminant table and what it writes, the middle
// zebra's whole-number limits, the zoom factors with the automatic fit, and how a panel opens (a
// 200 ms fade) and closes (at once).
Rectangle {
    id: host
    width: 900
    height: 260
    color: "#405060"

    // The names the panels read of the camera view.
    Item {
        id: cameraView
        property int illuminantOverrideValue: 5003
        property int illuminantOriginalValue: 0
        property bool illuminantOverrideToCameraEnabled: true
        property int middleZebraValueMin: 49
        property int middleZebraValueMax: 52
        signal applyIlluminantToCamera()
    }

    ViewControlsIlluminantOverride {
        id: illuminant
        cameraView: cameraView
        x: 10
        y: 40
        width: 272
        height: 185
        show: true
    }
    ViewControlsMiddleZebra {
        id: zebra
        cameraView: cameraView
        x: 310
        y: 110
        width: 272
        height: 115
        show: true
    }
    ViewControlsImageZoom {
        id: zoom
        x: 610
        y: 110
        width: 272
        height: 115
        show: true
    }

    SignalSpy { id: overrideWrites; target: cameraView; signalName: "illuminantOverrideValueChanged" }
    SignalSpy { id: applied; target: cameraView; signalName: "applyIlluminantToCamera" }

    TestCase {
        name: "FloatingPanels"
        when: windowShown

        function sliderOf(panel) { return panel.children[2] }

        // A press on the kit slider's rail takes the position under it: 8 positions over 200 pixels.
        function clickPosition(labeled, index) {
            var s = labeled.sliderComponent
            var x = 6 + labeled.width * index / (s.max - s.min)
            mouseMove(s, x - 1, s.height / 2)
            mouseMove(s, x, s.height / 2)
            mouseClick(s, x, s.height / 2)
        }

        function test_1_illuminant_starts_at_d50_and_writes_nothing_until_moved() {
            var labeled = sliderOf(illuminant)
            compare(labeled.sliderComponent.value, 5)
            compare(labeled.valueText, "5000")
            compare(labeled.label2Text, "D50")
            compare(labeled.value, 5003)
            compare(overrideWrites.count, 0)
            // The zoom takes the slider's start index at creation, not its own declared 3.
            compare(zoom._currentZoomLevel, 2)
            compare(zoom.zoomLevelPercentage, 20)
            tryCompare(zoom, "opacity", 1, 3000)
            Screenshots.save(host, "panels")
            clickPosition(labeled, 6)
            compare(labeled.sliderComponent.value, 6)
            compare(cameraView.illuminantOverrideValue, 5503)
            compare(labeled.valueText, "5600")
            compare(labeled.label2Text, "D55")
        }

        function test_illuminant_camera_value_and_apply_button() {
            var cameraText = illuminant.children[3]
            var button = illuminant.children[4]
            cameraView.illuminantOriginalValue = 0
            verify(!cameraText.visible)
            cameraView.illuminantOriginalValue = 6504
            verify(cameraText.visible)
            compare(cameraText.text, "6500 K")
            cameraView.illuminantOriginalValue = 5555
            compare(cameraText.text, "2800 K")
            compare(illuminant.getUIValue(5003), 5000)
            compare(illuminant.getUIValue(12345), 2800)
            cameraView.illuminantOverrideToCameraEnabled = false
            verify(!button.enabled)
            cameraView.illuminantOverrideToCameraEnabled = true
            applied.clear()
            mouseMove(button, button.width / 2 - 1, button.height / 2)
            mouseClick(button, button.width / 2, button.height / 2)
            compare(applied.count, 1)
            cameraView.illuminantOriginalValue = 0
        }

        function test_zebra_limits_are_whole_numbers_joined_by_a_dash() {
            var labeled = sliderOf(zebra)
            compare(labeled.valueText, "49-52")
            var range = labeled.sliderComponent
            range.valueMax = 60
            range.valueMin = 45
            var x = 6 + (range.width - 12) * range.valuePercentageMax
            mouseMove(range, x - 1, range.height / 2)
            mouseMove(range, x, range.height / 2)
            mousePress(range, x, range.height / 2)
            mouseMove(range, x + 10, range.height / 2)
            mouseMove(range, x + 21, range.height / 2)
            mouseRelease(range, x + 21, range.height / 2)
            // 21 pixels of the 200-pixel rail are 5.775 of the 55 between 40 and 95.
            fuzzyCompare(range.valueMax, 65.775, 1e-9)
            compare(cameraView.middleZebraValueMax, 65)
            compare(cameraView.middleZebraValueMin, 45)
            compare(labeled.valueText, "45-65")
            compare(range.min, 40)
            compare(range.max, 95)
            verify(range.isOverlay)
        }

        function test_zoom_starts_at_the_slider_and_fits_the_container_data() {
            return [
                { tag: "2048", container: 2048, index: 8 },
                { tag: "1000", container: 1000, index: 5 },
                { tag: "100", container: 100, index: 0 },
                { tag: "every factor fits", container: 6145, index: 0 },
            ]
        }

        function test_zoom_starts_at_the_slider_and_fits_the_container(data) {
            zoom.fisheyeTextureWidth = 2048
            zoom.containerHeight = data.container
            compare(zoom.getAutoHeight(), data.index)
            zoom.fitToHeight()
            compare(zoom._currentZoomLevel, data.index)
            verify(zoom.isAtAutoZoomLevel)
        }

        function test_zoom_ends_and_steps() {
            var labeled = sliderOf(zoom)
            labeled.sliderComponent.value = 2
            compare(zoom._currentZoomLevel, 2)
            compare(zoom.zoomLevelPercentage, 20)
            labeled.sliderComponent.value = 12
            compare(zoom.zoomLevel, 3)
            zoom.zoomIn()
            compare(zoom._currentZoomLevel, 12)
            labeled.sliderComponent.value = 0
            zoom.zoomOut()
            compare(zoom._currentZoomLevel, 0)
            zoom.zoomIn()
            compare(zoom.zoomLevelPercentage, 15)
        }

        function test_opens_with_a_fade_and_closes_at_once() {
            zebra.show = false
            compare(zebra.visible, false)
            compare(zebra.opacity, 0)
            var full = 0
            var steps = 0
            var stamp = function() {
                if (zebra.opacity > 0 && zebra.opacity < 1)
                    ++steps
                if (zebra.opacity === 1 && full === 0)
                    full = Date.now()
            }
            zebra.opacityChanged.connect(stamp)
            var opened = Date.now()
            zebra.show = true
            verify(zebra.visible, "visible at once")
            verify(zebra.opacity < 1)
            tryVerify(function() { return full > 0 }, 3000)
            zebra.opacityChanged.disconnect(stamp)
            // A loaded machine's animation clock may take a first step of its own; a fade still
            // shows in steps over well above one frame.
            verify(steps >= 1, "faded in steps")
            verify(full - opened >= 100, "faded over " + (full - opened) + " ms")
            zebra.show = false
            compare(zebra.visible, false)
            compare(zebra.opacity, 0)
            zebra.show = true
        }
    }
}
