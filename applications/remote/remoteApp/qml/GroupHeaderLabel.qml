import QtQuick 2.4
import "qrc:/SorvantaStyles"

// The group header's status word: a new status slides in from above, and the latest change that
// arrives during a slide waits for it to end. Invisible, it changes at once.
Item {
    id: itemRoot

    // The one change waiting for the running slide: its text and colour, and whether there is one
    // (an empty status can wait too).
    property string pendingStatusText: ""
    property color pendingStatusColor: "white"
    property bool __statusPending: false
    // A slide is due, running, or has a change waiting for its end.
    readonly property bool __sliding: _updateTimer.running || changeLabel.running || __statusPending
    property alias headerStatusObjectName: currentStatusLabel.objectName
    property Timer _updateTimer: Timer {
        interval: 1
        running: false
        repeat: false
        onTriggered: changeLabel.start()
    }

    function __isShown(color, status) {
        return currentStatusLabel.text === status && Qt.colorEqual(currentStatusLabel.color, color)
    }

    function setStatus(newColor, newStatus) {
        if (changeLabel.running || _updateTimer.running) {
            // The slide ends on its own status: that one needs nothing more, while any other, also
            // the one shown before the slide, waits for its end.
            if (newStatusLabel.text === newStatus && Qt.colorEqual(newStatusLabel.color, newColor)) {
                pendingStatusText = ""
                __statusPending = false
                return
            }
            pendingStatusText = newStatus
            pendingStatusColor = newColor
            __statusPending = true
            return
        }
        if (__isShown(newColor, newStatus))
            return
        if (itemRoot.visible) {
            newStatusLabel.text = newStatus
            newStatusLabel.color = newColor
            _updateTimer.restart()
        } else {
            currentStatusLabel.text = newStatus
            currentStatusLabel.color = newColor
        }
    }

    onVisibleChanged: {
        if (!visible && changeLabel.running)
            changeLabel.complete()
    }

    Item {
        id: textFrame
        width: parent.width
        height: 10
        clip: true

        Column {
            id: statusTexts
            y: -10
            width: parent.width
            anchors.right: parent.right

            Text {
                id: newStatusLabel
                objectName: currentStatusLabel.objectName
                width: parent.width
                height: 10
                text: ""
                color: Style.color.foreground
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 8
                font.family: SorvantaFonts.regularText.name
                font.capitalization: Font.AllUppercase
            }
            Text {
                id: currentStatusLabel
                width: parent.width
                height: 10
                text: ""
                color: Style.color.foreground
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 8
                font.family: SorvantaFonts.regularText.name
                font.capitalization: Font.AllUppercase
            }
        }
    }

    NumberAnimation {
        id: changeLabel
        target: statusTexts
        property: "y"
        from: -10
        to: 0
        duration: 300
        easing.type: Easing.InOutQuad

        onRunningChanged: {
            if (running)
                return
            // Back to rest with the new text in the shown line, so the picture does not jump.
            statusTexts.y = -10
            currentStatusLabel.text = newStatusLabel.text
            currentStatusLabel.color = newStatusLabel.color
            if (!itemRoot.__statusPending)
                return
            var colour = itemRoot.pendingStatusColor
            var text = itemRoot.pendingStatusText
            itemRoot.pendingStatusText = ""
            itemRoot.__statusPending = false
            if (!itemRoot.__isShown(colour, text))
                itemRoot.setStatus(colour, text)
        }
    }
}
