import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The title bar above the preview: a dark bar whose thin line tells the mode, a title in the
// middle that slides in whenever it changes, and a fly-in message hanging below the bar. A mode
// change shrinks the line to its centre, changes its colour and grows it back.
Item {
    id: root

    property int animationTime: 300
    property int colorAnimationDuration: 300
    property int mode: modeNone
    readonly property int modeNone: 0
    readonly property int modeActive: 1
    readonly property int modeAttention: 2
    readonly property int modeRemote: 3
    property alias color: barLineItem.color
    property int lineWidth: parent.width - 20

    // icon left out: the title has no picture, and the properties hold only the two texts.
    function showLabel(text1, text2, icon) {
        var properties = icon === undefined ? { text1: text1, text2: text2 }
                                            : { icon: icon, text1: text1, text2: text2 }
        titlebarLabel.showLabel(defaultLabelComponent, properties)
    }

    function showLabelCustom(component, properties) {
        titlebarLabel.showLabel(component === undefined ? defaultLabelComponent : component, properties,
                                titlebarLabel.directions.down)
    }

    function showMessage(message, duration) {
        systemMessageItem.showMessage(message, duration)
    }

    width: parent.width
    height: 20

    Rectangle {
        id: barBackgroundItem
        anchors.fill: parent
        color: Style.color.immersive
    }

    Rectangle {
        id: barLineItem
        anchors.centerIn: parent
        width: root.lineWidth
        height: 2
        color: "transparent"

        states: [
            State {
                name: "modeActive"
                when: root.mode === root.modeActive
                PropertyChanges {
                    target: barLineItem
                    color: Style.color.activeMedium
                }
            },
            State {
                name: "modeAttention"
                when: root.mode === root.modeAttention
                PropertyChanges {
                    target: barLineItem
                    color: Style.color.attention
                }
            },
            State {
                name: "modeRemote"
                when: root.mode === root.modeRemote
                PropertyChanges {
                    target: barLineItem
                    color: Style.color.remote
                }
            }
        ]

        // Shrink in the old colour, switch, grow back in the new one.
        transitions: Transition {
            SequentialAnimation {
                NumberAnimation {
                    target: barLineItem
                    property: "width"
                    to: 0
                    duration: root.colorAnimationDuration
                    easing.type: Easing.InOutQuad
                }
                PropertyAction {
                    target: barLineItem
                    property: "color"
                }
                NumberAnimation {
                    target: barLineItem
                    property: "width"
                    to: root.lineWidth
                    duration: root.colorAnimationDuration
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Component {
        id: defaultLabelComponent

        Item {
            property alias text1: notificationText1.text
            property alias text2: notificationText2.text
            property alias icon: notificationImage.source

            // In the bar's colour: hides the mode line behind the title, 10 pixels either side.
            Rectangle {
                anchors.horizontalCenter: contentRow.horizontalCenter
                width: contentRow.width + 20
                height: parent.height
                color: Style.color.immersive
            }

            Row {
                id: contentRow
                anchors.horizontalCenter: parent.horizontalCenter
                height: parent.height
                spacing: 4

                Image {
                    id: notificationImage
                    anchors.verticalCenter: parent.verticalCenter
                }
                SorvantaText {
                    id: notificationText1
                    anchors.verticalCenter: parent.verticalCenter
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 11
                }
                SorvantaText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: " - "
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 11
                    visible: notificationText1.text.length > 0
                }
                SorvantaText {
                    id: notificationText2
                    anchors.verticalCenter: parent.verticalCenter
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }

    SorvantaLabelAnimator {
        id: titlebarLabel
        anchors.fill: parent
        labelAnimationDuration: root.animationTime
    }

    SorvantaFlyInNotification {
        id: systemMessageItem
        anchors.top: root.bottom
        anchors.horizontalCenter: root.horizontalCenter
    }
}
