import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// An editable time field: one large input restricted by its mask to a timecode of hours, minutes,
// seconds and frames or to a seven-digit frame number. It does not judge what is typed: its user
// reads inputText and reports the verdict through inputIsValid, which colours the underline shown
// on hover. Small labels name the timecode's groups while the pointer is over the field or while it
// is being edited; during editing the label of the group being edited gives way. Return, Enter and
// Escape end the editing; a right press asks for the context menu.
Item {
    id: rootItem

    property color textColor: Style.color.foregroundDarkT
    property color disabledColor: Style.color.foregroundDarkT
    property int fontSizeInPixels: 50
    property int fontSizeInPixelsLabels: 8
    property int fontWeight: Font.Light
    property alias inputText: textField.text
    property alias inputFocus: textField.focus
    property bool inputIsValid: true
    property bool framesMode: false
    property bool editable: true
    property bool showHoverLabels: true

    property color __textColor: textColor

    signal unselectInput
    signal openContextMenu

    height: textField.height
    // Five times the pixel size or, where the face draws wider, the widest text the mask lets in
    // and the cursor: no digit lies outside, and the labels stand over their groups.
    width: Math.max(fontSizeInPixels * 10 * 0.5, Math.ceil(widestInput.advanceWidth) + 1)

    Behavior on textColor {
        ColorAnimation {
            duration: 140
        }
    }
    Behavior on disabledColor {
        ColorAnimation {
            duration: 140
        }
    }

    state: enabled ? "" : "disabled"
    states: State {
        name: "disabled"
        when: !rootItem.enabled
        PropertyChanges {
            target: rootItem
            __textColor: rootItem.disabledColor
        }
    }
    transitions: Transition {
        to: "disabled"
        reversible: true
        ColorAnimation {
            target: rootItem
            duration: 140
        }
    }

    TextInput {
        id: textField

        anchors.centerIn: parent
        horizontalAlignment: TextInput.AlignHCenter
        color: rootItem.__textColor
        font.pixelSize: rootItem.fontSizeInPixels
        font.family: SorvantaFonts.regularText.name
        font.weight: rootItem.fontWeight
        selectByMouse: true
        selectionColor: "#40ffffff"
        readOnly: !rootItem.editable
        // The mask is the only restriction: digits in the digit places; ranges are the user's.
        inputMask: rootItem.framesMode ? "9999999" : "9:99:99:99"

        // The key goes on to the input after the editing has ended.
        Keys.onPressed: {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Escape) {
                textField.focus = false
                rootItem.unselectInput()
            }
        }

        MouseArea {
            id: textFieldHoverMouseArea
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            // A left press goes on to the input, for the cursor and the selection.
            onPressed: {
                if (mouse.button === Qt.RightButton)
                    rootItem.openContextMenu()
                else
                    mouse.accepted = false
            }
        }

        Rectangle {
            id: textFieldHoverItem
            width: textField.width + 8
            height: 1
            z: -2
            anchors.horizontalCenter: textField.horizontalCenter
            anchors.bottom: textField.bottom
            color: rootItem.inputIsValid ? Style.color.foregroundT : Style.color.attentionBright
            visible: textFieldHoverMouseArea.containsMouse && !textField.focus
        }
    }

    // Every place of the mask filled with a digit; the faces' digits share one width.
    TextMetrics {
        id: widestInput
        font: textField.font
        text: textField.inputMask.split(";")[0].replace(/9/g, "0")
    }

    Item {
        id: timecodeLabelsTimecode

        property var labels: ["HRS", "MINUTES", "SECONDS", "FRAMES"]
        property var xPos: [0.07, 0.3, 0.59, 0.87]

        // Whether the label of the timecode group index gives way: while the selection or the
        // cursor touches that group, the group's label is hidden.
        function isHidden(index) {
            var start = textField.selectionStart
            var end = textField.selectionEnd
            if (index === 0 && start < 1)
                return false
            if (index === 1 && start <= 4 && end >= 2)
                return false
            if (index === 2 && start <= 7 && end >= 5)
                return false
            if (index === 3 && end >= 8)
                return false
            return true
        }

        anchors.top: parent.top
        width: parent.width
        height: 10
        visible: rootItem.showHoverLabels && !rootItem.framesMode
                 && (textFieldHoverMouseArea.containsMouse || textField.focus)

        Repeater {
            model: timecodeLabelsTimecode.labels.length
            SorvantaText {
                text: timecodeLabelsTimecode.labels[index]
                font.pixelSize: rootItem.fontSizeInPixelsLabels
                x: timecodeLabelsTimecode.width * timecodeLabelsTimecode.xPos[index] - width / 2
                visible: !textField.focus || timecodeLabelsTimecode.isHidden(index)
            }
        }
    }

    Item {
        id: timecodeLabelsFrames

        anchors.top: parent.top
        width: parent.width
        height: 10
        visible: rootItem.showHoverLabels && rootItem.framesMode
                 && (textFieldHoverMouseArea.containsMouse || textField.focus)

        SorvantaText {
            text: "FRAMES"
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: rootItem.fontSizeInPixelsLabels
        }
    }
}
