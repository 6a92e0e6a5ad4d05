import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"
import "OverlaySlider.js" as OverlaySlider

// A thin slider for the controls over the camera picture: a dot at the value, moved only by
// dragging it. While a drag runs the dot becomes a line and a second line stays where the drag
// began, so old and new value show together. A press beside the dot takes nothing.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real stepSize: 0
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property bool isOverlay: false
    readonly property int activemode: OverlaySlider.activemode
    readonly property int remotemode: OverlaySlider.remotemode
    property int mode: activemode
    property real value: 0
    property real valuePercentage: OverlaySlider.fraction(value, min, max)

    signal valueModifiedByUser()
    signal entered()
    signal exited()

    height: rail.height
    implicitWidth: height + 100

    function getCurrentValueForMode() {
        return OverlaySlider.markForMode(OverlaySlider.currentValueImages, itemRoot.mode)
    }

    function getSliderValueForMode() {
        return OverlaySlider.markForMode(OverlaySlider.newValueImages, itemRoot.mode)
    }

    states: State {
        name: "disabled"
        when: !itemRoot.enabled
        PropertyChanges { target: itemRoot; opacity: Style.color.disabled }
    }

    BorderImage {
        id: rail
        source: itemRoot.isOverlay ? "images/slider-overlay-rail-12.png" : "images/slider-rail-12.png"
        border.left: 7
        border.right: 7
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right

        MouseArea {
            id: dragArea
            property int selectedNod: -1
            property real startX: 0
            property real startPercentage: 0

            anchors.fill: parent
            anchors.margins: rail.height / 2 - handle.width / 2
            preventStealing: true

            onPressed: {
                selectedNod = -1
                if (!OverlaySlider.isOver(handleMouseArea, dragArea, mouse))
                    return
                selectedNod = 0
                startX = mouse.x
                sliderOldvalue.oldValue = itemRoot.value
                startPercentage = itemRoot.valuePercentage
            }
            onMouseXChanged: {
                if (!pressed || selectedNod !== 0 || itemRoot.max === itemRoot.min)
                    return
                var f = startPercentage + (mouseX - startX) / rail.width
                f = Math.min(Math.max(f, 0), 1)
                itemRoot.value = OverlaySlider.valueAt(f, itemRoot.min, itemRoot.max, itemRoot.stepSize,
                                                       itemRoot.range)
            }
            onReleased: {
                if (selectedNod !== 0)
                    return
                if (sliderOldvalue.oldValue !== itemRoot.value)
                    itemRoot.valueModifiedByUser()
                sliderOldvalue.oldValue = itemRoot.value
            }
        }

        Item {
            id: handleItem
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2

            Image {
                id: sliderOldvalue
                property real oldValue: 0
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-old.png"
                x: OverlaySlider.fraction(oldValue, itemRoot.min, itemRoot.max) * handleItem.width
                anchors.verticalCenter: parent.verticalCenter
                visible: sliderNewvalue.visible
            }

            Item {
                id: handle
                width: 44
                height: 44
                anchors.verticalCenter: parent.verticalCenter
                x: handleItem.width * itemRoot.valuePercentage - width / 2

                Image {
                    id: sliderCurrentvalue
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png"
                                               : itemRoot.getCurrentValueForMode()
                    visible: !sliderNewvalue.visible
                }

                Image {
                    id: sliderNewvalue
                    anchors.centerIn: parent
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png"
                                               : itemRoot.getSliderValueForMode()
                    visible: dragArea.pressed && dragArea.selectedNod === 0
                }

                MouseArea {
                    id: handleMouseArea
                    anchors.fill: parent
                    hoverEnabled: true
                    propagateComposedEvents: true
                    onPressed: mouse.accepted = false
                    onEntered: itemRoot.entered()
                    onExited: itemRoot.exited()
                }
            }
        }
    }
}
