import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The view-control bar where no live-source control is published: the convergence slider with its
// three-decimal read-out and the zoom group instead of the source, level, rotation and freeze
// groups; one panel open at a time, the others closed flag first in the stated order; and the
// start-up quiet time in which settling toggles do not show the floating bar.
Item {
    id: top
    width: 1180
    height: 420

    ViewControlsHost { id: host }

    // The panel flags and the extending buttons, in the order they change.
    property var panelLog: []
    Connections {
        target: host.cameraView
        function onIlluminantOverrideExtendedChanged() { top.panelLog.push("illuminant " + host.cameraView.illuminantOverrideExtended) }
        function onMiddleZebraExtendedChanged() { top.panelLog.push("zebra " + host.cameraView.middleZebraExtended) }
        function onImageZoomExtendedChanged() { top.panelLog.push("zoom " + host.cameraView.imageZoomExtended) }
    }
    Connections {
        target: host.viewControls.illuminantOverrideAdjustButton
        function onExtendedChanged() { top.panelLog.push("illuminantButton " + host.viewControls.illuminantOverrideAdjustButton.extended) }
    }
    Connections {
        target: host.viewControls.clipMiddleAdjustButton
        function onExtendedChanged() { top.panelLog.push("zebraButton " + host.viewControls.clipMiddleAdjustButton.extended) }
    }
    Connections {
        target: host.viewControls.imageZoomExtendingButton
        function onExtendedChanged() { top.panelLog.push("zoomButton " + host.viewControls.imageZoomExtendingButton.extended) }
    }

    TestCase {
        name: "ViewControlsWithoutFrameSource"
        when: windowShown

        property var bar: host.viewControls
        property var cameraView: host.cameraView

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function click(item) {
            mouseMove(item, item.width / 2 - 1, item.height / 2)
            mouseMove(item, item.width / 2, item.height / 2)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function init() {
            mouseMove(top, top.width - 1, 1)
            host.dockViewControls = true
            bar.illuminantOverrideAdjustButton.extended = false
            bar.clipMiddleAdjustButton.extended = false
            bar.imageZoomExtendingButton.extended = false
        }

        function test_convergence_and_zoom_replace_the_remote_groups() {
            verify(!bar.isRemote)
            verify(bar.isReceivingFrames)
            for (var name of ["sourceGroup", "levelGroup", "rotateGroup", "freezeGroup"])
                verify(!find(bar, name).visible, name)
            verify(find(bar, "imageZoomGroup").visible)
            verify(find(bar, "convergenceSlider").visible)
            compare(find(bar, "convergenceValueItem").text, "1.000")
            compare(find(bar, "convergenceTitle").text, "BACKSEAM CONVERGENCE")
            // The multi-camera view's value reaches the slider and goes back to the camera view unsaved.
            host.calls = []
            host.multiCameraView.stitchPreviewBackseamConvergence = 1.045
            compare(find(bar, "convergenceValueItem").text, "1.045")
            compare(host.calls, ["setStitchPreviewBackseamConvergence 1.045 false"])
            host.multiCameraView.stitchPreviewBackseamConvergence = 1
        }

        function test_one_panel_at_a_time_data() {
            return [
                { tag: "illuminant closes zebra", first: "clipMiddleAdjustButton",
                    second: "illuminantOverrideAdjustButton",
                    log: ["illuminant true", "zebra false", "zebraButton false", "illuminantButton true"] },
                { tag: "illuminant closes zoom", first: "imageZoomExtendingButton",
                    second: "illuminantOverrideAdjustButton",
                    log: ["illuminant true", "zoom false", "zoomButton false", "illuminantButton true"] },
                { tag: "zebra closes zoom", first: "imageZoomExtendingButton",
                    second: "clipMiddleAdjustButton",
                    log: ["zebra true", "zoom false", "zoomButton false", "zebraButton true"] },
                { tag: "zebra closes illuminant", first: "illuminantOverrideAdjustButton",
                    second: "clipMiddleAdjustButton",
                    log: ["zebra true", "illuminant false", "illuminantButton false", "zebraButton true"] },
                { tag: "zoom closes illuminant", first: "illuminantOverrideAdjustButton",
                    second: "imageZoomExtendingButton",
                    log: ["zoom true", "illuminant false", "illuminantButton false", "zoomButton true"] },
                { tag: "zoom closes zebra", first: "clipMiddleAdjustButton",
                    second: "imageZoomExtendingButton",
                    log: ["zoom true", "zebra false", "zebraButton false", "zoomButton true"] },
            ]
        }
        function test_one_panel_at_a_time(data) {
            host.viewMode.multiCameraFisheyeMode = false
            host.viewMode.singleCameraFisheyeMode = true
            cameraView.illuminantOverrideToggled = true
            cameraView.middleExposureToggled = true
            click(find(bar, data.first))
            verify(find(bar, data.first).extended)
            top.panelLog = []
            click(find(bar, data.second))
            // The flag first, then the others closed, then the pressed button's own change seen here.
            compare(top.panelLog, data.log)
            verify(!find(bar, data.first).extended)
            compare([cameraView.illuminantOverrideExtended, cameraView.middleZebraExtended,
                     cameraView.imageZoomExtended].filter(function (open) { return open }).length, 1)
            var panel = { "illuminantOverrideAdjustButton": host.illuminantPanel,
                "clipMiddleAdjustButton": host.zebraPanel, "imageZoomExtendingButton": host.zoomPanel }[data.second]
            tryCompare(panel, "opacity", 1, 3000)
            tryCompare(bar, "opacity", 1, 3000)
            if (data.first === "clipMiddleAdjustButton" || data.tag === "zebra closes zoom")
                Screenshots.save(host, "view-controls-docked-" + data.second)
        }

        function test_adjust_buttons_open_only_while_their_aid_is_on() {
            cameraView.illuminantOverrideToggled = false
            cameraView.middleExposureToggled = false
            host.viewMode.singleCameraFisheyeMode = false
            host.viewMode.multiCameraFisheyeMode = true
            click(find(bar, "illuminantOverrideAdjustButton"))
            click(find(bar, "clipMiddleAdjustButton"))
            click(find(bar, "imageZoomExtendingButton"))
            compare([cameraView.illuminantOverrideExtended, cameraView.middleZebraExtended,
                     cameraView.imageZoomExtended], [false, false, false])
        }

        function test_exposure_aid_buttons_preview_on_hover_data() {
            return [
                { tag: "over-exposure docked", name: "clipUpButton", flag: "overExposureHovered", docked: true },
                { tag: "under-exposure floating", name: "clipDownButton", flag: "underExposureHovered", docked: false },
                { tag: "middle zebra floating", name: "clipMiddleButton", flag: "middleExposureHovered", docked: false },
            ]
        }
        function test_exposure_aid_buttons_preview_on_hover(data) {
            host.dockViewControls = data.docked
            var button = find(bar, data.name)
            mouseMove(button, button.width / 2 - 1, button.height / 2)
            mouseMove(button, button.width / 2, button.height / 2)
            verify(bar[data.flag])
            verify(String(button.source).indexOf("-selected.png") >= 0)
            // Docked, the host's forceShow stays as it is; floating, the bar stays while pointed at.
            verify(bar.forceShow)
            mouseMove(top, top.width - 1, 1)
            verify(!bar[data.flag])
            compare(bar.forceShow, data.docked)
        }

        function test_first_maximize_press_after_a_zoom_only_refits() {
            host.viewMode.multiCameraFisheyeMode = false
            host.viewMode.singleCameraFisheyeMode = true
            var maximize = find(bar, "previewMaximizeButton")
            host.zoomPanel.zoomIn()
            cameraView.fisheyeAtAuto = false
            verify(String(maximize.source).indexOf("icon-expand-34.png") >= 0)
            host.calls = []
            click(maximize)
            verify(!cameraView.fisheyeModeMaximized)
            compare(host.zoomPanel._currentZoomLevel, host.zoomPanel.getAutoHeight())
            compare(host.calls, ["resetToCenter"])
            cameraView.fisheyeAtAuto = true
            click(maximize)
            verify(cameraView.fisheyeModeMaximized)
            verify(String(maximize.source).indexOf("icon-contract-34-selected.png") >= 0)
            cameraView.fisheyeModeMaximized = false
            host.viewMode.singleCameraFisheyeMode = false
            host.viewMode.multiCameraFisheyeMode = true
        }

        function test_seam_highlights_return_with_the_stitched_preview() {
            host.viewMode.multiCameraFisheyeMode = false
            host.viewMode.multiCameraStitchPreviewMode = true
            host.calls = []
            click(find(bar, "seamHighlighButton"))
            compare(host.calls, ["enableStitchPreviewHighlights"])
            host.viewMode.multiCameraStitchPreviewMode = false
            host.viewMode.multiCameraFisheyeMode = true
            host.viewMode.multiCameraFisheyeMode = false
            host.viewMode.multiCameraStitchPreviewMode = true
            compare(host.calls, ["enableStitchPreviewHighlights", "disableStitchPreviewHighlights",
                                 "enableStitchPreviewHighlights"])
            click(find(bar, "seamHighlighButton"))
            host.viewMode.multiCameraStitchPreviewMode = false
            host.viewMode.multiCameraFisheyeMode = true
        }

        function test_headset_button_without_a_headset_opens_the_warning_over_the_dialog_area() {
            var warning = find(host, "hmdNotActive")
            compare(warning.parent, find(host, "dialogArea"))
            verify(!find(bar, "hmdButton").enabled)
            click(find(bar, "hmdButtonOverlay"))
            verify(warning.active)
            tryVerify(function () { return warning.item !== null && warning.item.visible }, 5000)
            warning.active = false
        }

        function test_headset_button_switches_the_headset_view_on_and_off() {
            host.hmdIsAvailable = true
            host.calls = []
            var hmd = find(bar, "hmdButton")
            verify(!find(bar, "hmdButtonOverlay").enabled)
            click(hmd)
            host.viewMode.multiCameraFisheyeMode = false
            host.viewMode.hmdMode = true
            verify(hmd.toggled)
            // In the headset the other view modes are left through the headset button only.
            verify(!find(bar, "rectilinearButton").enabled)
            verify(!find(bar, "fisheyeButton").enabled)
            verify(!find(bar, "clippingGroup").enabled)
            click(hmd)
            compare(host.calls, ["enableHmd", "disableHmd"])
            host.viewMode.hmdMode = false
            host.viewMode.multiCameraFisheyeMode = true
            host.hmdIsAvailable = false
        }

        function test_toggles_show_the_floating_bar_only_after_the_quiet_time() {
            host.dockViewControls = false
            // Outside the view's main area, over the bar.
            mouseMove(top, top.width - 2, top.height - 2)
            mouseMove(top, top.width - 1, top.height - 2)
            var quiet = createTemporaryObject(host.barComponent, cameraView, { startupDelay: 60000 })
            verify(quiet)
            var timer = null
            for (var i = 0; i < quiet.data.length; ++i)
                if (quiet.data[i].interval !== undefined)
                    timer = quiet.data[i]
            compare(timer.interval, 60000)
            verify(timer.running)
            host.hoverTimeout.stop()
            cameraView.overExposureToggled = !cameraView.overExposureToggled
            verify(!quiet.hovered)
            verify(!host.hoverTimeout.running)
            // The quiet time is the property's: shortened, it ends.
            quiet.startupDelay = 1
            tryCompare(timer, "running", false, 3000)
            cameraView.overExposureToggled = !cameraView.overExposureToggled
            verify(quiet.hovered)
            verify(host.hoverTimeout.running)
            tryCompare(quiet, "opacity", 1, 3000)
            Screenshots.save(host, "view-controls-floating")
            // With the pointer inside the view a toggle leaves the bar to the hover handling.
            quiet.hovered = false
            host.hoverTimeout.stop()
            mouseMove(host.cameraViewContainer, 100, 100)
            mouseMove(host.cameraViewContainer, 101, 100)
            cameraView.overExposureToggled = !cameraView.overExposureToggled
            verify(!quiet.hovered)
            verify(!host.hoverTimeout.running)
            cameraView.overExposureToggled = false
        }
    }
}
