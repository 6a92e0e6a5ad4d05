import QtQuick 2.5
import "qrc:/SorvantaStyles"

// A thin rule across a dialog: placed in content that lies inside the dialog's side margins, it
// reaches out by those margins on both sides, so it runs from edge to edge.
Rectangle {
    property int sideMargins: Style.margin.dialogMarginLeft

    x: -sideMargins
    implicitWidth: (parent ? parent.width : 0) + 2 * sideMargins
    implicitHeight: 1
    color: Style.color.dialogForegroundDark
    opacity: 0.3
}
