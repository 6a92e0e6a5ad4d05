import QtQuick 2.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// A modal panel drawn inside a window: it covers its parent with a darkened backdrop that takes
// the clicks aimed at what lies below, and shows a green panel with a title, a wrapped status
// text, further content and a close button in its centre. It fades in and out and says when the
// fade-out has ended.
Rectangle {
    id: root

    property int animationDurationIn: 200
    property int animationDurationOut: 200
    property alias dialog: visibleDialog
    property alias title: dialogTitle.text
    property alias status: dialogText.text
    property bool opened: false
    property bool showClose: true
    default property alias contentChildren: content.data

    signal closeClicked()
    signal closed()

    function open() {
        opened = true
    }

    function close() {
        opened = false
    }

    anchors.fill: parent
    visible: false
    color: "transparent"

    // No handlers: it only keeps the presses and clicks from the controls below.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        id: visibleDialog
        anchors.centerIn: parent
        width: 500
        height: childrenRect.height
        color: Style.color.activeMedium
        opacity: 0

        SorvantaCloseButton {
            anchors.top: parent.top
            anchors.right: parent.right
            visible: root.showClose
            onClicked: {
                root.opened = false
                root.closeClicked()
            }
        }

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 40
            anchors.rightMargin: 40

            Item {
                width: 1
                height: 46
            }
            Text {
                id: dialogTitle
                anchors.left: parent.left
                anchors.right: parent.right
                font.family: SorvantaFonts.lightHeadline.name
                font.pixelSize: 32
                color: Style.color.foregroundT
                lineHeightMode: Text.FixedHeight
                lineHeight: 46
            }
            Item {
                width: 1
                height: 10
            }
            Text {
                id: dialogText
                anchors.left: parent.left
                anchors.right: parent.right
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 14
                color: Style.color.foregroundT
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 17
            }
            Item {
                width: 1
                height: 10
            }
            Column {
                id: content
                width: parent.width
            }
            Item {
                width: 1
                height: 50
            }
        }
    }

    states: State {
        name: "opened"
        when: root.opened
        PropertyChanges {
            target: root
            visible: true
            color: Style.color.dialogView
        }
        PropertyChanges {
            target: visibleDialog
            opacity: 1
        }
    }

    transitions: [
        Transition {
            from: ""
            to: "opened"
            SequentialAnimation {
                PropertyAction {
                    target: root
                    property: "visible"
                }
                ParallelAnimation {
                    ColorAnimation {
                        target: root
                        property: "color"
                        from: "transparent"
                        to: Style.color.dialogView
                        duration: root.animationDurationIn
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: visibleDialog
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: root.animationDurationIn
                        easing.type: Easing.InOutSine
                    }
                }
            }
        },
        Transition {
            from: "opened"
            to: ""
            SequentialAnimation {
                ParallelAnimation {
                    ColorAnimation {
                        target: root
                        property: "color"
                        to: "transparent"
                        duration: root.animationDurationOut
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: visibleDialog
                        property: "opacity"
                        to: 0
                        duration: root.animationDurationOut
                        easing.type: Easing.InOutSine
                    }
                }
                PropertyAction {
                    target: root
                    property: "visible"
                }
                ScriptAction {
                    script: root.closed()
                }
            }
        }
    ]
}
