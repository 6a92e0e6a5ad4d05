import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The spirit level as the camera view's orientation loader shows it: where the dot sits for a pitch,
// a roll and a mounting (held on the rim beyond 30 degrees), its colour on screen, the angle
// read-outs and the fly-in explanation on hovering, and the mounting hint.
Rectangle {
    id: top
    width: 420
    height: 260
    color: "#5a6a50"

    // What the indicator reads of the camera view.
    Item {
        id: cameraView
        property int cameraPitch: 1440
        property int cameraRoll: 0
    }

    SorvantaFlyInNotification {
        id: cameraAngleMessageItem
        x: 10
        y: 150
    }

    Loader {
        id: angleComponentLoader
        property int orientationType: -1
        property string cameraOrientationHint: ""
        property Item cameraAngleMessageItem: cameraAngleMessageItem
        x: 150
        y: 20
        width: 120
        height: 120
        sourceComponent: Component {
            CameraOrientationIndicator {
                cameraPitch: cameraView.cameraPitch
                cameraRoll: cameraView.cameraRoll
                orientationType: angleComponentLoader.orientationType
                orientationHint: angleComponentLoader.cameraOrientationHint
                cameraAngleMessageItem: angleComponentLoader.cameraAngleMessageItem
            }
        }
    }

    TestCase {
        name: "CameraOrientationIndicator"
        when: windowShown

        property var circle: angleComponentLoader.item

        function child(name) {
            var queue = [circle]
            while (queue.length) {
                var item = queue.shift()
                if (item.objectName === name)
                    return item
                for (var i = 0; i < item.children.length; ++i)
                    queue.push(item.children[i])
            }
            return null
        }

        function leave() {
            mouseMove(top, 2, top.height - 2)
            mouseMove(top, 1, top.height - 2)
        }

        function hover() {
            mouseMove(circle, 59, 60)
            mouseMove(circle, 60, 60)
        }

        function init() {
            leave()
            cameraView.cameraPitch = 1440
            cameraView.cameraRoll = 0
            angleComponentLoader.orientationType = -1
            angleComponentLoader.cameraOrientationHint = ""
            cameraAngleMessageItem.text = ""
        }

        function test_dot_position_data() {
            var rim = 54 / Math.SQRT2
            return [
                { tag: "level", pitch: 1440, roll: 0, orientation: -1, x: 54, y: 54, green: true },
                { tag: "rolled inside the ring", pitch: 1440, roll: 80, orientation: -1, x: 74, y: 54, green: true },
                { tag: "rolled out of the ring", pitch: 1440, roll: 120, orientation: -1, x: 84, y: 54, green: false },
                { tag: "pitched up", pitch: 1640, roll: 0, orientation: FrameSource.DEFAULT, x: 54, y: 4, green: false },
                { tag: "27 degrees shown as they are", pitch: 1208, roll: 0, orientation: -1, x: 54, y: 112, green: false },
                { tag: "pinned above", pitch: 1840, roll: 0, orientation: -1, x: 54, y: 0, green: false },
                { tag: "pinned on the diagonal", pitch: 1120, roll: -320, orientation: -1, x: 54 - rim, y: 54 + rim,
                    green: false },
                { tag: "facing down", pitch: 2700, roll: 0, orientation: FrameSource.FACE_DOWN, x: 54, y: 9, green: false },
                { tag: "facing down, level for the default", pitch: 1440, roll: 0, orientation: FrameSource.FACE_DOWN,
                    x: 54, y: 54, green: true },
                { tag: "facing down far from it", pitch: 1000, roll: 0, orientation: FrameSource.FACE_DOWN, x: 54,
                    y: 108, green: false },
                { tag: "upside down level", pitch: -1440, roll: 0, orientation: FrameSource.UPSIDE_DOWN, x: 54, y: 54,
                    green: true },
            ]
        }
        function test_dot_position(data) {
            angleComponentLoader.orientationType = data.orientation
            cameraView.cameraRoll = data.roll
            cameraView.cameraPitch = data.pitch
            var dot = child("currentPositionImage")
            fuzzyCompare(dot.x, data.x, 1e-6)
            fuzzyCompare(dot.y, data.y, 1e-6)
            compare(dot.isInside, data.green)
            // The colour on screen, at the dot's centre.
            // The whole window's picture, drawn for the grab: a grab of an item inside another takes
            // its place in the parent.
            var picture = grabImage(top)
            var at = dot.mapToItem(top, 6, 6)
            var px = Math.round(at.x), py = Math.round(at.y)
            var centre = [picture.red(px, py), picture.green(px, py), picture.blue(px, py)]
            var expected = data.green ? [0x94, 0xd8, 0x2a] : [0xa0, 0x3c, 0xd2]
            for (var i = 0; i < 3; ++i)
                verify(Math.abs(centre[i] - expected[i]) <= 6, centre + " against " + expected)
            if (data.tag === "level" || data.tag === "rolled out of the ring" || data.tag === "pinned on the diagonal")
                Screenshots.save(top, "spirit-level-" + data.tag.replace(/ /g, "-"))
        }

        function test_readouts_data() {
            return [
                { tag: "level", pitch: 1440, roll: 0, pitchText: "\u223C-180\u00B0 ", rollText: "\u223C0\u00B0 " },
                { tag: "one and a half", pitch: 12, roll: -16, pitchText: "\u223C-1.5\u00B0 ", rollText: "\u223C2\u00B0 " },
                { tag: "rounded to a tenth", pitch: 1441, roll: 3, pitchText: "\u223C-180.1\u00B0 ",
                    rollText: "\u223C-0.4\u00B0 " },
            ]
        }
        function test_readouts(data) {
            cameraView.cameraPitch = data.pitch
            cameraView.cameraRoll = data.roll
            hover()
            var pitch = child("pitchReadout")
            tryCompare(pitch, "visible", true, 5000)
            compare(pitch.text, data.pitchText)
            compare(child("rollReadout").text, data.rollText)
            verify(!child("currentPositionImage").visible)
            if (data.tag === "level")
                Screenshots.save(top, "spirit-level-hovered")
        }

        // The fly-in bubble animates every change of its text over 200 ms.
        function test_hover_explains_on_the_first_entry_and_on_clicks() {
            angleComponentLoader.active = false
            angleComponentLoader.active = true
            hover()
            tryCompare(cameraAngleMessageItem, "text",
                       "Your Ixa camera is horizontally and vertically aligned, as indicated by the \n"
                       + "green circle. Consider making adjustments should the circle turn purple.", 5000)
            leave()
            tryCompare(cameraAngleMessageItem, "text", "", 5000)
            cameraView.cameraRoll = 200
            hover()
            mouseClick(circle, 60, 60)
            tryCompare(cameraAngleMessageItem, "text",
                       "Please adjust the tilting of your Ixa camera to be horizontally and vertically\n"
                       + " aligned, as indicated by a centralised green circle.", 5000)
            leave()
            tryCompare(cameraAngleMessageItem, "text", "", 5000)
            // A reloaded level explains itself again on the first hover.
            angleComponentLoader.active = false
            angleComponentLoader.active = true
            hover()
            tryCompare(cameraAngleMessageItem, "text",
                       "Please adjust the tilting of your Ixa camera to be horizontally and vertically\n"
                       + " aligned, as indicated by a centralised green circle.", 5000)
        }

        function test_mounting_hint_shows_above_the_dot_unless_hovered() {
            var hint = child("cameraOrientationHint")
            verify(!hint.visible)
            angleComponentLoader.cameraOrientationHint = "Facing Down"
            verify(hint.visible)
            compare(String(hint.color), String(Style.color.active))
            compare(hint.y, 18)
            hover()
            verify(!hint.visible)
        }
    }
}
