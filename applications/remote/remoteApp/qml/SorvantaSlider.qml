import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The kit's horizontal slider: a rail, a handle shown on hover and while dragging, a dot at the
// value when idle, a line at the new value and a mark at the old one while dragging. Values are
// continuous or stepped; a press on the rail jumps, a drag moves relative to the press, the wheel
// (when enabled) steps. valueModifiedByUser() says that a change the user made is complete.
Item {
    id: itemRoot

    property real min: 0
    property real max: 100
    property real range: stepSize > 0 ? (max - min) / stepSize : max - min
    property real value: 0
    property real valuePercentage: stepSize > 0 ? (value - min) / (max - min) : (value - min) / range
    property real stepSize: 0
    property bool wheelEnabled: false
    property real wheelSensitivity: 1
    property bool isOverlay: false
    readonly property int activemode: 0
    readonly property int remotemode: 1
    property int mode: activemode
    property bool showOldValue: false
    property alias oldValue: sliderOldValue.oldValue
    property alias sliderHandleObjectName: sliderhandle.objectName
    property alias sliderCurrentObjectName: sliderCurrentValue.objectName

    signal valueModifiedByUser()
    signal pressed()
    signal entered()
    signal exited()

    height: rail.height
    implicitWidth: 200 + height

    function scroll(deltaY) {
        return dragArea.handleWheel(deltaY)
    }

    function getHandleForMode() {
        if (itemRoot.mode === activemode)
            return "images/slider-handle.png"
        if (itemRoot.mode === remotemode)
            return "images/slider-remote-handle.png"
        console.log("Unknown overlay mode asked: " + itemRoot.mode)
        return ""
    }

    function getCurrentValueForMode() {
        if (itemRoot.mode === activemode)
            return "images/slider-value-current.png"
        if (itemRoot.mode === remotemode)
            return "images/slider-remote-value-current.png"
        console.log("Unknown overlay mode asked: " + itemRoot.mode)
        return ""
    }

    function getSliderValueForMode() {
        if (itemRoot.mode === activemode)
            return "images/slider-value-new.png"
        if (itemRoot.mode === remotemode)
            return "images/slider-remote-value-new.png"
        console.log("Unknown overlay mode asked: " + itemRoot.mode)
        return ""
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
            preventStealing: true

            function handleWheel(delta) {
                if (delta === 0)
                    return false
                var before = itemRoot.value
                if (itemRoot.stepSize <= 0) {
                    itemRoot.__setPosition(itemRoot.valuePercentage + itemRoot.wheelSensitivity * delta / itemRoot.width)
                } else {
                    // Small movements add up until they carry the value to another step; the sum
                    // does not grow while the value is pinned at an end.
                    wheelDelta += itemRoot.wheelSensitivity * delta
                    itemRoot.__setPosition(itemRoot.valuePercentage + wheelDelta / itemRoot.width)
                    if (itemRoot.value !== before || (wheelDelta > 0 && itemRoot.value === itemRoot.max)
                            || (wheelDelta < 0 && itemRoot.value === itemRoot.min))
                        wheelDelta = 0
                }
                if (itemRoot.value === before)
                    return false
                itemRoot.valueModifiedByUser()
                return true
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

            Image {
                id: sliderOldValue
                property real oldValue: 0
                x: (oldValue - itemRoot.min) / (itemRoot.max - itemRoot.min) * travel.width
                anchors.verticalCenter: parent.verticalCenter
                visible: itemRoot.showOldValue || dragArea.pressed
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
                    source: itemRoot.isOverlay ? "images/slider-overlay-handle.png" : itemRoot.getHandleForMode()
                }
                Image {
                    id: sliderCurrentValue
                    anchors.centerIn: parent
                    visible: !dragArea.pressed
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-current.png" : itemRoot.getCurrentValueForMode()
                }
                Image {
                    id: sliderNewValue
                    anchors.centerIn: parent
                    visible: dragArea.pressed
                    source: itemRoot.isOverlay ? "images/slider-overlay-value-new.png" : itemRoot.getSliderValueForMode()
                }
                MouseArea {
                    id: handleMouseArea
                    anchors.fill: parent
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
