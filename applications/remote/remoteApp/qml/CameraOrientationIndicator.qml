import QtQuick 2.4
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The spirit level that the camera view's orientation loader shows over the picture: a dot that
// moves 2 pixels per degree of tilt from the camera's pitch and roll, green inside the grey ring at
// the centre and purple outside, held on the rim beyond 30 degrees. A hint above it names an unusual
// mounting; hovering shows the two angles instead and explains the level in the fly-in message.
Rectangle {
    id: largeCircle

    // The camera's pitch and roll, in eighths of a degree.
    property int cameraPitch: 0
    property int cameraRoll: 0
    // The last mounting the live source reported (a FrameSource orientation, -1 before any) and
    // the hint that names it.
    property int orientationType: -1
    property string orientationHint: ""
    // Where the explanation flies in.
    required property Item cameraAngleMessageItem

    color: Style.color.rgba(0, 0, 0, 0.7)
    radius: width * 0.5

    // The translatable read-out of an angle in eighths of a degree: the tilt away from it, in degrees
    // to one decimal, without trailing zeros.
    function angleText(eighths) {
        return qsTr("\u223C%1\u00B0 ").arg(-Number((eighths / 8).toFixed(1)))
    }

    SorvantaDialogText {
        id: cameraOrientationHint
        objectName: "cameraOrientationHint"
        anchors.top: parent.top
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        type: bt2
        color: Style.color.active
        text: largeCircle.orientationHint
        visible: !mousearea.containsMouse && text !== ""
    }

    MouseArea {
        id: mousearea
        objectName: "orientationMouseArea"
        property bool textHasBeenVisible: false

        function showMessage() {
            var message = currentPositionImage.isInside
                    ? "Your Ixa camera is horizontally and vertically aligned, as indicated by the \n"
                      + "green circle. Consider making adjustments should the circle turn purple."
                    : "Please adjust the tilting of your Ixa camera to be horizontally and vertically\n"
                      + " aligned, as indicated by a centralised green circle."
            largeCircle.cameraAngleMessageItem.showMessage(message, 6000)
            textHasBeenVisible = true
        }

        anchors.fill: parent
        hoverEnabled: true
        onEntered: {
            if (!textHasBeenVisible)
                showMessage()
        }
        onClicked: showMessage()
        onExited: largeCircle.cameraAngleMessageItem.text = ""
    }

    Column {
        anchors.left: parent.left
        anchors.leftMargin: 27
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 50
        spacing: 12
        visible: mousearea.containsMouse

        Item {
            id: uppertext
            width: parent.width
            height: childrenRect.height
            SorvantaDialogText {
                objectName: "pitchReadout"
                type: t1
                horizontalAlignment: Text.AlignRight
                anchors.top: parent.top
                anchors.right: degreepitch.left
                text: largeCircle.angleText(largeCircle.cameraPitch)
            }
            SorvantaDialogText {
                id: degreepitch
                type: t1
                text: "\u2191"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.rightMargin: 50
            }
        }
        Item {
            width: parent.width
            height: childrenRect.height
            SorvantaDialogText {
                objectName: "rollReadout"
                type: t1
                horizontalAlignment: Text.AlignRight
                anchors.top: parent.top
                anchors.right: degreeroll.left
                text: largeCircle.angleText(largeCircle.cameraRoll)
            }
            SorvantaDialogText {
                id: degreeroll
                type: t1
                text: "\u2190"
                color: Style.color.foregroundBrightT
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.rightMargin: 50
            }
        }
    }

    Image {
        id: currentPositionImage
        objectName: "currentPositionImage"

        property bool isInside: false
        // A level camera in its default mounting reads 180 degrees of pitch.
        property int pitchOrientation: 1440

        // The dot's offsets from the centre before pinning: right for roll, up for pitch away from
        // the mounting's level.
        function terms() {
            var pitch = largeCircle.cameraPitch
            var x = -largeCircle.cameraRoll / 4
            var y = -(pitch - pitchOrientation) / 4
            var orientation = largeCircle.orientationType
            if (orientation === FrameSource.FACE_DOWN) {
                if (pitch > 2680)
                    y = (pitch - 2880) / 4
                else if (pitch < -2680)
                    y = (pitch + 2880) / 4
            } else if (orientation === FrameSource.UPSIDE_DOWN) {
                y = (pitch + pitchOrientation) / 4
            }
            return { "x": x, "y": y }
        }

        // Beyond the circle the dot is held on its rim, in the direction of the tilt.
        function pinned(x, y, cosine) {
            var half = largeCircle.width / 2
            if (y * y + x * x <= half * half)
                return cosine ? x : y
            var a = Math.atan(y / x)
            if (x < 0)
                a = Math.PI + a
            else if (x > 0 && y < 0)
                a = 2 * Math.PI + a
            var rim = half - width / 2
            return cosine ? Math.cos(a) * rim : Math.sin(a) * rim
        }

        function valueInXRange() {
            if (largeCircle.cameraRoll == 0)
                return 0
            var t = terms()
            return pinned(t.x, t.y, true)
        }

        function valueInYRange() {
            var t = terms()
            return pinned(t.x === 0 ? 0.00000000001 : t.x, t.y, false)
        }

        function isIn(circle) {
            var dx = x - (circle.x + circle.width / 2)
            var dy = y - (circle.y + circle.height / 2)
            return dx * dx + dy * dy < (circle.width / 2) * (circle.width / 2)
        }

        width: 12
        height: 12
        x: largeCircle.width / 2 - width / 2 - valueInXRange()
        y: largeCircle.height / 2 - height / 2 + valueInYRange()
        source: isInside ? "images/circle-spirit-level-green-34.png" : "images/circle-spirit-level-purple-34.png"
        visible: !mousearea.containsMouse
        onXChanged: isInside = isIn(centerCircle)
        onYChanged: isInside = isIn(centerCircle)
    }

    Image {
        id: centerCircle
        width: 34
        height: 34
        x: (largeCircle.width - 34) / 2
        y: (largeCircle.height - 34) / 2
        source: "images/circle-spirit-level-grey-34.png"
        visible: !mousearea.containsMouse
    }
}
