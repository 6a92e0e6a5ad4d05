import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A circular gauge: value, a fraction of a full turn, lights an arc of a thin ring that starts at
// 12 o'clock and grows counter-clockwise, coloured ok, warning or critical by the two levels (or by
// a forced state). A large value text in the middle, a caption under it, an optional title above
// it, a tick on the ring for each level, and two dots that show, while the pointer is over the
// gauge, which of the user's two displays is active. A click only emits clicked(): the user
// decides what the two displays are.
Item {
    id: root

    property real value: 0
    property alias valueTransitionEnabled: valueTransition.enabled
    property string valueText: _value
    property string text: ""
    property string title: ""
    property bool initialMode: true
    property bool modeToggleEnabled: true
    property int valueState: overrideValueState === valueStateInvalid ? _currentValueState : overrideValueState
    property int valueStateOk: 0
    property int valueStateWarning: 1
    property int valueStateCritical: 2
    property int valueStateInvalid: -1
    property int overrideValueState: valueStateInvalid
    property alias valueTextItem: valueTextItem
    property alias textTextItem: textTextItem
    property real valueWarningLevel: 0
    property real valueCriticalLevel: 0

    // The arc glides; the state follows value at once, so the colour changes before the arc arrives.
    property real _value: value
    property int _currentValueState: value > valueWarningLevel ? valueStateOk
                                                               : (value > valueCriticalLevel ? valueStateWarning
                                                                                             : valueStateCritical)

    signal clicked

    width: circleBarBackground.width
    height: circleBarBackground.height

    Behavior on _value {
        id: valueTransition
        SmoothedAnimation {
            velocity: 0.7
            easing.type: Easing.InOutSine
        }
    }

    // Only the texture of the track: the ring and, rotated copies of it, a tick at each level.
    Image {
        id: circleBarBackground
        source: "images/circle-bar-background.png"
        // Seen only through the texture (hideSource): the children of an invisible item
        // would be left out of it, and with them the ticks.
        visible: true

        Image {
            id: circleBarBackgroundWarning
            source: "images/circle-bar-background.png"
            rotation: -root.valueWarningLevel * 360
            visible: root.valueWarningLevel > 0
        }
        Image {
            id: circleBarBackgroundCritical
            source: "images/circle-bar-background.png"
            rotation: -root.valueCriticalLevel * 360
            visible: root.valueCriticalLevel > 0
        }
    }

    // The dim track, and the texture that the arc tints.
    ShaderEffectSource {
        id: shaderSource
        sourceItem: circleBarBackground
        anchors.fill: circleBarBackground
        hideSource: true
        opacity: 0.2
    }

    Text {
        id: valueTextItem
        text: root.valueText
        color: ringBarItem.barColor
        anchors.centerIn: root
        font.pixelSize: 42
        font.family: SorvantaFonts.lightHeadline.name
        font.weight: Font.Light
    }

    Text {
        id: textTextItem
        text: root.text
        color: "#ffffff"
        opacity: 0.3
        anchors.centerIn: root
        anchors.verticalCenterOffset: root.height * 0.24
        font.pixelSize: 11
        font.family: SorvantaFonts.regularText.name
    }

    Text {
        id: titleTextItem
        text: root.title
        visible: root.title.length > 0
        color: "#ffffff"
        opacity: 0.3
        anchors.centerIn: root
        anchors.verticalCenterOffset: -root.height * 0.22
        font.pixelSize: 11
        font.family: SorvantaFonts.regularText.name
    }

    MouseArea {
        id: mouseArea
        anchors.fill: root
        hoverEnabled: true
        enabled: root.modeToggleEnabled
        onClicked: root.clicked()
    }

    CircleBarToggleIndicator {
        id: circleBarToggleIndicator
        anchors.horizontalCenter: root.horizontalCenter
        anchors.bottom: root.bottom
        anchors.bottomMargin: 16
        selectedColor: ringBarItem.barColor
        unselectedColor: "#20ffffff"
        opacity: mouseArea.containsMouse
        initialMode: root.initialMode
    }

    // The lit arc: the track's texture where a fragment's angle counter-clockwise from 12 o'clock
    // is within the value's share of the turn, tinted by the state's colour.
    ShaderEffect {
        id: ringBarItem

        property real sliderValue: Math.max(0, Math.min(root._value, 1))
        property real currentAngle: Math.PI / 2 + 2 * Math.PI * sliderValue
        property color barColor: root.valueState === root.valueStateOk
                                 ? Style.color.activeMedium
                                 : (root.valueState === root.valueStateWarning ? Style.color.warning
                                                                              : Style.color.attention)
        property variant source: shaderSource
        property point center: Qt.point(0.5, 0.5)

        anchors.fill: shaderSource
        visible: sliderValue > 0

        Behavior on barColor {
            ColorAnimation {
                duration: 200
            }
        }

        // Right of 12 o'clock, the fragments above the centre count a full turn less, except a
        // strip of 0.012 of the width that is lit whenever the arc shows: the arc's start cap.
        fragmentShader: "
            varying highp vec2 qt_TexCoord0;
            uniform sampler2D source;
            uniform lowp float qt_Opacity;
            uniform highp vec2 center;
            uniform highp float currentAngle;
            uniform lowp vec4 barColor;
            void main() {
                lowp vec4 pix = texture2D(source, qt_TexCoord0);
                highp float difX = center.x - qt_TexCoord0.x;
                highp float difY = center.y - qt_TexCoord0.y;
                highp float angle = currentAngle;
                if (difX < -0.012 && difY > 0.0)
                    angle -= 2.0 * 3.14159265;
                highp float a = (atan(difY, difX) - 3.14159265 + angle) * 0.1591549;
                lowp float visible = a >= 0.0 ? 1.0 : 0.0;
                gl_FragColor = visible * pix * qt_Opacity * barColor;
            }"
    }
}
