import QtQuick 2.4

// The two dots under a gauge that tell which of its two displays is active: the left one for the
// initial mode, the right one for the other. A change of mode dims both dots, waits a moment and
// then lights the newly selected one, half a second in all.
Item {
    id: rootItem

    property bool initialMode: true
    property color selectedColor
    property color unselectedColor
    property color selectedIndex0Color: selectedColor
    property color selectedIndex1Color: unselectedColor

    width: 12
    height: 4

    Behavior on opacity {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    Rectangle {
        width: 4
        height: width
        radius: width / 2
        color: rootItem.selectedIndex0Color
    }

    Rectangle {
        anchors.right: parent.right
        width: 4
        height: width
        radius: width / 2
        color: rootItem.selectedIndex1Color
    }

    states: State {
        when: rootItem.initialMode == false
        PropertyChanges {
            target: rootItem
            selectedIndex0Color: unselectedColor
            selectedIndex1Color: selectedColor
        }
    }

    transitions: Transition {
        SequentialAnimation {
            ColorAnimation {
                properties: "selectedIndex0Color, selectedIndex1Color"
                to: rootItem.unselectedColor
                duration: 200
            }
            PauseAnimation {
                duration: 100
            }
            ColorAnimation {
                properties: "selectedIndex0Color, selectedIndex1Color"
                duration: 200
            }
        }
    }
}
