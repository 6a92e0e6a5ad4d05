import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The eight sensors in a grid of four by two and, in the same place, the stitched panorama; the
// camera view cross-fades between them with stitchPreviewEnabled (0 the grid, 1 the panorama).
// For an upside-down camera the sensor rows are reordered so that every place keeps its caption.
Item {
    id: multiCameraView

    // The camera view whose exposure aids, flip, tile size and seams the cells and the panorama
    // show, and whose sensor table they follow.
    required property Item cameraView
    required property ListModel cameraModel
    // Fades the panorama's sector labels with the bar.
    required property Item viewControls
    property var multiCameraViewManager: null

    property alias cameraColumns: multiCameraGrid.columns
    property alias cameraRows: multiCameraGrid.rows
    property alias patternSourceImage: patternSourceImage
    property alias stitchedCameraView: stitchedCameraView
    property alias fpsComponentVisible: fpsRect.visible
    property alias fpsComponentText: fpsRect.text
    property variant selectedCameraView
    property variant nextCameraView
    property bool singleView: false
    property bool singleViewInstant: false
    property real stitchPreviewEnabled: 0.0
    property bool stitchPreviewSeamHighlights: false
    property real stitchPreviewBackseamConvergence: 1.0
    property bool stitchPreviewLefteye: false
    property bool stitchPreviewRighteye: true
    property alias stitchSeamSmoothing: stitchedCameraView.seamSmoothing
    // Relative to a picture 2048 pixels high.
    property int stitchPreviewZoomLevelPercentage: Math.round(stitchedCameraView.height / 2048 * 100)
    property alias cameraRepeater: cameraRepeater
    // Reversing the first four and the last four rows: the same moves undo themselves.
    readonly property var flipMoves: [[0, 3], [2, 0], [1, 2], [4, 7], [6, 4], [5, 6]]

    signal openCamera(variant camera)

    function saveStitchPreviewBackseamConvergence() {
        stitchedCameraView.stitchedSeamsView.setCustomSetting("backseamConvergence",
                                                              stitchedCameraView.backseamConvergence,
                                                              QT_TR_NOOP("Adjust backseam"))
    }

    width: parent ? parent.width : 0
    implicitHeight: multiCameraGrid.height

    Connections {
        target: multiCameraView.cameraView
        function onFlippedCameraModelChanged() {
            console.log("flipping views: This view has flippedCameraModel: "
                        + multiCameraView.cameraView.flippedCameraModel)
            // Hidden and shown again, the panorama takes the sensors in their new order. Only a
            // view hidden here is shown again: the camera view's own states may hide it too.
            var hiddenHere = multiCameraView.stitchPreviewEnabled !== 0 && multiCameraView.visible
            if (hiddenHere)
                multiCameraView.visible = false
            for (var i = 0; i < flipMoves.length; ++i)
                cameraModel.move(flipMoves[i][0], flipMoves[i][1], 1)
            if (hiddenHere)
                multiCameraView.visible = true
        }
    }

    Image {
        id: patternSourceImage
        source: "images/pattern-exclude-zebra.png"
        visible: false
        smooth: false
    }

    Grid {
        id: multiCameraGrid
        columns: 4
        rows: 2
        spacing: 0
        anchors.horizontalCenter: parent.horizontalCenter
        opacity: 1 - multiCameraView.stitchPreviewEnabled
        visible: opacity > 0

        // Also when an ancestor shows it again: the cells take the sensors back from the panorama.
        onVisibleChanged: {
            if (!visible)
                return
            for (var i = 0; i < cameraRepeater.count; ++i)
                cameraRepeater.itemAt(i).activateCamera()
            multiCameraViewManager.forceRefresh()
        }

        Repeater {
            id: cameraRepeater
            model: cameraModel

            delegate: Viewfinder {
                id: viewfinder
                width: multiCameraView.cameraView.__cameraSideLength
                height: multiCameraView.cameraView.__cameraSideLength
                cameraView: multiCameraView.cameraView
                patternSourceImage: multiCameraView.patternSourceImage
                multiCameraViewManager: multiCameraView.multiCameraViewManager
                flippedCameraModel: multiCameraView.cameraView.flippedCameraModel
                onSingleCameraMode: multiCameraView.openCamera(viewfinder)
            }
        }
    }

    StitchedCameraView {
        id: stitchedCameraView
        property real maxWidth: Math.min(parent.width, parent.height * 2)
        rotation: multiCameraView.cameraView.flipViews ? 180 : 0
        anchors.centerIn: parent
        width: multiCameraView.cameraView.stitchModeMaximized ? parent.width : maxWidth
        height: width / 2
        opacity: multiCameraView.stitchPreviewEnabled
        visible: opacity > 0
        seamHighlights: stitchPreviewSeamHighlights
        backseamConvergence: multiCameraView.stitchPreviewBackseamConvergence
        showLefteye: multiCameraView.stitchPreviewLefteye
        showRighteye: multiCameraView.stitchPreviewRighteye
        cameraView: multiCameraView.cameraView
        viewControls: multiCameraView.viewControls
        multiCameraView: multiCameraView
        cameraModel: multiCameraView.cameraModel
        multiCameraViewManager: multiCameraView.multiCameraViewManager
    }

    Text {
        id: fpsRect
        text: "0"
        color: "yellow"
        font.pointSize: 20
        anchors.top: multiCameraView.top
        anchors.right: multiCameraView.right
        anchors.rightMargin: 16
    }
}
