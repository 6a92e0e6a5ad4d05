import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The seam overlay of one eye's stitched panorama: the four stitching seams as translucent bands
// that the operator moves, widens and narrows by their edges, the camera sectors' labels between
// them, panning, and a double click that looks into the clicked direction in the 360-degree view.
// All seam values are degrees of yaw, 0 at the picture's centre. The host reads the lists and
// relativeOffset for its stitching shader. An attached asset keeps the seams; without one (as in
// the program) they start from the defaults. Sets the cursor through gCursorHelper.
Item {
    id: root

    // The camera view that a double click turns to the 360-degree view, and the grid whose
    // backseam convergence an asset's seams set.
    required property Item cameraView
    required property Item multiCameraView

    property var asset: null
    property bool showSeams: true
    property real cameraLabelsOpacity: 0

    property var seamMidPoints: [-102.5, -42.5, 42.5, 102.5]
    property var seamMidPointsDefault: [-102.5, -42.5, 42.5, 102.5]
    property var seamWidths: [25, 25, 25, 25]
    property var seamWidthsDefault: [25, 25, 25, 25]
    property var seamMinPoints: [-115, -55, 5, 60]
    property var seamMaxPoints: [-60, -5, 55, 115]
    property real seamMinWidth: 2

    property int hoveredSeam: -1
    property int selectedSeam: -1
    // -1 left edge, 0 body, 1 right edge of the hovered seam.
    property int seamSelectedArea: 0
    property bool seamsUpdatingExternally: false
    property string mouseCursor: ""

    property bool showLefteye: true
    property bool showRighteye: !showLefteye
    property color colorSeamArea: "#ff00ff"
    property real offset: 0
    // The width always spans 360 degrees, so the fraction needs no width (and stays a number
    // before the view has one).
    property real relativeOffset: (offset / 360) % 1
    property bool viewIsFlipped: false

    // How close to an edge, in degrees, the pointer takes that edge.
    property real sideMargin: 2

    // The press that runs the current gesture.
    property real pressX: -1
    property real offsetStart: 0
    property real seamMidPointStart: 0
    property real seamWidthStart: 0

    // Set while this view writes into the asset itself: the asset's change notice of its own write
    // is not read back, which would take a half-written pair of lists.
    property bool writingAsset: false

    function degreesToWidth(degreesIn) {
        return degreesIn / 360 * width
    }

    function widthToDegrees(widthIn) {
        return widthIn / width * 360
    }

    function isBackSeam(index) {
        return showLefteye ? index === 0 : index === 3
    }

    // Whole degrees with halves away from zero, as the edge labels read.
    function roundedDegrees(value) {
        var whole = value < 0 ? -Math.round(-value) : Math.round(value)
        return (whole === 0 ? 0 : whole).toString()
    }

    function copyOf(list) {
        return list.slice()
    }

    function setCustomSetting(key, value, reason, externalUndo, canUndo) {
        if (!asset)
            return
        if (externalUndo === undefined)
            externalUndo = false
        if (canUndo === undefined)
            canUndo = true
        var current = asset.customSettings
        if (!(externalUndo && canUndo) && current[key] === value)
            return
        var settings = {}
        for (var name in current)
            settings[name] = current[name]
        settings[key] = value
        writingAsset = true
        try {
            asset.setCustomSettings(settings, qsTr(reason), externalUndo, canUndo)
        } finally {
            writingAsset = false
        }
    }

    function updateSeams(canUndo) {
        setCustomSetting("seamMidPoints", seamMidPoints, "", true, false)
        setCustomSetting("seamWidths", seamWidths, QT_TR_NOOP("Adjust seams"), true, canUndo)
        seamMidPointsChanged()
        seamWidthsChanged()
    }

    function panViewTo(newOffset) {
        var limit = Math.abs(seamMinPoints[0] + 180)
        offset = Math.max(-limit, Math.min(limit, newOffset))
    }

    function doubleClickedAt(mouseX, mouseY) {
        var yaw = 180 - (mouseX - degreesToWidth(offset)) / width * 360
        var pitch = 90 - mouseY / height * 180
        cameraView.enableSorvantaView(yaw, pitch)
    }

    function seamsUpdated() {
        if (!asset)
            return
        var settings = asset.customSettings
        if (settings["seamMidPoints"] !== undefined) {
            seamMidPoints = settings["seamMidPoints"]
            seamWidths = settings["seamWidths"]
        } else {
            seamMidPoints = copyOf(seamMidPointsDefault)
            seamWidths = copyOf(seamWidthsDefault)
            setCustomSetting("seamMidPoints", seamMidPoints, "", true, false)
            setCustomSetting("seamWidths", seamWidths, "", true, false)
        }
        var convergence = asset.customSettings["backseamConvergence"]
        if (convergence !== undefined) {
            multiCameraView.stitchPreviewBackseamConvergence = convergence
        } else {
            multiCameraView.stitchPreviewBackseamConvergence = 1
            setCustomSetting("backseamConvergence", 1, "", true, false)
        }
    }

    // The centre of camera sector index between the two seams that bound it, in pixels.
    function middlePos(index) {
        var i = showLefteye ? index : index - 1
        var hasLeftSeam = showLefteye ? i > 0 : i > -1
        var hasRightSeam = showLefteye ? i < 3 : i < 2
        var left = hasLeftSeam ? degreesToWidth(180 + seamMidPoints[i] + seamWidths[i] / 2) : 0
        var right = hasRightSeam ? degreesToWidth(seamMidPoints[i + 1] - seamWidths[i + 1] / 2 + 180) : width
        return (left + right) / 2
    }

    function hoverAt(pointerX) {
        var yaw = widthToDegrees(pointerX - width / 2) - offset
        var currentlyHoveredSeam = -1
        for (var i = 0; i < seamMidPoints.length; ++i) {
            var left = seamMidPoints[i] - seamWidths[i] / 2
            var right = seamMidPoints[i] + seamWidths[i] / 2
            if (yaw > left - sideMargin && yaw < left + sideMargin) {
                seamSelectedArea = -1
                currentlyHoveredSeam = i
            } else if (yaw > right - sideMargin && yaw < right + sideMargin) {
                seamSelectedArea = 1
                currentlyHoveredSeam = i
            } else if (yaw > left && yaw < right) {
                seamSelectedArea = 0
                currentlyHoveredSeam = i
            }
        }
        mouseCursor = currentlyHoveredSeam !== -1 ? "MoveCursor" : "HandPan"
        hoveredSeam = currentlyHoveredSeam
    }

    function pressAt(pointerX) {
        pressX = pointerX
        selectedSeam = hoveredSeam
        if (selectedSeam !== -1) {
            seamMidPointStart = seamMidPoints[selectedSeam]
            seamWidthStart = seamWidths[selectedSeam]
        } else {
            mouseCursor = "HandGrab"
            offsetStart = offset
        }
        if (asset)
            asset.storeCustomSettings()
    }

    // The seam under the press follows the pointer within its limits; an edge keeps the other edge
    // in place and leaves at least the smallest width.
    function dragTo(pointerX) {
        var move = widthToDegrees(pointerX - pressX)
        var s = selectedSeam
        if (s === -1) {
            panViewTo(offsetStart + move)
            return
        }
        if (seamSelectedArea === 0) {
            var midPoint = seamMidPointStart + move
            if (midPoint > seamMaxPoints[s] - seamWidths[s] / 2)
                midPoint = seamMaxPoints[s] - seamWidths[s] / 2
            else if (midPoint < seamMinPoints[s] + seamWidths[s] / 2)
                midPoint = seamMinPoints[s] + seamWidths[s] / 2
            seamMidPoints[s] = midPoint
        } else if (seamSelectedArea === 1) {
            if (move > seamMaxPoints[s] - (seamMidPointStart + seamWidthStart / 2))
                move = seamMaxPoints[s] - (seamMidPointStart + seamWidthStart / 2)
            else if (move < seamMinWidth - seamWidthStart)
                move = seamMinWidth - seamWidthStart
            seamWidths[s] = seamWidthStart + move
            seamMidPoints[s] = seamMidPointStart + move / 2
        } else if (seamSelectedArea === -1) {
            if (move < seamMinPoints[s] - (seamMidPointStart - seamWidthStart / 2))
                move = seamMinPoints[s] - (seamMidPointStart - seamWidthStart / 2)
            else if (move > seamWidthStart - seamMinWidth)
                move = seamWidthStart - seamMinWidth
            seamWidths[s] = seamWidthStart - move
            seamMidPoints[s] = seamMidPointStart + move / 2
        } else {
            return
        }
        updateSeams(false)
    }

    function releaseIn(inside) {
        pressX = -1
        updateSeams(true)
        if (!inside)
            mouseCursor = ""
        else
            mouseCursor = selectedSeam !== -1 ? "MoveCursor" : "HandPan"
    }

    clip: true

    onMouseCursorChanged: gCursorHelper.setApplicationCursor(mouseCursor)
    onAssetChanged: seamsUpdated()

    Connections {
        target: root.asset
        ignoreUnknownSignals: true
        function onCustomSettingsChanged() {
            if (root.asset && !mouseArea.pressed && !root.seamsUpdatingExternally && !root.writingAsset)
                root.seamsUpdated()
            root.seamsUpdatingExternally = false
        }
    }

    Rectangle {
        id: labelBand
        width: parent.width
        height: 40
        y: root.viewIsFlipped ? parent.height - height : 0
        color: Style.color.immersive
        opacity: 0.6 * root.cameraLabelsOpacity
        visible: opacity !== 0
    }

    MouseArea {
        id: mouseAreaPan
        anchors.fill: parent
        enabled: !root.showSeams
        hoverEnabled: !root.showSeams

        onPressed: {
            root.pressX = mouse.x
            root.offsetStart = root.offset
            root.mouseCursor = "HandGrab"
        }
        onPositionChanged: {
            if (pressed)
                root.panViewTo(root.offsetStart + root.widthToDegrees(mouse.x - root.pressX))
            root.mouseCursor = pressed ? "HandGrab" : "HandPan"
        }
        onReleased: root.mouseCursor = "HandPan"
        onExited: root.mouseCursor = ""
        onCanceled: root.mouseCursor = ""
        onDoubleClicked: root.doubleClickedAt(mouse.x, mouse.y)
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: root.showSeams
        hoverEnabled: root.showSeams

        onPositionChanged: {
            if (mouse.buttons !== Qt.LeftButton)
                root.hoverAt(mouse.x)
            else
                root.dragTo(mouse.x)
        }
        onPressed: root.pressAt(mouse.x)
        onReleased: root.releaseIn(containsMouse)
        onExited: {
            root.mouseCursor = ""
            root.hoveredSeam = -1
        }
        onDoubleClicked: {
            root.mouseCursor = ""
            root.hoveredSeam = -1
            root.doubleClickedAt(mouse.x, mouse.y)
        }
    }

    Repeater {
        // The four seams; a count of its own, so that announcing the lists keeps the items.
        model: 4

        Item {
            id: seamItem

            property real seamLeftPoint: root.seamMidPoints[index] - root.seamWidths[index] / 2
            property real seamRightPoint: root.seamMidPoints[index] + root.seamWidths[index] / 2
            readonly property bool hovered: root.hoveredSeam === index
            readonly property bool backSeam: root.isBackSeam(index)

            objectName: "seamItem" + index
            x: root.degreesToWidth(seamLeftPoint + 180 + root.offset)
            y: root.viewIsFlipped ? 0 : 40
            width: root.degreesToWidth(root.seamWidths[index])
            height: root.height - 40
            visible: root.showSeams

            Rectangle {
                anchors.fill: parent
                color: root.colorSeamArea
                opacity: (index === 0 && root.showLefteye) || (index === 3 && root.showRighteye) ? 0.1 : 0.3
            }

            Rectangle {
                id: rightEdge
                objectName: "rightEdge"
                x: parent.width - width
                y: -3
                width: 1
                height: parent.height + 3
                color: "white"
                visible: seamItem.hovered && (root.seamSelectedArea === 1 || root.seamSelectedArea === 0)

                Rectangle {
                    objectName: "rightHandle"
                    anchors.centerIn: parent
                    width: 3
                    height: 20
                    color: "white"
                    visible: root.seamSelectedArea === 1
                }
            }

            Rectangle {
                id: leftEdge
                objectName: "leftEdge"
                x: 0
                y: -3
                width: 1
                height: parent.height + 3
                color: "white"
                visible: seamItem.hovered && (root.seamSelectedArea === -1 || root.seamSelectedArea === 0)

                Rectangle {
                    objectName: "leftHandle"
                    anchors.centerIn: parent
                    width: 3
                    height: 20
                    color: "white"
                    visible: root.seamSelectedArea === -1
                }
            }

            Repeater {
                // The left label reads the left edge, the right one the right edge.
                model: 2

                SorvantaText {
                    objectName: index === 0 ? "leftDegrees" : "rightDegrees"
                    x: (index === 0 ? 0 : seamItem.width) - width / 2
                    y: root.viewIsFlipped ? seamItem.height + 5 : -20
                    rotation: root.viewIsFlipped ? 180 : 0
                    text: root.roundedDegrees(index === 0 ? seamItem.seamLeftPoint : seamItem.seamRightPoint)
                    opacity: !seamItem.backSeam || seamItem.hovered ? 1 : 0
                }
            }
        }
    }

    Item {
        id: cameraLabels
        objectName: "cameraLabels"
        x: root.degreesToWidth(root.offset)
        y: root.viewIsFlipped ? root.height - 20 : 0
        width: root.width
        opacity: root.cameraLabelsOpacity
        visible: opacity !== 0

        Repeater {
            model: [qsTr("Side L"), qsTr("Front L"), qsTr("Front R"), qsTr("Side R")]

            SorvantaText {
                objectName: "cameraLabel" + index
                x: root.middlePos(index) - width / 2
                y: root.viewIsFlipped ? 5 : 0
                rotation: root.viewIsFlipped ? 180 : 0
                text: modelData
            }
        }

        Repeater {
            // The back sector wraps around: half of it at either end.
            model: 2

            SorvantaText {
                objectName: "backLabel" + index
                x: (index === 0 ? 0 : cameraLabels.width) - width / 2
                y: root.viewIsFlipped ? -16 : 20
                rotation: root.viewIsFlipped ? 180 : 0
                text: qsTr("BACK    BACK")
            }
        }
    }
}
