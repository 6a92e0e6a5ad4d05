import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's caption strip: a column of two captions in a one-row frame. At rest the upper
// row waits above the frame and the lower one is the caption; a new text slides down into view in
// the upper row, and can then become the resting caption or slide back up again.
Item {
    id: rootItem

    property real moveOffset: -17
    property real permanentOffset: -2

    readonly property real _restPosition: moveOffset + permanentOffset

    // Slides label in and keeps it as the resting caption.
    function updateLabel(label) {
        if (content.y !== _restPosition)
            originalButtonLabel.text = qsTr("Stop")
        if (newButtonLabel.text !== label)
            newButtonLabel.text = label
        moveLabel.start()
    }

    // Slides label in and leaves it in view.
    function switchLabel(label) {
        if (newButtonLabel.text !== label)
            newButtonLabel.text = label
        swapLabel.start()
    }

    // Slides the resting row, now showing label, back into view.
    function revertLabel(label) {
        if (newButtonLabel.text === label)
            return
        originalButtonLabel.text = label
        revertAnimation.start()
    }

    width: parent ? parent.width : 0
    height: 17

    Item {
        id: textFrame
        width: rootItem.width
        height: 17
        clip: true

        Column {
            id: content
            width: textFrame.width
            y: rootItem._restPosition

            Text {
                id: newButtonLabel
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Old Label")
                color: Style.color.foregroundBrightT
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 14
                font.capitalization: Font.AllUppercase
            }
            Text {
                id: originalButtonLabel
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ""
                color: Style.color.foregroundBrightT
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 14
                font.capitalization: Font.AllUppercase
            }
        }
    }

    NumberAnimation {
        id: moveLabel
        target: content
        property: "y"
        from: rootItem._restPosition
        to: 0
        duration: 500
        easing.type: Easing.OutCubic
        onStopped: {
            originalButtonLabel.text = newButtonLabel.text
            content.y = rootItem._restPosition
        }
    }

    NumberAnimation {
        id: swapLabel
        target: content
        property: "y"
        from: rootItem._restPosition
        to: 0
        duration: 500
        easing.type: Easing.OutCubic
    }

    NumberAnimation {
        id: revertAnimation
        target: content
        property: "y"
        from: 0
        to: rootItem._restPosition
        duration: 500
        easing.type: Easing.OutCubic
    }
}
