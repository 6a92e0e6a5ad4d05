import QtQuick 2.4
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The AUDIO MONITORING group of the side panel: the operator's monitoring gain of the live picture
// in decibels, 0 to 20 in steps of 0.2, and automatic gain. It only holds the values; the preview
// area hands them to the audio player.
SorvantaGroupHeader {
    id: audioGroup

    // While a stream runs, or while the camera is connected and not capturing: a camera that
    // captures with no stream to listen to has nothing to monitor.
    readonly property bool audioGainSliderEnabled: (!!gFrameSourceControl
                                                    && gFrameSourceControl.signalStatus === FrameSource.Streaming)
                                                   || (!!gCameraManager
                                                       && gCameraManager.connectionStatus === CameraManager.Connected
                                                       && !!gCameraManager.activeCaptureDevice
                                                       && !gCameraManager.activeCaptureDevice.capturing)
    property alias audioGainSlider: audioGainSlider
    property alias audioGainValue: audioGainSlider.value
    property alias audioAutoGain: audioGainSlider.autoGainToggled

    label: qsTr("AUDIO MONITORING")
    enabled: audioGainSliderEnabled
    onEnabledChanged: {
        if (!enabled)
            isOpen = false
    }

    Column {
        width: parent.width

        SorvantaAudioSlider {
            id: audioGainSlider
            objectName: "audioGainSlider"

            property real value: sliderComponent.value

            width: parent.width - 80
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: audioGroup.audioGainSliderEnabled
            togglableAutoGain: true
            label1Text: qsTr("Gain")
            label2Text: qsTr("dB")
            sliderComponent.min: 0
            sliderComponent.max: 20
            sliderComponent.value: 10
            valueText: sliderComponent.value.toFixed(1)
        }
    }
}
