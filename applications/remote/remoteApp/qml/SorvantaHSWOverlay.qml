import QtQuick 2.0
import SorvantaView 1.0
import "qrc:/SorvantaStyles"

// The headset's health-and-safety notice on black, offered to the 360-degree viewer as a layer
// texture and shown over the camera view while it is due. It only asks to go away (dismiss) after
// autoHideDelay, on a click or on any key; its owner decides whether it hides.
Rectangle {
    id: rootItem

    // Milliseconds the notice stays before it asks to go away by itself.
    property int autoHideDelay: 8000

    signal dismiss()

    width: 1024
    height: 1024
    color: "black"
    visible: false
    layer.enabled: true
    layer.smooth: true

    // Keys reach the notice only while it holds the focus.
    onVisibleChanged: {
        if (visible) {
            rootItem.focus = true
            autoHideTimer.start()
        }
    }

    Keys.onPressed: rootItem.dismiss()

    Timer {
        id: autoHideTimer
        interval: rootItem.autoHideDelay
        repeat: false
        onTriggered: rootItem.dismiss()
    }

    // The runtime's picture is 1024 x 512; it keeps that size down to an overlay 580 high.
    OculusHSWItem {
        width: 1024
        height: 512
        anchors.centerIn: parent
        scale: Math.min(1, rootItem.height / 580)
    }

    MouseArea {
        anchors.fill: parent
        onClicked: rootItem.dismiss()
    }
}
