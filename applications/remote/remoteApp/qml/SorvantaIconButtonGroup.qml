import QtQuick 2.0
import "SorvantaStyles"

// A small centred caption above a centred row of icon buttons. Disabling the group disables its
// buttons, which show their own disabled look, and dims the caption; enableContent alone leaves
// the caption bright.
Column {
    id: itemRoot

    property alias text: header.text
    property alias enableContent: contentArea.enabled
    default property alias contents: contentArea.children
    property real contentSpacing: 6

    spacing: 6

    state: "disabled"
    states: State {
        name: "disabled"
        when: !itemRoot.enabled
        PropertyChanges {
            target: header
            opacity: Style.color.disabled
        }
    }
    transitions: Transition {
        NumberAnimation {
            target: header
            property: "opacity"
            duration: Style.animations.disableAnimationDuration
            easing.type: Easing.InOutSine
        }
    }

    SorvantaText {
        id: header
        anchors.horizontalCenter: parent.horizontalCenter
        color: Style.color.foregroundBrightT
        font.pixelSize: 10
    }

    Row {
        id: contentArea
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: itemRoot.contentSpacing
    }
}
