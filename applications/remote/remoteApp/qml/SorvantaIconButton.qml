import QtQuick 2.4
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/SorvantaStyles"

// A button that is only a picture: it clicks, can hold an on/off state, can join an exclusive
// group, can report the pointer entering and leaving, and dims while pressed or disabled. Users bind
// source to toggled to show on and off artwork.
Item {
    id: itemRoot

    property alias source: icon.source
    readonly property bool pressed: mousearea.pressed || externallyPressed
    property bool externallyPressed: false
    property bool togglable: false
    property bool toggled: false
    property bool hoverEnabled: false
    property bool isHovered: hoverEnabled && mousearea.containsMouse
    property ExclusiveGroup exclusiveGroup: null
    // The name under which an exclusive group reads and writes the on/off state.
    property alias checked: itemRoot.toggled

    // The group this button is bound to, so that it can leave it again.
    property ExclusiveGroup __boundGroup: null

    signal clicked()
    signal entered()
    signal exited()

    implicitWidth: icon.width
    implicitHeight: icon.height

    onTogglableChanged: {
        if (!togglable)
            toggled = false
    }

    onExclusiveGroupChanged: {
        if (__boundGroup && __boundGroup !== exclusiveGroup)
            __boundGroup.unbindCheckable(itemRoot)
        __boundGroup = exclusiveGroup
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(itemRoot)
    }

    // The conditions of the states below in their order: the first that holds is the state, so
    // that the state never depends on which of the two changed last.
    state: pressed ? "pressed" : !enabled ? "disabled" : ""
    states: [
        State {
            name: "pressed"
            when: itemRoot.pressed
            PropertyChanges {
                target: itemRoot
                opacity: Style.color.pressed
            }
        },
        State {
            name: "disabled"
            when: !itemRoot.enabled
            PropertyChanges {
                target: itemRoot
                opacity: Style.color.disabled
            }
        }
    ]
    transitions: Transition {
        from: ""
        to: "disabled"
        reversible: true
        NumberAnimation {
            target: itemRoot
            property: "opacity"
            duration: Style.animations.disableAnimationDuration
            easing.type: Easing.InOutSine
        }
    }

    Image {
        id: icon
        anchors.centerIn: parent
        smooth: false
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        enabled: itemRoot.enabled && itemRoot.opacity > 0
        hoverEnabled: itemRoot.hoverEnabled
        onClicked: {
            if (itemRoot.togglable)
                itemRoot.toggled = !itemRoot.toggled
            itemRoot.clicked()
        }
        onEntered: itemRoot.entered()
        onExited: itemRoot.exited()
    }
}
