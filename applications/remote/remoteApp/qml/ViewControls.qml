import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Layouts 1.1
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The camera view's control bar: source, level, rotation, freeze, illuminant override, exposure
// aids, view mode, eyes, seams, convergence and zoom. Almost every button shows a property of the
// camera view or of the live-source control and flips or calls it; the bar itself keeps only its
// visibility, the exposure aids' hover previews, the rule that one panel is open at a time and the
// seam-highlight toggle. A source button that cannot be used asks its host to explain why.
FloatingItem {
    id: viewControls

    // The camera view whose state the buttons show and whose operations they call, and its view
    // mode.
    required property Item cameraView
    required property QtObject viewMode
    // The view's main area and its hover timer: a toggle changed from elsewhere shows the floating
    // bar for the hover time.
    required property Item cameraViewContainer
    required property Timer hoverTimeout
    // The grid with the panorama, whose seams and convergence the stitching buttons change.
    required property Item multiCameraView
    property bool hmdIsAvailable: false
    property bool dockViewControls: false

    property bool hovered: false
    property bool viewEnabled: true
    property bool forceShow: false
    property bool overExposureHovered: false
    property bool underExposureHovered: false
    property bool middleExposureHovered: false
    property alias clipMiddleAdjustButton: clipMiddleAdjustButton
    property alias illuminantOverrideAdjustButton: illuminantOverrideAdjustButton
    property alias imageZoomExtendingButton: imageZoomExtendingButton
    property real rowX: viewControlsRow.x
    property bool isRemote: typeof gFrameSourceControl !== "undefined"
    property bool isReceivingFrames: isRemote ? !!__frameSource && __frameSource.receivingFrames : true
    property bool isPlayBackStream: isRemote && !!__frameSource && __frameSource.signalStatus === FrameSource.Streaming
                                    && __frameSource.streamType === FrameSource.PlaybackStream
    property bool enableTransitions: false
    // How long after creation the toggles settling from their bindings do not show the bar.
    property int startupDelay: 1000

    // A text that tells the operator why a control does nothing.
    signal helpMessage(string message)

    // The published live-source control, null while the name is published without one.
    readonly property var __frameSource: isRemote ? gFrameSourceControl : null
    readonly property bool __live: viewEnabled && isReceivingFrames

    opacity: 0

    // A toggle changed while the pointer is away from the view: show the floating bar for the
    // host's hover time.
    function buttonStateChanged() {
        if (!cameraViewContainer.containsMouse && !forceShow && !viewControlsStartupDelayTimer.running) {
            viewControls.hovered = true
            hoverTimeout.restart()
        }
    }

    // Closes the panels of the other two buttons, each flag before its button.
    function __closePanels(illuminant, zebra, zoom) {
        if (illuminant) {
            cameraView.illuminantOverrideExtended = false
            illuminantOverrideAdjustButton.extended = false
        }
        if (zebra) {
            cameraView.middleZebraExtended = false
            clipMiddleAdjustButton.extended = false
        }
        if (zoom) {
            cameraView.imageZoomExtended = false
            imageZoomExtendingButton.extended = false
        }
    }

    // The floating bar stays while the pointer is on one of its controls; docked it always shows.
    function __keepShown(shown) {
        if (!dockViewControls)
            viewControls.forceShow = shown
    }

    onIsReceivingFramesChanged: {
        if (!isReceivingFrames) {
            cameraView.middleZebraExtended = false
            clipMiddleAdjustButton.extended = false
            cameraView.illuminantOverrideExtended = false
            illuminantOverrideAdjustButton.extended = false
            cameraView.imageZoomExtended = false
            imageZoomExtendingButton.extended = false
        }
    }

    Timer {
        id: viewControlsStartupDelayTimer
        interval: viewControls.startupDelay
        running: true
        repeat: false
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: !dockViewControls
        onEntered: viewControls.__keepShown(true)
        onExited: viewControls.__keepShown(false)
    }

    RowLayout {
        id: viewControlsRow
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 6
        spacing: 24

        ExclusiveGroup { id: sourceGroup }
        ExclusiveGroup { id: eyeGroup }
        ExclusiveGroup { id: viewModeGroup }

        SorvantaIconButtonGroup {
            objectName: "sourceGroup"
            text: qsTr("SOURCE")
            visible: viewControls.isRemote
            enabled: visible
            Layout.alignment: Qt.AlignVCenter

            Item {
                width: wifiSourceButton.width
                height: wifiSourceButton.height
                SorvantaIconButton {
                    id: wifiSourceButton
                    objectName: "wifiSourceButton"
                    exclusiveGroup: sourceGroup
                    toggled: viewControls.isRemote && !!viewControls.__frameSource
                             && !!viewControls.__frameSource.activeFrameDevice
                             && viewControls.__frameSource.activeDeviceIsWifi
                    enabled: viewControls.isRemote && !!viewControls.__frameSource
                             && viewControls.__frameSource.wifiSourceAvailable
                    source: toggled ? "images/icon-wifi-preview-on.png" : "images/icon-wifi-preview-off.png"
                    onClicked: {
                        if (toggled)
                            gFrameSourceControl.setActiveFrameDevice(-1)
                        else
                            gFrameSourceControl.activateFirstWifiSource()
                    }
                }
                Rectangle {
                    id: wifiSourceButtonOverlay
                    objectName: "wifiSourceButtonOverlay"
                    anchors.fill: parent
                    z: 1
                    opacity: 0
                    enabled: !wifiSourceButton.enabled
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (viewControls.isRemote)
                                viewControls.helpMessage(
                                            qsTr("To monitor over WIFI, please connect to camera via WIFI first."))
                        }
                    }
                }
            }
            Item {
                width: bMSourceButton.width
                height: bMSourceButton.height
                SorvantaIconButton {
                    id: bMSourceButton
                    objectName: "bMSourceButton"
                    exclusiveGroup: sourceGroup
                    toggled: viewControls.isRemote && !!viewControls.__frameSource
                             && !!viewControls.__frameSource.activeFrameDevice
                             && viewControls.__frameSource.activeDeviceIsSdi
                    enabled: viewControls.isRemote && !!viewControls.__frameSource
                             && viewControls.__frameSource.sdiSourceAvailable
                    source: toggled ? "images/icon-sdi-preview-on.png" : "images/icon-sdi-preview-off.png"
                    onClicked: {
                        if (toggled)
                            gFrameSourceControl.setActiveFrameDevice(-1)
                        else
                            gFrameSourceControl.activateFirstSdiSource()
                    }
                }
                Rectangle {
                    id: bMSourceButtonOverlay
                    objectName: "bMSourceButtonOverlay"
                    anchors.fill: parent
                    z: 1
                    opacity: 0
                    enabled: !bMSourceButton.enabled
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (viewControls.isRemote)
                                viewControls.helpMessage(
                                            qsTr("To monitor over SDI, please install a SDI adapter first."))
                        }
                    }
                }
            }
        }

        SorvantaIconButtonGroup {
            objectName: "levelGroup"
            text: qsTr("LEVEL")
            visible: viewControls.isRemote
            enabled: viewControls.__live && !viewControls.isPlayBackStream
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: cameraAngleButton
                objectName: "cameraAngleButton"
                togglable: true
                enabled: !stillButton.toggled
                source: cameraView.enablePitchRoll ? "images/icon-spirit-level-34-selected.png"
                                                   : "images/icon-spirit-level-34.png"
                // A Binding, not a plain binding: the button's own click writes toggled.
                Binding {
                    target: cameraAngleButton
                    property: "toggled"
                    value: cameraView.enablePitchRoll
                }
                onClicked: {
                    cameraView.enablePitchRoll = !cameraView.enablePitchRoll
                    if (viewControls.__frameSource)
                        viewControls.__frameSource.enableMotionData(cameraView.enablePitchRoll)
                }
                onToggledChanged: viewControls.buttonStateChanged()
            }
        }

        SorvantaIconButtonGroup {
            objectName: "rotateGroup"
            text: qsTr("ROTATE")
            visible: viewControls.isRemote
            enabled: viewControls.__live
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: flipViewsButton
                objectName: "flipViewsButton"
                togglable: true
                source: cameraView.flipViews ? "images/icon-rotate-horizontal-back.png"
                                             : "images/icon-rotate-horizontal.png"
                Binding {
                    target: flipViewsButton
                    property: "toggled"
                    value: cameraView.flipViews
                }
                onClicked: cameraView.flipViews = toggled
            }
        }

        SorvantaIconButtonGroup {
            objectName: "freezeGroup"
            text: qsTr("FREEZE")
            visible: viewControls.isRemote && !!viewControls.__frameSource
            enabled: viewControls.__live
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: stillButton
                objectName: "stillButton"
                toggled: !!viewControls.__frameSource && viewControls.__frameSource.stillImageRequested
                source: toggled ? "images/icon-stillimage-34-selected.png" : "images/icon-stillimage-34.png"
                onClicked: gFrameSourceControl.stillImageRequested = !gFrameSourceControl.stillImageRequested
                onToggledChanged: {
                    // The frozen picture carries no motion: the level goes off, the reports stay as they are.
                    if (toggled && cameraView.enablePitchRoll)
                        cameraView.enablePitchRoll = false
                    viewControls.buttonStateChanged()
                }
            }
        }

        SorvantaIconButtonGroup {
            objectName: "illuminantGroup"
            text: qsTr("PREVIEW ILLUMINANT")
            visible: cameraView.illuminantOverrideVisible
            enabled: viewControls.__live && cameraView.illuminantOverrideEnabled
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: illuminantOverrideButton
                objectName: "illuminantOverrideButton"
                toggled: cameraView.illuminantOverrideToggled
                source: toggled ? "images/icon-illuminant-34-selected.png" : "images/icon-illuminant-34.png"
                onClicked: {
                    cameraView.illuminantOverrideToggled = !cameraView.illuminantOverrideToggled
                    illuminantOverrideAdjustButton.extended = false
                }
                onToggledChanged: viewControls.buttonStateChanged()
            }
            ExtendingButton {
                id: illuminantOverrideAdjustButton
                objectName: "illuminantOverrideAdjustButton"
                text: cameraView.illuminantOverrideValueUI + " K"
                extendingEnabled: illuminantOverrideButton.toggled
                onExtendedChanged: {
                    cameraView.illuminantOverrideExtended = extended
                    if (extended)
                        viewControls.__closePanels(false, true, true)
                }
                onEntered: viewControls.__keepShown(true)
                onExited: viewControls.__keepShown(false)
            }
        }

        SorvantaIconButtonGroup {
            id: clippingGroup
            objectName: "clippingGroup"
            text: qsTr("CLIPPING")
            enabled: viewControls.__live && !viewMode.sorvantaMode && !viewMode.hmdMode
                     && cameraView.clippingControlsEnabled
            Layout.alignment: Qt.AlignVCenter
            onEnabledChanged: {
                if (!enabled) {
                    cameraView.overExposureToggled = false
                    cameraView.underExposureToggled = false
                    cameraView.middleExposureToggled = false
                }
            }

            SorvantaIconButton {
                id: clipUpButton
                objectName: "clipUpButton"
                hoverEnabled: true
                toggled: cameraView.overExposureToggled
                source: toggled || isHovered ? "images/icon-clipping-high-34-selected.png"
                                             : "images/icon-clipping-high-34.png"
                onClicked: cameraView.toggleShowOverexposure()
                onToggledChanged: viewControls.buttonStateChanged()
                onEntered: {
                    viewControls.__keepShown(true)
                    viewControls.overExposureHovered = true
                }
                onExited: {
                    viewControls.__keepShown(false)
                    viewControls.overExposureHovered = false
                }
            }
            SorvantaIconButton {
                id: clipDownButton
                objectName: "clipDownButton"
                hoverEnabled: true
                toggled: cameraView.underExposureToggled
                source: toggled || isHovered ? "images/icon-clipping-low-34-selected.png"
                                             : "images/icon-clipping-low-34.png"
                onClicked: cameraView.toggleShowUnderexposure()
                onToggledChanged: viewControls.buttonStateChanged()
                onEntered: {
                    viewControls.__keepShown(true)
                    viewControls.underExposureHovered = true
                }
                onExited: {
                    viewControls.__keepShown(false)
                    viewControls.underExposureHovered = false
                }
            }
            SorvantaIconButton {
                id: clipMiddleButton
                objectName: "clipMiddleButton"
                hoverEnabled: true
                toggled: cameraView.middleExposureToggled
                source: toggled || isHovered ? "images/icon-zebra-34-selected.png" : "images/icon-zebra-34.png"
                onClicked: cameraView.toggleShowMiddleexposure()
                onToggledChanged: viewControls.buttonStateChanged()
                onEntered: {
                    viewControls.__keepShown(true)
                    viewControls.middleExposureHovered = true
                }
                onExited: {
                    viewControls.__keepShown(false)
                    viewControls.middleExposureHovered = false
                }
            }
            ExtendingButton {
                id: clipMiddleAdjustButton
                objectName: "clipMiddleAdjustButton"
                text: cameraView.middleZebraValueMin + "-" + cameraView.middleZebraValueMax
                extendingEnabled: clipMiddleButton.toggled
                onExtendedChanged: {
                    cameraView.middleZebraExtended = extended
                    if (extended)
                        viewControls.__closePanels(true, false, true)
                }
                onEntered: viewControls.__keepShown(true)
                onExited: viewControls.__keepShown(false)
            }
        }

        SorvantaIconButtonGroup {
            objectName: "viewModeGroup"
            text: qsTr("VIEW-MODE")
            enabled: viewControls.__live
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: rectilinearButton
                objectName: "rectilinearButton"
                exclusiveGroup: viewModeGroup
                toggled: viewMode.sorvantaMode || viewMode.multiCameraStitchPreviewMode
                enabled: !viewMode.hmdMode && !cameraView.forcedToPannableMode
                source: toggled ? "images/icon-rectilinear-34-selected.png" : "images/icon-rectilinear-34.png"
                onClicked: cameraView.enableStitchPreview()
                onToggledChanged: viewControls.buttonStateChanged()
            }
            SorvantaIconButton {
                id: fisheyeButton
                objectName: "fisheyeButton"
                exclusiveGroup: viewModeGroup
                toggled: cameraView.fisheyeEnabled && !cameraView.stitchPreviewEnabled
                enabled: !viewMode.hmdMode && !cameraView.forcedToPannableMode
                source: toggled ? "images/icon-fisheye-34-selected.png" : "images/icon-fisheye-34.png"
                onClicked: cameraView.enableFisheye()
                onToggledChanged: viewControls.buttonStateChanged()
            }
            Item {
                width: hmdButton.width
                height: hmdButton.height
                SorvantaIconButton {
                    id: hmdButton
                    objectName: "hmdButton"
                    exclusiveGroup: viewModeGroup
                    toggled: cameraView.hmdEnabled
                    enabled: hmdIsAvailable
                    source: toggled ? "images/icon-hmd-on.png" : "images/icon-hmd-off.png"
                    onClicked: {
                        if (viewMode.hmdMode)
                            cameraView.disableHmd()
                        else
                            cameraView.enableHmd()
                    }
                    onToggledChanged: viewControls.buttonStateChanged()
                }
                MouseArea {
                    id: hmdButtonOverlay
                    objectName: "hmdButtonOverlay"
                    anchors.fill: parent
                    enabled: !hmdIsAvailable
                    onClicked: hmdNotActive.active = true
                }
            }
        }

        SorvantaIconButtonGroup {
            objectName: "eyesGroup"
            text: qsTr("EYES")
            enabled: viewControls.__live && cameraView.stitchPreviewEnabled
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: leftEyeButton
                objectName: "leftEyeButton"
                exclusiveGroup: eyeGroup
                toggled: cameraView.stitchPreviewLefteye
                source: toggled ? "images/icon-lefteye-34-selected.png" : "images/icon-lefteye-34.png"
                onClicked: cameraView.enableStitchPreviewLefteye()
                onToggledChanged: viewControls.buttonStateChanged()
            }
            SorvantaIconButton {
                id: rightEyeButton
                objectName: "rightEyeButton"
                exclusiveGroup: eyeGroup
                toggled: cameraView.stitchPreviewRighteye
                source: toggled ? "images/icon-righteye-34-selected.png" : "images/icon-righteye-34.png"
                onClicked: cameraView.enableStitchPreviewRighteye()
                onToggledChanged: viewControls.buttonStateChanged()
            }
        }

        SorvantaIconButtonGroup {
            objectName: "seamsGroup"
            text: qsTr("SEAMS")
            contentSpacing: 2
            enabled: viewControls.__live && cameraView.stitchPreviewEnabled
            Layout.alignment: Qt.AlignVCenter
            // The highlights are drawn only while the stitched preview is live and the toggle is on;
            // the toggle keeps its state meanwhile.
            onEnabledChanged: {
                if (enabled && seamHighlighButton.toggled)
                    cameraView.enableStitchPreviewHighlights()
                else
                    cameraView.disableStitchPreviewHighlights()
            }

            SorvantaIconButton {
                id: seamHighlighButton
                objectName: "seamHighlighButton"
                togglable: true
                source: toggled ? "images/icon-seams-34-selected.png" : "images/icon-seams-34.png"
                onClicked: {
                    if (toggled)
                        cameraView.enableStitchPreviewHighlights()
                    else
                        cameraView.disableStitchPreviewHighlights()
                }
                onToggledChanged: viewControls.buttonStateChanged()
            }
            SorvantaIconButton {
                objectName: "seamResetButton"
                implicitWidth: 20
                implicitHeight: 20
                // The picture is the 34-pixel reset sign; its ring lies inside the middle 20 pixels.
                clip: true
                anchors.verticalCenter: seamHighlighButton.verticalCenter
                enabled: seamHighlighButton.toggled
                source: pressed ? "images/icon-seams-reset-34-pressed.png" : "images/icon-seams-reset-34.png"
                onClicked: multiCameraView.stitchedCameraView.resetSeamsPositions()
            }
        }

        Item {
            id: convergenceItem
            visible: !viewControls.isRemote
            implicitWidth: convergenceSlider.width
            Layout.fillHeight: true

            SingleSlider {
                id: convergenceSlider
                objectName: "convergenceSlider"
                width: 80
                implicitWidth: width
                min: 1.0
                max: 1.09
                value: 1.0
                isOverlay: true
                anchors.top: parent.top
                anchors.topMargin: 18
                anchors.bottom: parent.bottom
                opacity: cameraView.stitchPreviewEnabled ? 1 : Style.color.disabled
                Behavior on opacity {
                    NumberAnimation {
                        duration: Style.animations.disableAnimationDuration
                        easing.type: Easing.InOutSine
                    }
                }
                onValueChanged: cameraView.setStitchPreviewBackseamConvergence(value, false)
                onValueModifiedByUser: cameraView.setStitchPreviewBackseamConvergence(value, true)
                onEntered: viewControls.__keepShown(true)
                onExited: viewControls.__keepShown(false)

                Binding {
                    target: convergenceSlider
                    property: "value"
                    value: multiCameraView.stitchPreviewBackseamConvergence
                }

                SorvantaText {
                    id: convergenceValueItem
                    objectName: "convergenceValueItem"
                    anchors.left: parent.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 10
                    font.capitalization: Font.AllUppercase
                    text: convergenceSlider.value.toFixed(3)
                }
                SorvantaText {
                    objectName: "convergenceTitle"
                    anchors.bottom: parent.top
                    anchors.bottomMargin: 5
                    x: (convergenceSlider.width + 10 + convergenceValueItem.width - width) / 2
                    color: Style.color.foregroundBrightT
                    font.pixelSize: 10
                    font.capitalization: Font.AllUppercase
                    text: qsTr("BACKSEAM CONVERGENCE")
                }
                // The dimmed slider takes no presses.
                MouseArea {
                    anchors.fill: parent
                    enabled: !cameraView.stitchPreviewEnabled
                }
            }
        }

        // Room for the convergence read-out that lies right of the slider.
        Item {
            visible: convergenceSlider.visible
            implicitWidth: 1
            implicitHeight: 1
        }

        SorvantaIconButtonGroup {
            objectName: "imageZoomGroup"
            text: qsTr("IMAGE ZOOM")
            visible: !viewControls.isRemote
            enabled: viewControls.__live && (cameraView.stitchPreviewEnabled || viewMode.singleCameraFisheyeMode)
            Layout.alignment: Qt.AlignVCenter

            SorvantaIconButton {
                id: previewMaximizeButton
                objectName: "previewMaximizeButton"
                // Zoomed or panned away from the automatic fit: the first press only re-fits.
                property bool notSelected: viewMode.singleCameraFisheyeMode && !cameraView.fisheyeAtAuto
                toggled: viewMode.singleCameraFisheyeMode ? cameraView.fisheyeModeMaximized
                                                          : cameraView.stitchModeMaximized
                enabled: cameraView.stitchPreviewEnabled || viewMode.singleCameraFisheyeMode
                source: toggled ? (notSelected ? "images/icon-contract-34.png" : "images/icon-contract-34-selected.png")
                                : (notSelected ? "images/icon-expand-34.png" : "images/icon-expand-34-selected.png")
                onClicked: {
                    if (viewMode.singleCameraFisheyeMode) {
                        if (!notSelected)
                            cameraView.fisheyeModeMaximized = !cameraView.fisheyeModeMaximized
                        cameraView.viewControlsImageZoom.fitToHeight()
                        cameraView.singleCameraView.resetToCenter()
                    } else {
                        cameraView.stitchModeMaximized = !cameraView.stitchModeMaximized
                    }
                    viewControls.buttonStateChanged()
                }
            }
            ExtendingButton {
                id: imageZoomExtendingButton
                objectName: "imageZoomExtendingButton"
                width: 40
                text: cameraView.zoomLevelPercentage + "%"
                extendingEnabled: true
                enabled: viewMode.singleCameraFisheyeMode
                onExtendedChanged: {
                    cameraView.imageZoomExtended = extended
                    if (extended)
                        viewControls.__closePanels(true, true, false)
                }
                onEntered: viewControls.__keepShown(true)
                onExited: viewControls.__keepShown(false)
            }
        }
    }

    SorvantaHMDWarning {
        id: hmdNotActive
        objectName: "hmdNotActive"
        active: false
    }

    states: State {
        name: "show"
        when: viewControls.hovered || viewControls.forceShow
        PropertyChanges { target: viewControls; opacity: 1 }
    }
    transitions: Transition {
        to: "show"
        reversible: true
        enabled: viewControls.enableTransitions
        NumberAnimation {
            property: "opacity"
            duration: cameraView.animationDuration
            easing.type: Easing.InOutSine
        }
    }

    Component.onCompleted: {
        enableTransitions = true
        // The dialog covers the area the host gives for dialogs, not the bar.
        if (cameraView.dialogContainer)
            hmdNotActive.parent = cameraView.dialogContainer
    }
}
