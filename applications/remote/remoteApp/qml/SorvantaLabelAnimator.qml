import QtQuick 2.4
import "qrc:/"

// Shows one label at a time and slides the next one in: the new label enters from one side while
// the old one leaves on the other, clipped to this item while the slide runs. Two loaders take
// turns; a request during a slide either reverses it (the leaving label asked back, from the
// opposite way) or waits as the one pending request.
Item {
    id: itemRoot

    property int labelAnimationDuration: 300
    property int labelAnimationEasingType: Easing.OutCubic
    property bool animateInitialState: false
    property alias directions: directions
    property Loader _activeLoader: labelAnimatorState.state === "showA" ? componentA : componentB
    property Item _activeLabel: _activeLoader.status !== Loader.Ready ? null : _activeLoader.item

    readonly property bool __transitionRunning: showATransition.running || showBTransition.running
    property var __pendingComponent: undefined
    property var __pendingComponentProperties: undefined
    property int __pendingComponentDirection: directions.down
    property alias __state: labelAnimatorState.state
    property var __endPositions: [Qt.point(0, height), Qt.point(0, -height), Qt.point(width, 0), Qt.point(-width, 0)]
    property var __startPositions: [Qt.point(0, -height), Qt.point(0, height), Qt.point(-width, 0), Qt.point(width, 0)]

    implicitWidth: _activeLabel ? _activeLabel.implicitWidth : 0
    implicitHeight: _activeLabel ? _activeLabel.implicitHeight : 0

    function showLabel(label, properties, direction) {
        direction = __knownDirection(direction)
        if (__isShowingLabel(label, properties)) {
            // The newest request wins: one still waiting from before would replace the label that
            // is asked for now once the slide ends.
            __clearPendingComponent()
            return
        }
        if (!__transitionRunning) {
            // A request still waiting for the pass after the last slide is older than this one:
            // run after it, it would take the newer label's place.
            __clearPendingComponent()
            __animateComponent(label, properties, direction)
        } else if (__pendingComponent === undefined && __canReverseTransition(label, properties, direction)) {
            __state = __state === "showA" ? "showB" : "showA"
        } else {
            __pendingComponent = label
            __pendingComponentProperties = properties
            __pendingComponentDirection = direction
        }
    }

    // Only the four constants have positions; anything else (undefined included) slides down.
    function __knownDirection(direction) {
        if (direction === directions.down || direction === directions.up || direction === directions.right
                || direction === directions.left)
            return direction
        return directions.down
    }

    function __animateComponent(component, properties, direction) {
        if (animateInitialState && __state === "")
            __state = "showB"
        var loader = __state === "showA" ? componentB : componentA
        loader.direction = direction
        loader.load(component, properties)
    }

    // Runs the waiting request once no slide runs (the pass after a slide's start finds it running).
    function __animatePendingComponent() {
        if (__pendingComponent === undefined || __transitionRunning)
            return
        var component = __pendingComponent
        var properties = __pendingComponentProperties
        var direction = __pendingComponentDirection
        __clearPendingComponent()
        __animateComponent(component, properties, direction)
    }
    function __clearPendingComponent() {
        __pendingComponent = undefined
        __pendingComponentProperties = undefined
        __pendingComponentDirection = directions.down
    }

    function __loaderMatches(loader, component, properties) {
        var source = String(loader.source)
        var hasSource = source !== String(Qt.resolvedUrl(""))
        if (hasSource && String(Qt.resolvedUrl(component)) !== source)
            return false
        // A loader given an address makes its own component from it, so only a label given as a
        // component is compared by component.
        if (!hasSource && loader.sourceComponent !== undefined && loader.sourceComponent !== null
                && loader.sourceComponent !== component)
            return false
        if (properties !== undefined && properties !== null) {
            var recorded = loader.__componentProperties
            for (var key in properties) {
                if (!recorded || recorded[key] === undefined || recorded[key] !== properties[key])
                    return false
            }
        }
        return true
    }

    function __isShowingLabel(component, properties) {
        if (__state === "")
            return false
        return __loaderMatches(__state === "showA" ? componentA : componentB, component, properties)
    }

    function __canReverseTransition(component, properties, direction) {
        if (__state === "")
            return false
        var previous = __state === "showA" ? componentB : componentA
        var current = __state === "showA" ? componentA : componentB
        if (!__loaderMatches(previous, component, properties))
            return false
        return current.direction === __getOppositeDirection(direction)
    }

    function __getEndPos(direction) {
        return __endPositions[direction]
    }

    function __getStartPos(direction) {
        return __startPositions[direction]
    }

    function __getOppositeDirection(direction) {
        if (direction === directions.down)
            return directions.up
        if (direction === directions.up)
            return directions.down
        if (direction === directions.left)
            return directions.right
        if (direction === directions.right)
            return directions.left
        return undefined
    }

    // A slide that starts or ends (a reversal included) lets a waiting request run at the next pass.
    on__TransitionRunningChanged: pendingAnimationTimer.restart()

    QtObject {
        id: directions
        readonly property int down: 0
        readonly property int up: 1
        readonly property int right: 2
        readonly property int left: 3
    }

    Timer {
        id: pendingAnimationTimer
        interval: 0
        running: false
        onTriggered: itemRoot.__animatePendingComponent()
    }

    ComponentLoader {
        id: componentA
        property int direction: directions.down
        width: itemRoot.width
        height: itemRoot.height
        onComponentLoaded: {
            var start = itemRoot.__getStartPos(direction)
            x = start.x
            y = start.y
            itemRoot.__state = "showA"
        }
    }

    ComponentLoader {
        id: componentB
        property int direction: directions.down
        width: itemRoot.width
        height: itemRoot.height
        visible: false
        onComponentLoaded: {
            var start = itemRoot.__getStartPos(direction)
            x = start.x
            y = start.y
            itemRoot.__state = "showB"
        }
    }

    StateGroup {
        id: labelAnimatorState
        state: ""
        Component.onCompleted: state = "showA"

        states: [
            State {
                name: "showA"
                PropertyChanges {
                    target: componentA
                    visible: true
                    x: 0
                    y: 0
                }
                PropertyChanges {
                    target: componentB
                    visible: false
                    x: itemRoot.__getEndPos(componentA.direction).x
                    y: itemRoot.__getEndPos(componentA.direction).y
                }
            },
            State {
                name: "showB"
                PropertyChanges {
                    target: componentA
                    visible: false
                    x: itemRoot.__getEndPos(componentB.direction).x
                    y: itemRoot.__getEndPos(componentB.direction).y
                }
                PropertyChanges {
                    target: componentB
                    visible: true
                    x: 0
                    y: 0
                }
            }
        ]

        transitions: [
            Transition {
                id: showBTransition
                from: "showA"
                to: "showB"
                SequentialAnimation {
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: true
                    }
                    PropertyAction {
                        target: componentB
                        property: "visible"
                    }
                    ParallelAnimation {
                        NumberAnimation {
                            target: componentA
                            properties: "x,y"
                            duration: itemRoot.labelAnimationDuration
                            easing.type: itemRoot.labelAnimationEasingType
                        }
                        NumberAnimation {
                            target: componentB
                            properties: "x,y"
                            duration: itemRoot.labelAnimationDuration
                            easing.type: itemRoot.labelAnimationEasingType
                        }
                    }
                    PropertyAction {
                        target: componentA
                        property: "visible"
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                }
            },
            Transition {
                id: showATransition
                from: "showB"
                to: "showA"
                SequentialAnimation {
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: true
                    }
                    PropertyAction {
                        target: componentA
                        property: "visible"
                    }
                    ParallelAnimation {
                        NumberAnimation {
                            target: componentB
                            properties: "x,y"
                            duration: itemRoot.labelAnimationDuration
                            easing.type: itemRoot.labelAnimationEasingType
                        }
                        NumberAnimation {
                            target: componentA
                            properties: "x,y"
                            duration: itemRoot.labelAnimationDuration
                            easing.type: itemRoot.labelAnimationEasingType
                        }
                    }
                    PropertyAction {
                        target: componentB
                        property: "visible"
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                }
            }
        ]
    }
}
