import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// One cell of the sensor grid: a dark circle while there is no picture, the sensor's live picture,
// the exposure aids and the grid over it, and the sensor's caption. A double click on a cell with
// a caption asks for that sensor alone. Reads its row of the sensor table as a delegate does, and
// gFrameSourceControl.
Item {
    id: itemRoot

    // Set by the grid that makes the cell (a delegate keeps its row's names only without required
    // properties): the camera view whose aids, grid and flip it shows, the zebra pattern of the
    // exposure aids, and the manager that paints the picture.
    property Item cameraView: null
    property Item patternSourceImage: null
    property var multiCameraViewManager: null
    // The camera hangs upside down: the captions are those of the flipped layout.
    property bool flippedCameraModel: false

    property alias view: view
    property int index: model.index
    property int fisheyeTextureWidth: fisheye.textureWidth
    property bool hasTexture: fisheye.hasTexture

    signal singleCameraMode()

    function activateCamera() {
        fisheye.activateCamera()
    }

    Item {
        id: viewContainer
        anchors.fill: parent
        anchors.margins: 2

        Item {
            id: view

            property int sourceId: model.sourceId
            property int camera: itemRoot.multiCameraViewManager.convertSourceId(model.sourceId)

            function enableSingleViewMode() {
                singleView = true
            }

            function disableSingleViewMode() {
                singleView = false
            }

            width: parent.width
            height: parent.height

            Item {
                id: viewFinder
                anchors.fill: parent

                Rectangle {
                    id: viewFinderBackground
                    anchors.fill: parent
                    anchors.margins: 2
                    color: "#2e2f2f"
                    radius: width / 2
                    opacity: itemRoot.cameraView.fisheyeEnabled && !itemRoot.cameraView.viewEnabled ? 1 : 0
                    visible: opacity !== 0

                    // The durations are read before the change: the circle shows at once, and
                    // stays 2 s after a picture is enabled before it fades.
                    Behavior on opacity {
                        SequentialAnimation {
                            PauseAnimation { duration: viewFinderBackground.opacity > 0 ? 2000 : 0 }
                            NumberAnimation {
                                duration: viewFinderBackground.opacity > 0 ? 200 : 0
                                easing.type: Easing.InOutQuad
                            }
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 2
                        color: "transparent"
                        radius: width / 2
                        border.width: 3
                        border.color: Style.color.immersive
                    }
                }

                ViewfinderImageLive {
                    id: fisheye
                    sourceId: view.sourceId
                    multiCameraViewManager: itemRoot.multiCameraViewManager
                    viewEnabled: itemRoot.cameraView.viewEnabled
                    // The aids and the grid work on a captured texture of the picture.
                    property bool cacheFisheye: itemRoot.cameraView.showUnderexposure || itemRoot.cameraView.showOverexposure
                                                || itemRoot.cameraView.showMiddleexposure || itemRoot.cameraView.enableGrid
                    visible: !cacheFisheye
                    rotation: itemRoot.cameraView.flipViews ? 180 : 0
                }

                // Turned with the live item, so that a flipped picture stays flipped while only the
                // grid is on.
                ShaderEffectSource {
                    id: fisheyeSource
                    anchors.fill: fisheye
                    sourceItem: fisheye.cacheFisheye ? fisheye : null
                    hideSource: true
                    rotation: fisheye.rotation
                }

                ViewfinderShaderEffect {
                    id: viewFinderShaderEffect
                    anchors.fill: fisheye
                    rotation: fisheye.rotation
                    source: fisheyeSource
                    patternSource: itemRoot.patternSourceImage
                    opacity: 1.0
                    visible: itemRoot.cameraView.showUnderexposure || itemRoot.cameraView.showOverexposure || itemRoot.cameraView.showMiddleexposure
                    overexposureLimit: 1.1
                    underexposureLimit: -0.1
                    middleZebraValueMin: itemRoot.cameraView.showMiddleexposure ? itemRoot.cameraView.middleZebraValueMin / 100 : -0.1
                    middleZebraValueMax: itemRoot.cameraView.showMiddleexposure ? itemRoot.cameraView.middleZebraValueMax / 100 : -0.1
                }

                GridShaderEffect {
                    anchors.fill: fisheye
                    source: fisheyeSource
                    visible: itemRoot.cameraView.enableGrid
                }

                StateGroup {
                    states: State {
                        name: "showUnderexposure"
                        when: itemRoot.cameraView.showUnderexposure
                        PropertyChanges { target: viewFinderShaderEffect; underexposureLimit: 0.03 }
                    }
                }

                StateGroup {
                    states: State {
                        name: "showOverexposure"
                        when: itemRoot.cameraView.showOverexposure
                        PropertyChanges { target: viewFinderShaderEffect; overexposureLimit: 0.99 }
                    }
                }
            }

            FloatingItem {
                id: headerContainer
                width: 80
                height: 24
                anchors.top: view.top
                anchors.topMargin: 8
                anchors.horizontalCenter: view.horizontalCenter
                opacity: itemRoot.cameraView.viewEnabled ? 1.0 : 0.3

                SorvantaText {
                    id: cameraText
                    text: itemRoot.flippedCameraModel ? model.flippedCameraText : model.cameraText
                    color: Style.color.foregroundBrightT
                    style: Text.Outline
                    styleColor: "#60000000"
                    font.pixelSize: 12
                    font.family: SorvantaFonts.lightText.name
                    font.weight: Font.Light
                    verticalAlignment: Qt.AlignBottom
                    anchors.top: headerContainer.top
                    anchors.topMargin: 4
                    anchors.horizontalCenter: headerContainer.horizontalCenter
                    visible: (!itemRoot.cameraView.isRemote && fisheye.hasTexture)
                             || (itemRoot.cameraView.isRemote && (fisheye.hasTexture
                                                         || (!!gFrameSourceControl
                                                             && gFrameSourceControl.signalStatus === FrameSource.NoSignal)))
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: cameraText.visible
        onDoubleClicked: itemRoot.singleCameraMode()
    }
}
