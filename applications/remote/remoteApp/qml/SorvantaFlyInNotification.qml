import QtQuick 2.5
import QtGraphicalEffects 1.0
import "qrc:/SorvantaStyles"

// A light message bubble with a glow that shows one short message over other content. Every
// change of the text is animated (the old message shrinks out, the new one grows in), the bubble
// is invisible while the text is empty, and showMessage can hide the message after a while.
Rectangle {
    id: root

    property string text: ""
    property alias textColor: additionalInfoText.color
    property int backgroundBorderWidth: 1
    property int maxLineCount: 4
    property int elideWidth: 500
    readonly property int _backgroundRadius: 4
    readonly property int _shadowRadius: 10

    // Without a duration the message stays, and a hide still pending from before is cancelled.
    function showMessage(message, duration) {
        text = message
        if (duration === undefined) {
            messageHideTimer.stop()
        } else {
            messageHideTimer.interval = duration
            messageHideTimer.restart()
        }
    }

    width: additionalInfoText.width + 60
    height: additionalInfoText.height + 50
    color: Style.color.backgroundDialog
    visible: text !== ""
    radius: _backgroundRadius
    border.width: backgroundBorderWidth
    border.color: Style.color.foregroundBright
    anchors.margins: _shadowRadius

    // The glow's shader needs the compatibility profile.
    layer.enabled: OpenGLInfo.profile !== OpenGLInfo.CoreProfile
    layer.effect: Glow {
        radius: root._shadowRadius
        samples: root._shadowRadius * 2
        color: Style.color.dialogShadow
        source: root
        transparentBorder: true
        cached: true
    }

    Behavior on text {
        SequentialAnimation {
            ParallelAnimation {
                NumberAnimation {
                    target: root
                    property: "opacity"
                    to: 0
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: root
                    property: "scale"
                    to: 0.9
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
            PropertyAction {
                target: root
                property: "text"
            }
            ParallelAnimation {
                NumberAnimation {
                    target: root
                    property: "opacity"
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
                NumberAnimation {
                    target: root
                    property: "scale"
                    to: 1
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }

    Timer {
        id: messageHideTimer
        interval: 5000
        repeat: false
        running: false
        onTriggered: root.text = ""
    }

    TextMetrics {
        id: textMetrics
        font.family: additionalInfoText.font.family
        elide: Text.ElideNone
        elideWidth: root.elideWidth
        text: root.text
    }

    SorvantaDialogText {
        id: additionalInfoText
        type: bt1
        anchors.centerIn: parent
        width: textMetrics.advanceWidth
        text: textMetrics.elidedText
        color: Style.color.dialogForegroundDark
        maximumLineCount: root.maxLineCount
        textFormat: Text.StyledText
        wrapMode: Text.WordWrap
    }
}
