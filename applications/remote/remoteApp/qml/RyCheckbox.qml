import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's check box: a 20-pixel box, ticked while the owner holds toggled, with a caption
// to its right that overhangs the component and takes no pointer. A press dims the box alone; its
// release clicks, wherever the pointer has gone by then. buttonOpacity fades the box only, so a
// box faded out still takes presses.
Item {
    id: itemRoot

    property string text: ""
    property var source: "images/checkbox.png"
    property var sourceSelected: "images/checkbox-selected.png"
    property bool toggled: false
    property real buttonOpacity: 1.0

    // Held from press to release, so that the opacity is back before clicked() goes out.
    property bool _down: false

    signal clicked()

    width: 20
    height: 20

    Row {
        width: itemRoot.width
        spacing: Style.margin.buttonHorizontalSpacing

        Image {
            id: icon
            source: itemRoot.source
            opacity: itemRoot._down ? Style.color.pressed : itemRoot.buttonOpacity

            MouseArea {
                id: mousearea
                anchors.fill: parent
                enabled: itemRoot.opacity !== 0
                onPressed: itemRoot._down = true
                onReleased: {
                    itemRoot._down = false
                    itemRoot.clicked()
                }
                onCanceled: itemRoot._down = false
            }
        }

        Item {
            id: checkboxLabel
            y: 2
            width: labelText.width
            height: icon.height

            Text {
                id: labelText
                text: itemRoot.text
                color: Style.color.foregroundT
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 12
            }
        }
    }

    states: State {
        name: "toggled"
        when: itemRoot.toggled
        PropertyChanges {
            target: icon
            source: itemRoot.sourceSelected
        }
    }
}
