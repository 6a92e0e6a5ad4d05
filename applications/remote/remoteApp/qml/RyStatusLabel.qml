import QtQuick 2.4
import "qrc:/SorvantaStyles"

// A one-line status of the older kit: a new status slides in from above into a 10-pixel band while
// the one at rest slides out below. A status given during a slide replaces the incoming text at
// once and rides the slide that is running.
Item {
    id: rootItem

    // Text colours of the status modes normal, active, attention and remote.
    function modeColour(mode) {
        var colours = [Style.color.foregroundMedium, Style.color.activeBright, Style.color.attentionBright,
                       Style.color.remoteBright]
        // Modes outside the table show in the label's resting colour.
        return colours[mode] !== undefined ? colours[mode] : Style.color.foreground
    }

    function setStatus(mode, status) {
        newStatusLabel.text = status
        newStatusLabel.color = modeColour(mode)
        // Starting a running slide does nothing: it is not restarted.
        moveLabel.start()
    }

    width: parent ? parent.width : 0
    height: 20

    Item {
        id: textFrame
        width: parent.width
        height: 10
        clip: true

        Column {
            id: content
            anchors.right: parent.right
            y: -16

            Text {
                id: newStatusLabel
                // As wide as the band: the column lays out no empty (zero-width) line, which would
                // move the other line into its place.
                width: textFrame.width
                height: 10
                text: ""
                color: Style.color.foreground
                horizontalAlignment: Text.AlignRight
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 8
                font.capitalization: Font.AllUppercase
            }
            Text {
                id: originalStatusLabel
                width: textFrame.width
                height: 10
                text: ""
                color: Style.color.foreground
                horizontalAlignment: Text.AlignRight
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 8
                font.capitalization: Font.AllUppercase
            }
        }
    }

    NumberAnimation {
        id: moveLabel
        target: content
        property: "y"
        from: -10
        to: 0
        duration: 300
        easing.type: Easing.InOutQuad
        // The new status moves to the lower line and the column goes back, so the picture stays.
        onStopped: {
            originalStatusLabel.text = newStatusLabel.text
            originalStatusLabel.color = newStatusLabel.color
            content.y = -10
        }
    }
}
