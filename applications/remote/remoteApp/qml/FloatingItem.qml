import QtQuick 2.4
import "qrc:/"

// The base of the view-control bar and of the panels that open above it: one background whose
// colour and corner radius the user sets, under every child the user adds.
Item {
    id: itemRoot

    property alias backgroundRadius: background.radius
    property alias backgroundColor: background.color

    Rectangle {
        id: background
        anchors.fill: parent
        color: "transparent"
    }
}
