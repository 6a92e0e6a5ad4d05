import QtQuick 2.4
import XVT 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The live preview's readouts at the right end of the status bar, one at a time: "Rendering" with
// running dots while a still image is made, "HiRes" once it shows, else the frame rate of an SDI
// preview or the latency of a Wi-Fi one while a live stream arrives.
Item {
    Text {
        id: stillImageRenderingText
        objectName: "stillImageRenderingText"
        text: qsTr("Rendering")
        color: Style.color.foreground
        font.family: SorvantaFonts.regularText.name
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 10
        visible: !!gFrameSourceControl && gFrameSourceControl.stillImageRequested
                 && !gFrameSourceControl.hiResImageShown

        // The dots grow into the margin on the right of the word.
        SorvantaText {
            id: animationDot
            objectName: "animationDot"
            color: Style.color.foreground
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.right
            Timer {
                interval: 300
                repeat: true
                // Only while the dots are shown: hidden, they need no ticks.
                running: animationDot.visible
                onTriggered: animationDot.text = animationDot.text.length >= 3 ? "" : animationDot.text + "."
            }
        }
    }

    SorvantaText {
        id: stillImageText
        objectName: "stillImageText"
        text: qsTr("HiRes")
        color: Style.color.foreground
        font.family: SorvantaFonts.regularText.name
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        visible: !!gFrameSourceControl && gFrameSourceControl.stillImageRequested
                 && gFrameSourceControl.hiResImageShown
    }

    SorvantaText {
        id: fpsText
        objectName: "fpsText"
        property bool isWifiPreview: !!gFrameSourceControl && gFrameSourceControl.activeDeviceIsWifi
        color: Style.color.foreground
        font.family: SorvantaFonts.regularText.name
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        visible: !stillImageText.visible && !stillImageRenderingText.visible && !!gFrameSourceControl
                 && gFrameSourceControl.signalStatus === FrameSource.Streaming
                 && gFrameSourceControl.streamType === FrameSource.LiveStream
        text: !gFrameSourceControl ? ""
              : isWifiPreview ? qsTr("Wifi preview: %1s latency").arg(gFrameSourceControl.latency)
                              : qsTr("SDI preview: %1fps").arg(Number(gFrameSourceControl.fps).toFixed(1))
    }
}
