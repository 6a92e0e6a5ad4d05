import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's push button: a stretching pill with an upper-case caption and, in toggle mode, a
// status LED that its owner lights or that blinks in one of RyAnimationStyle's patterns. A press
// dims the whole button; its release clicks, wherever the pointer has gone by then.
Item {
    id: itemRoot

    property string text: qsTr("Label")
    property string background: "images/button.png"
    property string backgroundOverlay: "images/button-overlay.png"
    property string led: "images/button-dot-off.png"
    property string ledOn: "images/button-dot-active.png"
    property bool isOverlay: false
    property bool isToggle: false
    property bool toggled: false
    property real buttonOpacity: 1.0
    property real durationOn: ledBehaviour.durationOn
    property real durationOff: ledBehaviour.durationOff
    property real loops: ledBehaviour.loops

    // Held from press to release, so that the opacity is back before clicked() goes out.
    property bool _down: false

    signal clicked()
    signal hovered()
    signal exited()

    function blink(mode, loops) {
        ledBehaviour.blink(mode, loops)
    }

    function stopBlinking() {
        ledBehaviour.stopBlinking()
    }

    implicitWidth: 200
    implicitHeight: 34
    opacity: _down ? Style.color.pressed : buttonOpacity

    RyAnimationStyle {
        id: ledBehaviour
        animation: blinking
        host: itemRoot
    }

    BorderImage {
        id: buttonBackground
        anchors.fill: parent
        source: itemRoot.isOverlay ? itemRoot.backgroundOverlay : itemRoot.background
        border.left: 16
        border.right: 16
        border.top: 0
        border.bottom: 0
    }

    Text {
        id: buttonLabel
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 1
        text: itemRoot.text
        color: Style.color.foregroundBrightT
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 14
        font.capitalization: Font.AllUppercase
    }

    Image {
        id: ledImage
        width: 6
        height: 6
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        source: itemRoot.led
        visible: itemRoot.isToggle
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        hoverEnabled: true
        enabled: itemRoot.opacity !== 0
        onEntered: itemRoot.hovered()
        onExited: itemRoot.exited()
        onPressed: itemRoot._down = true
        onReleased: {
            itemRoot._down = false
            itemRoot.clicked()
        }
        onCanceled: itemRoot._down = false
    }

    SequentialAnimation {
        id: blinking
        loops: itemRoot.loops > 0 ? itemRoot.loops : Animation.Infinite

        PropertyAction {
            target: itemRoot
            property: "toggled"
            value: true
        }
        PauseAnimation {
            duration: itemRoot.durationOn
        }
        PropertyAction {
            target: itemRoot
            property: "toggled"
            value: false
        }
        PauseAnimation {
            duration: itemRoot.durationOff
        }
    }

    states: State {
        name: "toggled"
        when: itemRoot.toggled
        PropertyChanges {
            target: ledImage
            source: itemRoot.isOverlay ? "images/button-overlay-dot.png" : itemRoot.ledOn
        }
    }
}
