import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// One notification card of the side panel: an upper-case header, an icon, a status line and any
// items a derived card adds below it. A closed card takes no room; opening grows it first and then
// fades its content in. The layout values (the spaces above and below, the open height, the
// animation durations) and `debug` come by name from the document that hosts the card, so that the
// cards of one stack share them.
Item {
    id: root

    property bool isOpen: false
    property bool isModal: false
    property bool autoHides: true
    property real timeOut: 5000
    property bool ellipsis: false
    property bool hasHoverButton: false
    property bool hoverEnabled: true
    // How long after a showing the hover button stays out of reach, so that a pointer resting on
    // the card does not offer "Cancel" before the message could be read.
    property int hoverButtonDelay: 2000
    property alias headertext: headerTextItem.text
    property alias statustext: statusTextItem.text
    property alias statusItem: statusTextItem
    property alias icon: iconItem.source
    property int mode: modeActive
    readonly property int modeActive: 0
    readonly property int modeAlert: 1
    readonly property int modeRemote: 2
    readonly property int modeAttempting: 3
    property alias autohide: autohide
    default property alias contentChildren: subItems.children

    signal closeClicked()
    signal hoverButtonClicked()

    function show(messageItem) {
        headertext = messageItem.title
        statustext = messageItem.subtitle
        timeOut = messageItem.timeOut
        icon = messageItem.icon
        mode = messageItem.mode
        ellipsis = messageItem.ellipsis
        hasHoverButton = messageItem.hasHoverButton
        isOpen = true
        state = "open"
        if (!isModal && autoHides) {
            if (debug)
                console.log("will hide automatically")
            autohide.restart()
        }
        mouseArea.enabled = false
        if (hasHoverButton)
            enableHoverTimer.restart()
    }

    function hide() {
        state = ""
        isOpen = false
        autohide.stop()
        enableHoverTimer.stop()
    }

    function changeHide() {
        state = "changing"
    }

    width: parent ? parent.width : 0
    height: 0

    Timer {
        id: autohide
        interval: root.timeOut
        onTriggered: root.hide()
    }

    Timer {
        id: enableHoverTimer
        interval: root.hoverButtonDelay
        onTriggered: {
            if (root.hasHoverButton)
                mouseArea.enabled = true
        }
    }

    Column {
        id: content
        objectName: "content"
        width: root.width
        opacity: 0

        Item {
            width: 1
            height: spaceInBeginningOfFirstItem
        }
        Text {
            id: headerTextItem
            anchors.horizontalCenter: parent.horizontalCenter
            color: root.mode === root.modeAlert ? Style.color.attentionBright : Style.color.foregroundBrightT
            opacity: 1 - 0.7 * hoverButtonItem.opacity
            font.family: SorvantaFonts.lightHeadline.name
            font.weight: Font.Light
            font.pixelSize: 18
            font.capitalization: Font.AllUppercase
        }
        Item {
            width: 1
            height: 10
        }
        Image {
            id: iconItem
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: 1 - hoverButtonItem.opacity
        }
        Item {
            width: 1
            height: 12
        }
        Text {
            id: statusTextItem
            anchors.horizontalCenter: parent.horizontalCenter
            color: Style.color.foregroundBrightT
            opacity: 1 - 0.7 * hoverButtonItem.opacity
            textFormat: Text.StyledText
            font.family: SorvantaFonts.lightText.name
            font.weight: Font.Light
            font.pixelSize: 12

            SorvantaAnimatedEllipsis {
                anchors.left: parent.right
                anchors.baseline: parent.baseline
                font: statusTextItem.font
                color: statusTextItem.color
                visible: root.ellipsis
            }
        }
        Column {
            id: subItems
            width: root.width
        }
        Item {
            width: 1
            height: spaceInEndOfLastItem
        }
    }

    // Only tracks whether the pointer rests on the card, for the hover button. It takes hover
    // events only while enabled: an area that the pointer entered while it was disabled would not
    // report the pointer until it left and came back.
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: false
        hoverEnabled: root.hoverEnabled && enabled
    }

    SorvantaCloseButton {
        id: closeButton
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.right: parent.right
        opacity: 0
        visible: root.isModal && root.isOpen
        onClicked: {
            root.hide()
            root.closeClicked()
        }
    }

    Item {
        id: hoverButtonItem
        objectName: "hoverButtonItem"
        anchors.fill: parent
        opacity: root.isOpen && mouseArea.enabled && mouseArea.containsMouse ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        SorvantaButton {
            id: hoverButton
            objectName: "hoverButton"
            anchors.centerIn: parent
            text: qsTr("Cancel")
            isOverlay: true
            onClicked: root.hoverButtonClicked()
        }
    }

    states: [
        State {
            name: "open"
            PropertyChanges {
                target: root
                height: notificationItemHeight + subItems.height - 30
            }
            PropertyChanges {
                target: content
                opacity: 1
            }
            PropertyChanges {
                target: closeButton
                opacity: 1
            }
        },
        State {
            name: "changing"
            PropertyChanges {
                target: root
                height: notificationItemHeight + subItems.height - 30
            }
            PropertyChanges {
                target: content
                opacity: 0
            }
            PropertyChanges {
                target: closeButton
                opacity: 0
            }
        }
    ]

    transitions: [
        // Closing plays this backwards: the content fades out before the card shrinks.
        Transition {
            from: ""
            to: "open"
            reversible: true
            SequentialAnimation {
                NumberAnimation {
                    target: root
                    property: "height"
                    duration: showAnimationDuration
                    easing.type: Easing.InOutQuad
                }
                ParallelAnimation {
                    NumberAnimation {
                        targets: [content, closeButton]
                        property: "opacity"
                        duration: showAnimationDuration
                    }
                }
            }
        },
        Transition {
            from: "open"
            to: "changing"
            NumberAnimation {
                target: content
                property: "opacity"
                duration: changingAnimationDuration
            }
        },
        Transition {
            from: "changing"
            to: "open"
            NumberAnimation {
                target: content
                property: "opacity"
                duration: showAnimationDuration
            }
        },
        Transition {
            from: "changing"
            to: ""
        }
    ]
}
