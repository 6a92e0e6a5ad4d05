import QtQuick 2.5
import "qrc:/"

// A document whose root is named mainWindow, as the program's main window is.
Item {
    id: mainWindow
    property alias dialog: dialog
    SorvantaFileDialog {
        id: dialog
        title: "Choose a clip"
    }
}
