import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// An on/off switch with a caption: a bold label and, right of it, a rounded track whose knob sits
// at the left when off and at the right, in the active colour, when on. A click flips it; a drag
// decides by where the knob is let go.
Item {
    id: root

    property alias text: textItem.text
    property alias textItem: textItem
    property bool toggled: false
    property int _toggleThreshold: 5

    implicitHeight: 24
    implicitWidth: childrenRect.width

    SorvantaText {
        id: textItem
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        font.family: SorvantaFonts.boldText.name
        font.weight: Font.Bold
    }

    Rectangle {
        id: toggleSwitch
        anchors.left: textItem.right
        anchors.leftMargin: 10
        width: 48
        height: root.height
        radius: height / 2
        color: Style.color.foregroundBrightT
        border.width: 1
        border.color: Style.color.foregroundDarkT
        smooth: true

        Item {
            id: toggleCircleContainer
            anchors.fill: parent
            anchors.margins: 2

            Rectangle {
                id: toggleCircle
                height: parent.height
                width: height
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: Style.color.background
                border.width: 3
                border.color: Style.color.foregroundDark
            }
        }

        MouseArea {
            id: mousearea
            property real startX: 0
            property real pressedX: 0
            property real maxX: toggleCircleContainer.width - toggleCircle.width
            property real targetX: 0
            property bool moved: false

            anchors.fill: parent
            onPressed: {
                startX = toggleCircle.x
                targetX = startX
                pressedX = mouse.x
                moved = false
            }
            onMouseXChanged: {
                if (!pressed)
                    return
                if (!moved && Math.abs(mouse.x - pressedX) >= root._toggleThreshold)
                    moved = true
                // The knob follows from the first pixel, within the track.
                targetX = Math.max(0, Math.min(maxX, startX + (mouse.x - pressedX)))
            }
            onReleased: {
                if (moved)
                    root.toggled = targetX > maxX / 2
                else
                    root.toggled = !root.toggled
            }
        }

        // Neither pressed nor on is the base state: the knob at the left in the background colour.
        states: [
            State {
                name: "toggled"
                when: !mousearea.pressed && root.toggled
                PropertyChanges {
                    target: toggleCircle
                    x: toggleCircleContainer.width - toggleCircle.width
                    color: Style.color.active
                }
            },
            State {
                name: "pressed"
                when: mousearea.pressed
                PropertyChanges {
                    target: toggleCircle
                    x: mousearea.targetX
                }
            }
        ]

        // Into and out of "toggled" the knob glides and takes or gives up the active colour; into
        // and out of "pressed" it glides. Written out both ways rather than as reversible
        // transitions: a reversed transition that is interrupted (a press during the glide) left
        // the knob at its old place and colour.
        transitions: [
            Transition {
                to: "toggled"
                ParallelAnimation {
                    NumberAnimation {
                        property: "x"
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                    ColorAnimation {
                        property: "color"
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                }
            },
            Transition {
                from: "toggled"
                ParallelAnimation {
                    NumberAnimation {
                        property: "x"
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                    ColorAnimation {
                        property: "color"
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                }
            },
            Transition {
                to: "pressed"
                NumberAnimation {
                    property: "x"
                    duration: 200
                    easing.type: Easing.InOutSine
                }
            },
            Transition {
                from: "pressed"
                NumberAnimation {
                    property: "x"
                    duration: 200
                    easing.type: Easing.InOutSine
                }
            }
        ]
    }
}
