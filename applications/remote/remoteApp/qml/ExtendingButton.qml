import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The view-control bar's text button that opens a small panel: a click flips extended, and the
// host opens or closes its panel on the change. An arrow rises onto the label while the pointer is
// over the button or the panel is open, and points up only while both hold.
Item {
    id: itemRoot

    property alias text: buttonLabel.text
    property bool pressed: mousearea.pressed || externallyPressed
    property bool externallyPressed: false
    property bool extendingEnabled: true
    property bool extended: false

    signal clicked()
    signal entered()
    signal exited()

    implicitWidth: buttonLabel.paintedWidth
    implicitHeight: 34

    // The states' conditions in their order: the first that holds is the state.
    state: extendingEnabled && pressed ? "pressed" : !enabled || !extendingEnabled ? "disabled" : ""
    states: [
        State {
            name: "pressed"
            PropertyChanges { target: itemRoot; opacity: Style.color.pressed }
        },
        State {
            name: "disabled"
            PropertyChanges { target: itemRoot; opacity: Style.color.disabled }
        }
    ]
    transitions: Transition {
        from: ""
        to: "disabled"
        reversible: true
        NumberAnimation {
            property: "opacity"
            duration: Style.animations.disableAnimationDuration
            easing.type: Easing.InOutSine
        }
    }

    Text {
        id: buttonLabel
        color: Style.color.foregroundBrightT
        font.pixelSize: 14
        font.family: SorvantaFonts.regularText.name
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 1
    }

    Image {
        id: arrowIcon
        property real visibleState: itemRoot.extendingEnabled && (mousearea.containsMouse || itemRoot.extended) ? 1 : 0
        source: "../images/icon-dropdown-arrow.png"
        smooth: false
        opacity: visibleState
        rotation: itemRoot.extended && mousearea.containsMouse ? 0 : 180
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: buttonLabel.top
        anchors.bottomMargin: 4 * (visibleState - 1)

        Behavior on visibleState {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
        Behavior on rotation {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        hoverEnabled: itemRoot.extendingEnabled
        onClicked: {
            if (!itemRoot.extendingEnabled)
                return
            itemRoot.extended = !itemRoot.extended
            itemRoot.clicked()
        }
        // A press reports entering even without hover tracking; only a tracking button tells.
        onEntered: {
            if (itemRoot.extendingEnabled)
                itemRoot.entered()
        }
        onExited: {
            if (itemRoot.extendingEnabled)
                itemRoot.exited()
        }
    }
}
