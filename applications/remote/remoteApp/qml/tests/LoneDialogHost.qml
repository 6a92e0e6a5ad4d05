import QtQuick 2.5
import "qrc:/"

// A document without a main window, in which the program's windowProperties is missing too.
Item {
    id: loneHost
    // Shadows the context property of the same name for every window made in this document.
    property var windowProperties: undefined
    property alias dialog: dialog
    SorvantaApplicationWindow {
        id: dialog
        contentHeight: 100
    }
}
