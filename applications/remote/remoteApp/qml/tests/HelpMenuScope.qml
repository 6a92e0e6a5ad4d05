import QtQuick 2.5
import QtQuick.Controls 1.4
import "qrc:/"

// A document whose gGuideHelper the Help menu made in it reads (undefined: none published), with
// an item appended by the caller as the menu bar appends one.
Item {
    property var gGuideHelper
    property alias menu: menu

    SorvantaHelpMenu {
        id: menu
        MenuItem {
            objectName: "appendedMenuItem"
            text: "Report a problem with device"
        }
    }
}
