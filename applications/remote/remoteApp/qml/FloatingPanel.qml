import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A panel that opens above the view-control bar: hidden until show is set, then faded in, on the
// dialogs' background. Presses on it end there instead of reaching the picture beneath.
FloatingItem {
    id: panel

    property bool show: false

    visible: false
    opacity: 0
    backgroundColor: Style.color.dialogView

    MouseArea {
        anchors.fill: parent
    }

    states: State {
        name: "show"
        when: panel.show
        PropertyChanges { target: panel; visible: true; opacity: 1 }
    }
    transitions: FloatingPanelFadeIn {}
}
