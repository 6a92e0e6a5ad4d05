import QtQuick 2.8
import QtTest 1.2
import IxaTesting 1.0
import TextFileLoader 1.0
import XVT 1.0

// The runner itself: the input it sends that TestCase cannot, the console record beside
// ignoreWarning, the screenshots, the program's types and context names, the override cursor the
// cursor helper leaves, the OpenGL scene graph.
Rectangle {
    id: host
    width: 200
    height: 120
    color: "black"

    Rectangle {
        id: red
        x: 10
        y: 10
        width: 40
        height: 30
        color: "red"
    }

    MouseArea {
        id: wheelArea
        x: 60
        y: 10
        width: 100
        height: 60
        property var wheels: []
        onWheel: wheels.push({ pixel: wheel.pixelDelta.y, angle: wheel.angleDelta.y, x: wheel.x, y: wheel.y })
    }

    Item {
        id: keys
        property var events: []
        Keys.onPressed: events.push({ press: true, key: event.key, repeat: event.isAutoRepeat })
        Keys.onReleased: events.push({ press: false, key: event.key, repeat: event.isAutoRepeat })
    }

    Image {
        id: written
    }

    TextFileLoader {
        id: notice
    }

    RecordingViewManager {
        id: recordingManager
        enabled: true
    }
    CameraView { id: pictureA; width: 4; height: 4 }
    CameraView { id: pictureB; width: 4; height: 4 }

    TestCase {
        name: "Runner"
        when: windowShown

        function test_scene_graph_is_opengl() {
            compare(red.GraphicsInfo.api, GraphicsInfo.OpenGL)
        }

        function test_wheel_carries_a_pixel_delta() {
            verify(sendWheel(wheelArea, 10, 20, 36))
            compare(wheelArea.wheels.length, 1)
            compare(wheelArea.wheels[0].pixel, 36)
            compare(wheelArea.wheels[0].angle, 36)
            compare(wheelArea.wheels[0].x, 10)
            compare(wheelArea.wheels[0].y, 20)
        }

        function test_key_may_be_auto_repeated() {
            keys.forceActiveFocus()
            verify(sendKey(keys, Qt.Key_Space, true, false))
            verify(sendKey(keys, Qt.Key_Space, true, true))
            verify(sendKey(keys, Qt.Key_Space, false, false))
            compare(keys.events.length, 3)
            compare(keys.events[0], { press: true, key: Qt.Key_Space, repeat: false })
            compare(keys.events[1], { press: true, key: Qt.Key_Space, repeat: true })
            compare(keys.events[2], { press: false, key: Qt.Key_Space, repeat: false })
        }

        function test_console_record_keeps_log_lines_and_leaves_ignore_warning_working() {
            clearConsoleMessages()
            console.log("runner log line")
            compare(consoleMessageCount("runner log line"), 1)
            verify(consoleMessages().indexOf("runner log line") >= 0)
            ignoreWarning("runner warning")
            console.warn("runner warning")
            compare(consoleMessageCount("runner warning"), 1)
            clearConsoleMessages()
            compare(consoleMessages().length, 0)
        }

        function test_screenshot_is_the_item_as_drawn() {
            verify(screenshotDir.length > 0)
            var path = Screenshots.save(red, "runner-red")
            compare(path, screenshotDir + "/runner-red.png")
            written.source = "file://" + path
            tryCompare(written, "status", Image.Ready)
            compare(written.sourceSize.width, 40)
            compare(written.sourceSize.height, 30)
            ignoreWarning("Screenshots.save: \"../escape\" is not a plain file name")
            compare(Screenshots.save(red, "../escape"), "")
        }

        function test_program_types_and_context_names() {
            notice.fileName = ":/legal_notice.txt"
            verify(notice.fileContent.indexOf("fonts-dejavu-core") >= 0)
            verify(windowProperties !== undefined && windowProperties !== null)
            compare(propertyType(windowProperties, "focusWindow"), "QWindow*")
            compare(typeof windowProperties.modalDialogShown, "function")
            compare(typeof gCursorHelper.setApplicationCursor, "function")
            compare(gApplicationBuildId.length, 20)
        }

        function test_recording_view_manager_records_and_calls_through() {
            recordingManager.clearRecord()
            recordingManager.setCameraView(5, pictureA)
            recordingManager.setCameraView(5, pictureB)
            recordingManager.forceRefresh()
            compare(recordingManager.registeredSourceIds(), [5, 5])
            compare(recordingManager.registrationCount, 2)
            compare(recordingManager.refreshCount, 1)
            var calls = recordingManager.calls()
            compare(calls.length, 3)
            compare(calls[0].view, pictureA)
            compare(calls[1].view, pictureB)
            compare(calls[2].call, "forceRefresh")
            // The manager itself holds the last registration.
            compare(registeredCameraView(recordingManager, 5), pictureB)
            recordingManager.clearRecord()
            compare(recordingManager.calls().length, 0)
        }

        function test_override_cursor_shape_names_the_helpers_picture_data() {
            return [
                { tag: "move", shape: "MoveCursor", shown: "MoveCursor" },
                { tag: "pan", shape: "HandPan", shown: "HandPan" },
                { tag: "grab", shape: "HandGrab", shown: "HandGrab" },
                { tag: "unknown name", shape: "Busy", shown: "" },
                { tag: "empty name", shape: "", shown: "" },
            ]
        }

        function test_override_cursor_shape_names_the_helpers_picture(data) {
            gCursorHelper.setApplicationCursor("HandGrab")
            gCursorHelper.setApplicationCursor(data.shape)
            compare(overrideCursorShape(), data.shown)
            gCursorHelper.setApplicationCursor("")
            compare(overrideCursorShape(), "")
        }
    }
}
