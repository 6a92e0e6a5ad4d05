import QtQuick 2.4

// Marks an area as excluded: the older kit's dimmed hatching, or on a timeline the hatch alone, in
// black. Takes no pointer input.
RyPattern1 {
    property bool timelineInstance: false
    property int patternHorizontalAlignment: Image.AlignHCenter
    property int patternVerticalAlignment: Image.AlignVCenter

    backdrop.opacity: timelineInstance ? 0 : 1
    hatching.source: timelineInstance ? "images/pattern-exclude-dark.png" : "images/pattern-exclude.png"
    hatching.horizontalAlignment: patternHorizontalAlignment
    hatching.verticalAlignment: patternVerticalAlignment
}
