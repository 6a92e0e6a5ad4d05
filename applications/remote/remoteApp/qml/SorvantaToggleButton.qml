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
                // At the left when off, at the right when on, under the pointer while pressed.
                x: mousearea.pressed ? mousearea.targetX : root.toggled ? mousearea.maxX : 0
                anchors.verticalCenter: parent.verticalCenter
                color: Style.color.background
                border.width: 3
                border.color: Style.color.foregroundDark

                // Glides between its places; a drag moves it directly.
                Behavior on x {
                    enabled: !mousearea.moved
                    NumberAnimation {
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                }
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
            // Runs before pressed turns false, so the knob glides from where it was let go.
            onReleased: {
                if (moved)
                    root.toggled = targetX > maxX / 2
                else
                    root.toggled = !root.toggled
                moved = false
            }
        }

        // The knob's colour: the active colour while on and not pressed, else the background.
        // Its place is its own binding above rather than part of these states: a state's binding
        // restored at the end of an interrupted transition could leave the knob behind the drag.
        states: [
            State {
                name: "toggled"
                when: !mousearea.pressed && root.toggled
                PropertyChanges {
                    target: toggleCircle
                    color: Style.color.active
                }
            },
            State {
                name: "pressed"
                when: mousearea.pressed
            }
        ]

        transitions: Transition {
            ColorAnimation {
                property: "color"
                duration: 200
                easing.type: Easing.InOutSine
            }
        }
    }
}
