import QtQuick 2.4
import "qrc:/SorvantaStyles"

// The line between two items of a list in the older kit.
Rectangle {
    id: listItemDivider

    width: parent ? parent.width : 0
    height: 1
    color: Style.color.listItemDivider
}
