import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The view-control bar on the program's live-source control with the capture driver's input and the
// camera's Wi-Fi preview: the source buttons (off, switching, help for a missing source), freeze and
// level, one panel at a time, panels closing when the frames stop, the clipping group clearing the
// aids and the remote layout.
Item {
    id: top
    width: 1180
    height: 420

    LiveSourceRig { id: rig }
    property var gFrameSourceControl: rig.frameSourceControl

    // The one call whose effect the live-source control keeps to itself, recorded: a stand-in with
    // the members the level and freeze buttons use, on a live source.
    QtObject {
        id: motionRecorder
        property bool receivingFrames: true
        property int signalStatus: FrameSource.Streaming
        property int streamType: FrameSource.LiveStream
        property bool stillImageRequested: false
        property var motionCalls: []
        function enableMotionData(on) { motionCalls.push(on) }
    }

    ViewControlsHost { id: host }

    SignalSpy { id: deviceChanges; target: rig.frameSourceControl; signalName: "activeFrameDeviceChanged" }

    TestCase {
        id: testCase
        name: "ViewControls"
        when: windowShown

        property var bar: host.viewControls
        property var cameraView: host.cameraView
        property int sdiInput: -1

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
        function button(name) { return find(bar, name) }

        function click(item) {
            mouseMove(item, item.width / 2 - 1, item.height / 2)
            mouseMove(item, item.width / 2, item.height / 2)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function awaitActive(kind) {
            verify(rig.awaitDeviceThread())
            var active = gFrameSourceControl.activeFrameDevice
            if (kind === "none")
                compare(active, null)
            else
                compare(active !== null && active.type, kind === "wifi" ? FrameSource.Wifi : FrameSource.BlackMagic)
        }

        // The SDI input streaming with valid metadata: the bar is live.
        function goLive() {
            if (!gFrameSourceControl.activeDeviceIsSdi) {
                gFrameSourceControl.activateFirstSdiSource()
                awaitActive("sdi")
            }
            rig.reportMetadata(true)
            tryCompare(bar, "isReceivingFrames", true, 3000)
        }

        function init() {
            mouseMove(top, top.width - 1, 1)
            host.calls = []
            host.previewContainer.messages = []
            host.dockViewControls = true
            cameraView.illuminantOverrideToggled = false
            cameraView.middleExposureToggled = false
            bar.illuminantOverrideAdjustButton.extended = false
            bar.clipMiddleAdjustButton.extended = false
            bar.imageZoomExtendingButton.extended = false
            host.viewMode.multiCameraFisheyeMode = true
            host.viewMode.singleCameraFisheyeMode = false
            host.viewMode.sorvantaMode = false
        }

        function test_1_missing_sources_are_disabled_and_say_what_to_do() {
            var wifi = button("wifiSourceButton")
            var sdi = button("bMSourceButton")
            verify(!wifi.enabled)
            verify(!sdi.enabled)
            click(button("wifiSourceButtonOverlay"))
            click(button("bMSourceButtonOverlay"))
            compare(host.previewContainer.messages, [
                        "To monitor over WIFI, please connect to camera via WIFI first.",
                        "To monitor over SDI, please install a SDI adapter first."])
        }

        function test_2_source_buttons_follow_the_active_device() {
            sdiInput = rig.addSdiInput("DeckLink Test Input")
            rig.listWifiSource(true)
            verify(rig.awaitDeviceThread())
            var wifi = button("wifiSourceButton")
            var sdi = button("bMSourceButton")
            tryCompare(wifi, "enabled", true, 3000)
            tryCompare(sdi, "enabled", true, 3000)
            // An enabled button's overlay lets the press through: no help message.
            click(sdi)
            awaitActive("sdi")
            verify(sdi.toggled)
            verify(!wifi.toggled)
            compare(host.previewContainer.messages, [])
            // Wi-Fi while SDI is active switches, and the SDI button goes off by itself.
            click(wifi)
            awaitActive("wifi")
            verify(wifi.toggled)
            verify(!sdi.toggled)
            click(sdi)
            awaitActive("sdi")
            verify(sdi.toggled)
            verify(!wifi.toggled)
            Screenshots.save(host, "view-controls-sdi-on")
            // A press on the source that is on leaves none: the number -1 reaches the control as no
            // device, without a conversion warning.
            clearConsoleMessages()
            deviceChanges.clear()
            click(sdi)
            awaitActive("none")
            compare(deviceChanges.count, 1)
            compare(deviceChanges.signalArguments[0][0], null)
            verify(!sdi.toggled)
            verify(!wifi.toggled)
            var messages = consoleMessages()
            for (var i = 0; i < messages.length; ++i)
                verify(messages[i].indexOf("convert") < 0, messages[i])
        }

        function test_3_freeze_turns_the_level_off_until_released() {
            goLive()
            var level = button("cameraAngleButton")
            var still = button("stillButton")
            click(level)
            verify(cameraView.enablePitchRoll)
            verify(level.toggled)
            click(still)
            tryCompare(gFrameSourceControl, "stillImageRequested", true, 3000)
            verify(still.toggled)
            verify(!cameraView.enablePitchRoll)
            verify(!level.toggled)
            verify(!level.enabled)
            click(still)
            tryCompare(gFrameSourceControl, "stillImageRequested", false, 3000)
            tryCompare(level, "enabled", true, 3000)
            verify(!level.toggled)
            compare(level.source.toString().indexOf("icon-spirit-level-34.png") >= 0, true)
        }

        function test_3b_the_level_asks_for_motion_data_but_the_freeze_does_not() {
            top.gFrameSourceControl = motionRecorder
            motionRecorder.motionCalls = []
            var level = button("cameraAngleButton")
            tryCompare(level, "enabled", true, 3000)
            click(level)
            click(button("stillButton"))
            verify(motionRecorder.stillImageRequested)
            verify(!cameraView.enablePitchRoll)
            motionRecorder.stillImageRequested = false
            tryCompare(level, "enabled", true, 3000)
            click(level)
            click(level)
            compare(motionRecorder.motionCalls, [true, true, false])
            // A recorded clip played back has no live motion: the level group is disabled.
            var levelGroup = find(bar, "levelGroup")
            verify(levelGroup.enabled)
            motionRecorder.streamType = FrameSource.PlaybackStream
            verify(bar.isPlayBackStream)
            verify(!levelGroup.enabled)
            motionRecorder.streamType = FrameSource.LiveStream
            top.gFrameSourceControl = rig.frameSourceControl
        }

        function test_5_lost_frames_close_the_panels_and_returning_frames_do_not_reopen() {
            goLive()
            cameraView.illuminantOverrideToggled = true
            click(button("illuminantOverrideAdjustButton"))
            verify(cameraView.illuminantOverrideExtended)
            rig.reportMetadata(false)
            tryCompare(bar, "isReceivingFrames", false, 3000)
            verify(!cameraView.illuminantOverrideExtended)
            verify(!bar.illuminantOverrideAdjustButton.extended)
            rig.reportMetadata(true)
            tryCompare(bar, "isReceivingFrames", true, 3000)
            verify(!cameraView.illuminantOverrideExtended)
            // Stopping the source by its button is a loss of frames too.
            click(button("illuminantOverrideAdjustButton"))
            verify(cameraView.illuminantOverrideExtended)
            click(button("bMSourceButton"))
            awaitActive("none")
            tryCompare(bar, "isReceivingFrames", false, 3000)
            verify(!cameraView.illuminantOverrideExtended)
        }

        function test_6_a_disabled_clipping_group_clears_the_aids() {
            goLive()
            cameraView.overExposureToggled = true
            cameraView.underExposureToggled = true
            cameraView.middleExposureToggled = true
            host.viewMode.sorvantaMode = true
            verify(!find(bar, "clippingGroup").enabled)
            compare([cameraView.overExposureToggled, cameraView.underExposureToggled,
                     cameraView.middleExposureToggled], [false, false, false])
            host.viewMode.sorvantaMode = false
            compare(cameraView.overExposureToggled, false)
        }

        function test_7_remote_layout_hides_convergence_and_zoom() {
            verify(find(bar, "sourceGroup").visible)
            verify(find(bar, "freezeGroup").visible)
            verify(!find(bar, "convergenceSlider").visible)
            verify(!find(bar, "imageZoomGroup").visible)
        }

    }

}
