import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// One line of text that slides each new text in from above. Colour and font alone do not
// re-create the label; they are used from the next text on.
SorvantaLabelAnimator {
    id: root

    property string text: ""
    property color color
    property font font

    onTextChanged: root.showLabel(labelText, { color: root.color, font: root.font, text: root.text })

    Component {
        id: labelText
        Row {
            id: loadingLabelRoot
            property alias text: statusText.text
            property alias color: statusText.color
            property alias font: statusText.font

            SorvantaDialogText {
                id: statusText
            }
        }
    }
}
