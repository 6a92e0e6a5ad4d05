import QtQuick 2.5
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/SorvantaStyles"
import QtQml 2.15

// The dialogs' vertical scrollbar: a thin handle in a 12-pixel strip beside a Flickable. It shows
// while the content is taller than the view and whenever the content moves, fades two seconds
// after the last movement, widens under a resting pointer, and its handle can be dragged.
Item {
    id: rootItem

    property Flickable flickable
    readonly property int minimumScrollbarHeight: 30
    property bool countScrollbarToHeight: true
    property bool scrollbarNeeded: flickable ? flickable.contentHeight > flickable.height : false
    property alias scrollbarColor: scrollbar.color
    property int scrollbarRightMargin: -33

    function showScrollbar() {
        rootItem.state = "show"
        scrollbarTimer.restart()
    }

    function hideScrollbar() {
        rootItem.state = "hideInstantly"
        scrollbarTimer.stop()
    }

    width: 12
    height: flickable ? flickable.height : 0
    anchors.top: flickable ? flickable.top : undefined
    anchors.right: flickable ? flickable.right : undefined
    anchors.rightMargin: flickable ? scrollbarRightMargin : 0
    opacity: 0
    visible: opacity > 0
    // An over-shooting handle is cut at the strip's ends.
    clip: flickable ? flickable.contentY < 0 || flickable.contentY > flickable.contentHeight - flickable.height : false

    onScrollbarNeededChanged: {
        if (scrollbarNeeded)
            showScrollbar()
        else
            hideScrollbar()
    }

    states: [
        State {
            name: "show"
            PropertyChanges {
                target: rootItem
                opacity: 1
            }
        },
        State {
            name: "hideInstantly"
            PropertyChanges {
                target: rootItem
                opacity: 0
            }
        }
    ]
    transitions: Transition {
        from: "show"
        to: ""
        NumberAnimation {
            property: "opacity"
            duration: 500
            easing.type: Easing.InOutSine
        }
    }

    Connections {
        target: rootItem.flickable
        function onContentYChanged() {
            if (rootItem.enabled)
                rootItem.showScrollbar()
        }
    }

    Timer {
        id: scrollbarTimer
        interval: 2000
        repeat: false
        running: false
        onTriggered: {
            if (!dragMouseArea.pressed)
                rootItem.state = ""
        }
    }

    Rectangle {
        id: scrollbar

        readonly property real scrollbarHeight: rootItem.flickable
                                                ? Math.max(rootItem.flickable.height * rootItem.flickable.visibleArea.heightRatio,
                                                           rootItem.minimumScrollbarHeight)
                                                : rootItem.minimumScrollbarHeight
        readonly property bool scrollbarHeightIsMinimum: height === rootItem.minimumScrollbarHeight
        property real yPos: 0
        property int extendedWidth: 8

        anchors.horizontalCenter: parent.horizontalCenter
        width: 2
        radius: 1
        color: Style.color.dialogActive
        height: scrollbarHeight
        // The shortest handle travels the track minus its own length.
        y: !rootItem.flickable ? 0 : scrollbarHeightIsMinimum
                                 ? yPos * (rootItem.flickable.height - scrollbarHeight)
                                 : rootItem.flickable.visibleArea.yPosition * rootItem.flickable.height

        Binding {
            target: scrollbar
            property: "yPos"
            value: rootItem.flickable.contentY / (rootItem.flickable.contentHeight - rootItem.flickable.height)
            when: rootItem.flickable && scrollbar.scrollbarHeightIsMinimum
            // A longer handle follows the visible area; yPos keeps its last value meanwhile.
            restoreMode: Binding.RestoreNone
        }

        states: State {
            name: "extended"
            PropertyChanges {
                target: scrollbar
                width: scrollbar.extendedWidth
                radius: scrollbar.extendedWidth / 2
            }
        }
        // Narrowing animates the width and then the radius, widening the other way round. Two
        // transitions rather than one reversible one: a reversal caught mid-way can end at the
        // wrong width.
        transitions: [
            Transition {
                from: "extended"
                to: ""
                SequentialAnimation {
                    NumberAnimation {
                        property: "width"
                        duration: 100
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        property: "radius"
                        duration: 100
                        easing.type: Easing.InOutSine
                    }
                }
            },
            Transition {
                from: ""
                to: "extended"
                SequentialAnimation {
                    NumberAnimation {
                        property: "radius"
                        duration: 100
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        property: "width"
                        duration: 100
                        easing.type: Easing.InOutSine
                    }
                }
            }
        ]
    }

    MouseArea {
        id: dragMouseArea

        property real oldMouseY: 0
        property real oldContentY: 0

        function hitsScrollbar(x, y) {
            var point = scrollbar.mapFromItem(dragMouseArea, x, y)
            return scrollbar.contains(Qt.point(point.x, point.y))
        }

        anchors.fill: parent
        hoverEnabled: true

        onEntered: {
            scrollbar.state = "extended"
            scrollbarTimer.stop()
        }
        onExited: {
            if (pressed)
                return
            scrollbar.state = ""
            scrollbarTimer.start()
        }
        onPressed: {
            if (!hitsScrollbar(mouse.x, mouse.y)) {
                mouse.accepted = false
                return
            }
            rootItem.flickable.interactive = false
            oldMouseY = mouse.y
            oldContentY = rootItem.flickable.contentY
            scrollbar.state = "extended"
            scrollbarTimer.stop()
        }
        onMouseYChanged: {
            if (!pressed || !mouse.accepted)
                return
            var flick = rootItem.flickable
            var delta = mouse.y - oldMouseY
            var position = rootItem.countScrollbarToHeight
                    ? oldContentY + delta / (flick.height - scrollbar.height) * flick.contentHeight
                    : oldContentY + delta / flick.height * flick.contentHeight
            flick.contentY = Math.max(0, Math.min(position, flick.contentHeight - flick.height))
        }
        onReleased: {
            rootItem.showScrollbar()
            rootItem.flickable.returnToBounds()
            rootItem.flickable.interactive = true
            scrollbar.state = ""
        }
    }
}
