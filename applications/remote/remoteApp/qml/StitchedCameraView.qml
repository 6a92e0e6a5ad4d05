import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Layouts 1.1
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The stitched preview: both eyes' panoramas kept as textures, the shown eye panned with
// wrap-around, the exposure aids and the grid drawn over it, and the seam overlay on top, which
// holds the seams, the widths and the pan.
Item {
    id: stitchedCameraView

    // The camera view whose exposure aids, grid, flip and seams it shows, the bar whose opacity the
    // sector labels follow, the grid it stands in (its height and zebra pattern), the sensor table
    // and the manager that paints the sensors.
    required property Item cameraView
    required property Item viewControls
    required property Item multiCameraView
    required property ListModel cameraModel
    property var multiCameraViewManager: null

    property bool seamHighlights: false
    property real backseamConvergence: 1.0
    property bool seamSmoothing: true
    property real seam1midpoint: stitchedSeamsView.seamMidPoints[0]
    property real seam2midpoint: stitchedSeamsView.seamMidPoints[1]
    property real seam3midpoint: stitchedSeamsView.seamMidPoints[2]
    property real seam4midpoint: stitchedSeamsView.seamMidPoints[3]
    property real seam1width: stitchedSeamsView.seamWidths[0]
    property real seam2width: stitchedSeamsView.seamWidths[1]
    property real seam3width: stitchedSeamsView.seamWidths[2]
    property real seam4width: stitchedSeamsView.seamWidths[3]
    property bool showLefteye: true
    property bool showRighteye: !showLefteye
    property real cameraConvergence1: 1.0
    property real cameraConvergence2: 1.0
    property real cameraConvergence3: 1.0
    property real cameraConvergence4: 1.0
    property alias stitchedSeamsView: stitchedSeamsView

    // The shown eye takes the sensors over.
    function activateCameras() {
        if (showLefteye)
            previewStichedViewLeft.activateCameras()
        if (showRighteye)
            previewStichedViewRight.activateCameras()
    }

    function centerView() {
        stitchedSeamsView.offset = 0
    }

    function resetSeamsPositions() {
        stitchedSeamsView.seamsUpdatingExternally = true
        stitchedSeamsView.seamMidPoints = stitchedSeamsView.seamMidPointsDefault.slice()
        stitchedSeamsView.seamWidths = stitchedSeamsView.seamWidthsDefault.slice()
        stitchedSeamsView.updateSeams(true)
    }

    onVisibleChanged: {
        if (visible)
            activateCameras()
    }
    onShowLefteyeChanged: activateCameras()
    onShowRighteyeChanged: activateCameras()

    // The right eye cuts at the first three seams, the left eye at the last three.
    StitchedImage {
        id: previewStichedViewRight
        anchors.fill: parent
        opacity: 0.0
        layer.enabled: true
        layer.smooth: true
        seam1midpoint: stitchedCameraView.seam1midpoint
        seam1width: stitchedCameraView.seam1width
        seam2midpoint: stitchedCameraView.seam2midpoint
        seam2width: stitchedCameraView.seam2width
        seam3midpoint: stitchedCameraView.seam3midpoint
        seam3width: stitchedCameraView.seam3width
        cameraConvergence1: stitchedCameraView.cameraConvergence1
        cameraConvergence2: stitchedCameraView.cameraConvergence2
        cameraConvergence3: stitchedCameraView.cameraConvergence3
        cameraConvergence4: stitchedCameraView.cameraConvergence4
        backseamConvergence: stitchedCameraView.backseamConvergence
        seamSmoothing: stitchedCameraView.seamSmoothing
        cameraModel: stitchedCameraView.cameraModel
        multiCameraViewManager: stitchedCameraView.multiCameraViewManager
    }

    StitchedImage {
        id: previewStichedViewLeft
        anchors.fill: parent
        opacity: 0.0
        layer.enabled: true
        layer.smooth: true
        seam1midpoint: stitchedCameraView.seam2midpoint
        seam1width: stitchedCameraView.seam2width
        seam2midpoint: stitchedCameraView.seam3midpoint
        seam2width: stitchedCameraView.seam3width
        seam3midpoint: stitchedCameraView.seam4midpoint
        seam3width: stitchedCameraView.seam4width
        cameraConvergence1: stitchedCameraView.cameraConvergence1
        cameraConvergence2: stitchedCameraView.cameraConvergence2
        cameraConvergence3: stitchedCameraView.cameraConvergence3
        cameraConvergence4: stitchedCameraView.cameraConvergence4
        backseamConvergence: stitchedCameraView.backseamConvergence
        seamSmoothing: stitchedCameraView.seamSmoothing
        cameraModel: stitchedCameraView.cameraModel
        multiCameraViewManager: stitchedCameraView.multiCameraViewManager
    }

    // Turns the panorama about the vertical axis: a column that leaves one side comes back on the
    // other.
    ShaderEffect {
        id: pannablePreviewStichedView

        property real relativeOffset: -stitchedSeamsView.relativeOffset
        property variant source: stitchedCameraView.showLefteye ? previewStichedViewLeft : previewStichedViewRight

        anchors.fill: source
        opacity: 0.0
        layer.enabled: true
        layer.smooth: true

        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform sampler2D source;
            uniform highp float relativeOffset;
            uniform lowp float qt_Opacity;
            void main() {
                gl_FragColor = texture2D(source, vec2(fract(qt_TexCoord0.x + relativeOffset), qt_TexCoord0.y)) * qt_Opacity;
            }"
    }

    // What is seen: the panned panorama through the exposure aids, which pass it unchanged while
    // all of them are off.
    ViewfinderShaderEffect {
        id: viewFinderShaderEffect
        anchors.fill: pannablePreviewStichedView
        source: pannablePreviewStichedView
        patternSource: multiCameraView.patternSourceImage
        opacity: 1.0
        overexposureLimit: cameraView.showOverexposure ? 0.99 : 1.1
        underexposureLimit: cameraView.showUnderexposure ? 0.03 : -0.1
        middleZebraValueMin: cameraView.showMiddleexposure ? cameraView.middleZebraValueMin / 100 : -0.1
        middleZebraValueMax: cameraView.showMiddleexposure ? cameraView.middleZebraValueMax / 100 : -0.1
    }

    GridShaderEffect {
        anchors.fill: pannablePreviewStichedView
        source: pannablePreviewStichedView
        visible: cameraView.enableGrid
    }

    StitchedSeamsView {
        id: stitchedSeamsView
        anchors.centerIn: parent
        height: stitchedCameraView.multiCameraView.height
        width: parent.width
        showSeams: stitchedCameraView.seamHighlights
        cameraLabelsOpacity: showSeams ? 1 : viewControls.isRemote ? 0 : viewControls.opacity
        showLefteye: stitchedCameraView.showLefteye
        asset: stitchedCameraView.cameraView.stitchSeamsAsset
        viewIsFlipped: stitchedCameraView.cameraView.flipViews
        cameraView: stitchedCameraView.cameraView
        multiCameraView: stitchedCameraView.multiCameraView
    }
}
