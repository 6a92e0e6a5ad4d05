import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The camera view's orientation loader: the mounting reports it turns into hints and keeps across
// reloads, when the level is loaded (switched on, a picture, no playback), where it sits (over the
// enlarged sensor or the grid) and that it hides during transitions.
Item {
    id: top
    width: 640
    height: 300

    // What the loader reads of the camera view; the preview container declares the signal.
    Item {
        id: cameraView
        anchors.fill: parent
        property int cameraPitch: 1440
        property int cameraRoll: 0
        property bool viewEnabled: true
        property bool enablePitchRoll: true
        property bool isPlayBackStream: false
        property bool transitionRunning: false
        signal cameraOrientationChanged(int orientationType)
    }
    QtObject {
        id: viewMode
        property bool singleCameraFisheyeMode: false
    }
    QtObject {
        id: viewControls
        property bool isRemote: true
    }

    Item {
        id: cameraViewContainer
        anchors.fill: parent

        Item {
            id: multiCameraView
            x: 0
            y: 0
            width: 640
            height: 300
        }
        Item {
            id: singleCameraView
            x: 40
            y: 20
            width: 200
            height: 200
        }
        SorvantaFlyInNotification {
            id: cameraAngleMessageItem
        }
        CameraOrientationLoader {
            id: angleComponentLoader
            cameraView: cameraView
            viewMode: viewMode
            singleCameraView: singleCameraView
            multiCameraView: multiCameraView
            cameraAngleMessageItem: cameraAngleMessageItem
            isRemote: viewControls.isRemote
        }
    }

    TestCase {
        name: "CameraOrientationLoader"
        when: windowShown

        function init() {
            cameraView.viewEnabled = true
            cameraView.enablePitchRoll = true
            cameraView.isPlayBackStream = false
            cameraView.transitionRunning = false
            viewMode.singleCameraFisheyeMode = false
            viewControls.isRemote = true
        }

        function test_reports_set_the_hint_and_the_mounting_data() {
            return [
                { tag: "facing down", report: FrameSource.FACE_DOWN, hint: "Facing Down" },
                { tag: "upside down", report: FrameSource.UPSIDE_DOWN, hint: "Upside Down" },
                { tag: "default clears", report: FrameSource.DEFAULT, hint: "" },
                { tag: "other clears", report: FrameSource.OTHER, hint: "" },
                { tag: "unknown keeps the hint", report: 7, hint: "Facing Down" },
            ]
        }
        function test_reports_set_the_hint_and_the_mounting(data) {
            cameraView.cameraOrientationChanged(FrameSource.FACE_DOWN)
            clearConsoleMessages()
            cameraView.cameraOrientationChanged(data.report)
            compare(angleComponentLoader.cameraOrientationHint, data.hint)
            compare(angleComponentLoader.orientationType, data.report)
            compare(consoleMessageCount("CAMERA ORIENTATION CHANGED " + data.report), 1)
        }

        function test_the_reported_mounting_moves_the_dot_and_survives_a_reload() {
            cameraView.cameraPitch = 2700
            cameraView.cameraOrientationChanged(FrameSource.FACE_DOWN)
            cameraView.enablePitchRoll = false
            compare(angleComponentLoader.item, null)
            cameraView.enablePitchRoll = true
            var level = angleComponentLoader.item
            verify(level)
            var dot = findChild(level, "currentPositionImage")
            compare(dot.y, 9)
            var hint = findChild(level, "cameraOrientationHint")
            verify(hint.visible)
            compare(hint.text, "Facing Down")
            Screenshots.save(top, "spirit-level-facing-down")
            cameraView.cameraPitch = 1440
            cameraView.cameraOrientationChanged(FrameSource.DEFAULT)
        }

        function test_loaded_only_with_a_live_picture_and_the_level_on_data() {
            return [
                { tag: "on", viewEnabled: true, level: true, playback: false, loaded: true },
                { tag: "level off", viewEnabled: true, level: false, playback: false, loaded: false },
                { tag: "no picture", viewEnabled: false, level: true, playback: false, loaded: false },
                { tag: "playback", viewEnabled: true, level: true, playback: true, loaded: false },
            ]
        }
        function test_loaded_only_with_a_live_picture_and_the_level_on(data) {
            cameraView.viewEnabled = data.viewEnabled
            cameraView.enablePitchRoll = data.level
            cameraView.isPlayBackStream = data.playback
            compare(angleComponentLoader.item !== null, data.loaded)
        }

        function test_centred_over_the_enlarged_sensor_or_the_grid_and_hidden_in_transitions() {
            compare(angleComponentLoader.x, 260)
            compare(angleComponentLoader.y, 90)
            viewMode.singleCameraFisheyeMode = true
            compare(angleComponentLoader.x, 80)
            compare(angleComponentLoader.y, 60)
            verify(angleComponentLoader.visible)
            cameraView.transitionRunning = true
            verify(!angleComponentLoader.visible)
            verify(angleComponentLoader.item !== null)
        }

        function test_without_the_live_source_no_reports_arrive() {
            viewControls.isRemote = false
            cameraView.cameraOrientationChanged(FrameSource.OTHER)
            cameraView.cameraOrientationChanged(FrameSource.UPSIDE_DOWN)
            verify(angleComponentLoader.orientationType !== FrameSource.UPSIDE_DOWN)
            viewControls.isRemote = true
        }
    }
}
