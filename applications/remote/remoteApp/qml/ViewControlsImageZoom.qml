import QtQuick 2.4
import "qrc:/"

// The zoom factor of the enlarged single-sensor picture, in percent, with the automatic fit: the
// largest factor whose picture still fits the container.
FloatingPanel {
    id: rootItem

    property real zoomLevel: zoomSliderRoot.valueArray[_currentZoomLevel]
    property int zoomLevelPercentage: Math.round(100 * zoomLevel)
    property bool isAtAutoZoomLevel: getAutoHeight() === _currentZoomLevel
    property real fisheyeTextureWidth: 2048
    property real containerHeight: 2048
    property int _currentZoomLevel: 3
    property bool _zoomedOutMax: _currentZoomLevel <= 0
    property bool _zoomedInMax: _currentZoomLevel >= zoomSliderRoot.valueArray.length - 1

    function zoomIn() {
        if (!_zoomedInMax)
            zoomSliderRoot.sliderComponent.value = zoomSliderRoot.sliderComponent.value + 1
    }

    function zoomOut() {
        if (!_zoomedOutMax)
            zoomSliderRoot.sliderComponent.value = zoomSliderRoot.sliderComponent.value - 1
    }

    function fitToHeight() {
        zoomSliderRoot.sliderComponent.value = getAutoHeight()
    }

    // Index 0 also when every factor fits: the fit is meant for pictures larger than the container.
    function getAutoHeight() {
        var factors = zoomSliderRoot.valueArray
        for (var i = 0; i < factors.length; ++i) {
            if (factors[i] * fisheyeTextureWidth > containerHeight)
                return Math.max(0, i - 1)
        }
        return 0
    }

    SorvantaSliderLabeled {
        id: zoomSliderRoot

        property int value: sliderComponent.value
        property var valueArray: [0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1, 1.25, 1.5, 2, 3]

        y: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        label1Text: "IMAGE ZOOM"
        label2Text: "%"
        valueText: rootItem.zoomLevelPercentage
        sliderComponent.value: 2
        sliderComponent.min: 0
        sliderComponent.max: valueArray.length > 0 ? valueArray.length - 1 : 0
        sliderComponent.stepSize: 1
        sliderComponent.isOverlay: true

        onValueChanged: rootItem._currentZoomLevel = sliderComponent.value
    }
}
