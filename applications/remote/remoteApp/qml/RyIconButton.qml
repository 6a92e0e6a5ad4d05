import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's picture button: as large as its icon, which shows the selected picture while the
// owner holds toggled. A press dims the whole button; its release clicks, wherever the pointer has
// gone by then. At a buttonOpacity of 0 it is hidden and ignores the pointer.
Item {
    id: itemRoot

    property var source: "images/icon-placeholder-34.png"
    property var sourceSelected: "images/icon-placeholder-34-selected.png"
    property bool toggled: false
    property real buttonOpacity: 1.0

    // Held from press to release, so that the opacity is back before clicked() goes out.
    property bool _down: false

    signal clicked()

    width: icon.width
    height: icon.height
    opacity: _down ? Style.color.pressed : buttonOpacity

    Image {
        id: icon
        source: itemRoot.source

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

    states: State {
        name: "toggled"
        when: itemRoot.toggled
        PropertyChanges {
            target: icon
            source: itemRoot.sourceSelected
        }
    }
}
