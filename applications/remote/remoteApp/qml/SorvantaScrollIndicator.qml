import QtQuick 2.4

// A one-pixel mark of the scroll position along the right edge of a flickable, placed beside it:
// it fades in while the content moves and out 800 ms after the last movement, unless it is to stay
// visible. It is as much shorter than the flickable as the visible part is shorter than the
// content, but never shorter than minimumHeight, and it cannot be dragged.
Item {
    id: root

    property Flickable flickableParent: undefined
    property color color: "#ffffff"
    property bool alwaysVisible: false
    property int minimumHeight: 22

    width: 1
    opacity: 0.7
    visible: flickableParent.visible
    anchors.right: flickableParent.right
    anchors.top: flickableParent.top
    anchors.bottom: flickableParent.bottom

    Rectangle {
        id: scrollBar

        anchors.left: parent.left
        anchors.right: parent.right
        width: root.width
        height: Math.max(root.minimumHeight, flickableParent.visibleArea.heightRatio * flickableParent.height)
        visible: flickableParent.visibleArea.heightRatio < 1
        color: root.color
        // The first movement replaces this binding: from then on only the movements and the
        // timer set the opacity.
        opacity: root.alwaysVisible

        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        onYChanged: {
            if (root.alwaysVisible)
                return
            scrollBar.opacity = 1
            hideTimer.restart()
        }
    }

    // The top moves linearly from the flickable's top at the first content position to its
    // bottom less the mark at the last one; beyond them during an overshoot.
    Binding {
        target: scrollBar
        property: "y"
        value: isNaN(flickableParent.visibleArea.heightRatio)
               ? 0
               : flickableParent.contentY / (flickableParent.contentHeight - flickableParent.height)
                 * (flickableParent.height - scrollBar.height)
    }

    Timer {
        id: hideTimer
        interval: 800
        repeat: false
        running: false
        onTriggered: scrollBar.opacity = 0
    }
}
