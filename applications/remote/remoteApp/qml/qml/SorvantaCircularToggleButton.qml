import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A round button with a short text that flips toggled on every release, also one outside the
// circle, and reports a full click after the flip, so that clicked sees the new value.
Rectangle {
    id: root

    property bool toggled: false
    property alias text: textItem.text

    signal clicked()

    width: 32
    height: 32
    radius: height / 2
    smooth: true
    color: toggled ? Style.color.activeMedium : Style.color.backgroundBrightT

    Component.onCompleted: mousearea.clicked.connect(root.clicked)

    SorvantaText {
        id: textItem
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        color: Style.color.foregroundBrightT
        text: ""
    }

    MouseArea {
        id: mousearea
        anchors.fill: parent
        onReleased: root.toggled = !root.toggled
    }
}
