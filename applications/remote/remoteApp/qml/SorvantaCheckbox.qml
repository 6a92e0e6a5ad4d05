import QtQuick 2.4
import "qrc:/SorvantaStyles"

// A check box for the dark panels: the box and, right of it, a label that wraps within the width
// the check box is given. A click on either flips the tick, unless the user keeps that to itself.
Item {
    id: root

    property string textColor: ""
    property string text: ""
    property string source: "images/checkbox.png"
    property string sourceSelected: "images/checkbox-selected.png"
    property bool toggled: false
    property bool manualToggle: false

    signal clicked()

    width: parent ? parent.width : 0
    height: Math.max(icon.height, checkboxLabel.paintedHeight)
    opacity: 1.0

    // The conditions of the states below in their order: the first that holds is the state.
    state: mousearea.pressed ? "pressed" : !enabled ? "disabled" : ""
    states: [
        State {
            name: "pressed"
            when: mousearea.pressed
            PropertyChanges {
                target: icon
                opacity: Style.color.pressed
            }
        },
        State {
            name: "disabled"
            when: !root.enabled
            PropertyChanges {
                target: root
                opacity: Style.color.disabled
            }
        }
    ]
    transitions: Transition {
        from: ""
        to: "disabled"
        reversible: true
        NumberAnimation {
            target: root
            property: "opacity"
            duration: Style.animations.disableAnimationDuration
            easing.type: Easing.InOutSine
        }
    }

    Row {
        id: contents
        spacing: Style.margin.buttonHorizontalSpacing

        Image {
            id: icon
            source: root.source
            opacity: 1.0
            states: State {
                name: "toggled"
                when: root.toggled
                PropertyChanges {
                    target: icon
                    source: root.sourceSelected
                }
            }
        }

        Text {
            id: checkboxLabel
            readonly property int __maxLineWidth: root.width - icon.width - 20
            anchors.top: icon.top
            anchors.topMargin: 2
            text: root.text
            color: root.textColor !== "" ? root.textColor : Style.color.foregroundT
            font.family: SorvantaFonts.regularText.name
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            width: Math.min(implicitWidth, __maxLineWidth)
        }
    }

    MouseArea {
        id: mousearea
        anchors.fill: contents
        enabled: root.opacity
        onClicked: {
            if (!root.manualToggle)
                root.toggled = !root.toggled
            root.clicked()
        }
    }
}
