import QtQuick 2.4
import "qrc:/SorvantaStyles"

// Marks an excluded area: a dimming fill under a faint diagonal hatching. The hatching is tiled at
// its own size, never scaled, whatever the area's size.
Item {
    id: itemRoot

    // For looks built on this one.
    property alias backdrop: overlay
    property alias hatching: pattern

    implicitWidth: 100
    implicitHeight: 100

    Rectangle {
        id: overlay
        anchors.fill: parent
        color: Style.color.excludePatternBg
    }

    Image {
        id: pattern
        anchors.fill: parent
        opacity: 0.3
        source: "images/pattern-exclude.png"
        fillMode: Image.Tile
    }
}
