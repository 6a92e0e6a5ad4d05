import QtQuick 2.4
import "qrc:/SorvantaStyles"

// Marks an area as excluded: a half-transparent black backdrop under a fine diagonal hatch, or on
// a timeline the hatch alone, in black. Takes no pointer input.
Item {
    id: itemRoot

    property bool timelineInstance: false
    property alias patternHorizontalAlignment: pattern.horizontalAlignment
    property alias patternVerticalAlignment: pattern.verticalAlignment

    implicitWidth: 100
    implicitHeight: 100

    Rectangle {
        id: overlay
        anchors.fill: parent
        color: Style.color.excludePatternBg
        opacity: itemRoot.timelineInstance ? 0 : 1
    }

    Image {
        id: pattern
        anchors.fill: parent
        source: itemRoot.timelineInstance ? "images/pattern-exclude-dark.png" : "images/pattern-exclude.png"
        fillMode: Image.Tile
        opacity: 0.3
    }
}
