import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A horizontal slider that shows two values: the value the user edits, and a secondary value
// (a reference such as the setting's default) as a fixed mark on the rail, shown by default while
// the two differ. With isEditable false it only displays the value. Rail, handle, marks and input
// work as the kit's slider does, without its modes.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property real value: 0
    property real secondaryValue: 0
    property bool showSecondaryValue: value != secondaryValue
    property real valuePercentage: stepSize > 0 ? (value - min) / (max - min) : (value - min) / range
    property real stepSize: 0
    property bool wheelEnabled: false
    property real wheelSensitivity: 1
    property bool isOverlay: false
    property bool isEditable: true
    property alias sliderHandleObjectName: sliderhandle.objectName
    property alias sliderCurrentObjectName: sliderCurrentValue.objectName

    signal valueModifiedByUser()
    signal pressed()
    signal entered()
    signal exited()

    height: rail.height
    implicitWidth: 200 + height

    // Not gated by wheelEnabled or isEditable: the way for a user to step a display.
    function scroll(deltaY) {
        dragArea.handleWheel(deltaY)
    }

    // Position 0..1 to value: stepped values round to the nearest step, and the right end gives
    // exactly range steps, so no rounding error keeps the slider from max.
    function __setPosition(p) {
        p = Math.min(Math.max(p, 0), 1)
        if (stepSize > 0)
            itemRoot.value = (p < 1 ? Math.round(p * range) : range) * stepSize + min
        else
            itemRoot.value = p * range + min
    }

    states: State {
        name: "disabled"
        when: !itemRoot.enabled
        PropertyChanges {
            target: itemRoot
            opacity: Style.color.disabled
        }
    }

    BorderImage {
        id: rail
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        border.left: 7
        border.right: 7
        source: itemRoot.isOverlay ? "images/slider-overlay-rail-12.png" : "images/slider-rail-12.png"

        MouseArea {
            id: dragArea

            property real startX: 0
            property real startPercentage: 0
            property real wheelDelta: 0

            anchors.fill: parent
            anchors.margins: -(handle.width / 2 - rail.height / 2)
            enabled: itemRoot.isEditable
            preventStealing: true

            // Every non-zero turn reports a user change, also one that leaves the value where it
            // was (at an end, or while small steps add up).
            function handleWheel(delta) {
                if (delta === 0)
                    return
                if (itemRoot.stepSize <= 0) {
                    itemRoot.__setPosition(itemRoot.valuePercentage + itemRoot.wheelSensitivity * delta / itemRoot.width)
                } else {
                    var before = itemRoot.value
                    wheelDelta += itemRoot.wheelSensitivity * delta
                    itemRoot.__setPosition(itemRoot.valuePercentage + wheelDelta / itemRoot.width)
                    if (itemRoot.value !== before || (wheelDelta > 0 && itemRoot.value === itemRoot.max)
                            || (wheelDelta < 0 && itemRoot.value === itemRoot.min))
                        wheelDelta = 0
                }
                itemRoot.valueModifiedByUser()
            }

            onPressed: {
                itemRoot.pressed()
                if (!handleMouseArea.containsMouse)
                    itemRoot.__setPosition((mouse.x - handle.width / 2) / parent.width)
                sliderOldValue.oldValue = itemRoot.value
                startX = mouse.x
                startPercentage = itemRoot.valuePercentage
                wheelDelta = 0
            }
            onMouseXChanged: {
                if (pressed && mouse.accepted)
                    itemRoot.__setPosition(startPercentage + (mouse.x - startX) / parent.width)
            }
            onReleased: {
                itemRoot.valueModifiedByUser()
                sliderOldValue.oldValue = itemRoot.value
            }
            onEntered: itemRoot.entered()
            onExited: itemRoot.exited()
            onWheel: {
                if (wheel.buttons === Qt.NoButton && itemRoot.wheelEnabled) {
                    wheel.accepted = true
                    handleWheel(wheel.pixelDelta.y)
                } else {
                    wheel.accepted = false
                }
            }
        }

        Item {
            id: travel
            anchors.fill: parent
            anchors.leftMargin: rail.height / 2
            anchors.rightMargin: rail.height / 2

            // Where the press found the value, faint, only while pressed.
            Image {
                id: sliderOldValue
                property real oldValue: 0
                x: (oldValue - itemRoot.min) / (itemRoot.max - itemRoot.min) * travel.width
                anchors.verticalCenter: parent.verticalCenter
                opacity: dragArea.pressed ? 0.3 : 0
                visible: opacity
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-old.png"
            }

            Image {
                id: sliderSecondaryValue
                x: (itemRoot.secondaryValue - itemRoot.min) / (itemRoot.max - itemRoot.min) * travel.width
                anchors.verticalCenter: parent.verticalCenter
                visible: itemRoot.showSecondaryValue
                opacity: 1
                source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-old.png"
            }

            Item {
                id: handle
                width: 44
                height: 44
                x: itemRoot.valuePercentage * travel.width - handle.width / 2
                anchors.verticalCenter: parent.verticalCenter

                Image {
                    id: sliderhandle
                    anchors.centerIn: parent
                    visible: dragArea.pressed || handleMouseArea.containsMouse
                    source: itemRoot.isOverlay ? "images/slider-overlay-handle.png" : "images/slider-handle.png"
                }
                Image {
                    id: sliderCurrentValue
                    anchors.centerIn: parent
                    visible: !dragArea.pressed
                    opacity: itemRoot.isEditable ? 1.0 : 0.3
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png" : "images/slider-value-current.png"
                }
                Image {
                    id: sliderNewValue
                    anchors.centerIn: parent
                    visible: dragArea.pressed
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : "images/slider-value-new.png"
                }
                MouseArea {
                    id: handleMouseArea
                    anchors.fill: parent
                    enabled: itemRoot.isEditable
                    hoverEnabled: itemRoot.visible
                    propagateComposedEvents: true
                    onPressed: mouse.accepted = false
                    onEntered: itemRoot.entered()
                    onExited: itemRoot.exited()
                }
            }
        }
    }
}
