import QtQuick 2.4
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// A small temperature gauge under its caption: an arc that grows clockwise from 12 o'clock with the
// temperature, coloured normal, high or critical by the two limits, and the temperature in its
// middle in degrees Celsius or Fahrenheit. A click switches the unit with a short fade; the two
// dots shown on hover tell which unit is active. CaptureDevice.InvalidTemperature means that there
// is no reading: a dash in the critical colour over the dim track.
Column {
    id: root

    property string label: ""
    property int temperature: 0
    property bool fahrenheitMode: false
    property int temperatureState: temperature < temperatureHigh
                                   ? temperatureStateOk
                                   : (temperature < temperatureCritical ? temperatureStateHigh
                                                                        : temperatureStateCritical)
    property int temperatureStateOk: 0
    property int temperatureStateHigh: 1
    property int temperatureStateCritical: 2
    property int temperatureHigh: 70
    property int temperatureCritical: 90
    property int temperatureMax: 100
    property int _temperatureFahrenheit: 32 + 1.8 * temperature
    property alias temperatureTextObjectName: temperatureTextItem.objectName

    signal switchFahrenheitMode

    // Takes the unit given and switches away from it, so that two gauges wired to each other end
    // in the same unit whatever each showed before.
    function triggerFahrenheitModeSwitch(startValue) {
        root.fahrenheitMode = startValue
        switchFahrenheitModeAnimation.restart()
    }

    spacing: 6

    Text {
        id: titleLabel
        text: root.label
        color: Style.color.foregroundT
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 8
        font.family: SorvantaFonts.regularText.name
        font.capitalization: Font.AllUppercase
    }

    Item {
        id: gaugeArea
        width: circleBarBackground.width
        height: circleBarBackground.height

        // Only the texture of the track: the ring and a tick at each limit.
        Image {
            id: circleBarBackground
            source: "images/circle-bar-background-small.png"
            // Seen only through the texture (hideSource): the children of an invisible item
            // would be left out of it, and with them the ticks.
            visible: true

            Image {
                id: circleBarBackgroundCritical
                source: "images/circle-bar-background-small.png"
                rotation: root.temperatureCritical / root.temperatureMax * 360
            }
            Image {
                id: circleBarBackgroundHigh
                source: "images/circle-bar-background-small.png"
                rotation: root.temperatureHigh / root.temperatureMax * 360
            }
        }

        ShaderEffectSource {
            id: shaderSource
            sourceItem: circleBarBackground
            anchors.fill: circleBarBackground
            hideSource: true
            opacity: 0.2
        }

        // The number and its raised unit side by side, 6 pixels left of the centre. A reading too
        // wide for the ring at these sizes (three digits, a minus sign) shrinks number and unit
        // alike until the pair fits the room inside the ring, and moves left as far as it must.
        Text {
            id: temperatureTextItem

            // The ring's inner diameter (84) less a gap of 3 on each side, at the digits' height.
            readonly property real _room: 78
            readonly property real _roomRight: (gaugeArea.width + _room) / 2
            readonly property real _fit: Math.min(1, _room / (numberMetrics.advanceWidth + unitMetrics.advanceWidth))
            readonly property real _pairWidth: width + temperatureUnitTextItem.width

            text: root.fahrenheitMode ? root._temperatureFahrenheit : root.temperature
            color: ringBarItem.barColor
            anchors.centerIn: gaugeArea
            anchors.horizontalCenterOffset: Math.min(-6, _roomRight - gaugeArea.width / 2 - _pairWidth + width / 2)
            anchors.verticalCenterOffset: -2
            font.pixelSize: Math.floor(36 * _fit)
            font.family: SorvantaFonts.lightHeadline.name
            font.weight: Font.Light

            Text {
                id: temperatureUnitTextItem
                text: root.fahrenheitMode ? "°F" : "°C"
                color: ringBarItem.barColor
                visible: root.temperature !== CaptureDevice.InvalidTemperature
                anchors.top: temperatureTextItem.top
                anchors.topMargin: Math.round(8 * temperatureTextItem._fit)
                anchors.left: temperatureTextItem.right
                font.pixelSize: Math.floor(18 * temperatureTextItem._fit)
                font.family: SorvantaFonts.lightHeadline.name
                font.weight: Font.Light
            }

            // The pair's widths at the ordinary sizes.
            TextMetrics {
                id: numberMetrics
                text: temperatureTextItem.text
                font.pixelSize: 36
                font.family: SorvantaFonts.lightHeadline.name
                font.weight: Font.Light
            }
            TextMetrics {
                id: unitMetrics
                text: temperatureUnitTextItem.text
                font.pixelSize: 18
                font.family: SorvantaFonts.lightHeadline.name
                font.weight: Font.Light
            }

            states: State {
                name: "invalid"
                when: root.temperature === CaptureDevice.InvalidTemperature
                PropertyChanges {
                    target: temperatureTextItem
                    text: "-"
                    anchors.horizontalCenterOffset: 0
                }
            }
        }

        MouseArea {
            id: mouseArea
            anchors.fill: gaugeArea
            hoverEnabled: true
            onClicked: {
                root.switchFahrenheitMode()
                switchFahrenheitModeAnimation.restart()
            }
        }

        // The indicator moves at once; the number and its unit change while faded out.
        SequentialAnimation {
            id: switchFahrenheitModeAnimation
            PropertyAction {
                target: circleBarToggleIndicator
                property: "initialMode"
                value: root.fahrenheitMode
            }
            NumberAnimation {
                target: temperatureTextItem
                property: "opacity"
                to: 0
                duration: 200
                easing.type: Easing.InOutQuad
            }
            PauseAnimation {
                duration: 100
            }
            PropertyAction {
                target: root
                property: "fahrenheitMode"
                value: !root.fahrenheitMode
            }
            NumberAnimation {
                target: temperatureTextItem
                property: "opacity"
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }

        CircleBarToggleIndicator {
            id: circleBarToggleIndicator
            anchors.horizontalCenter: gaugeArea.horizontalCenter
            anchors.bottom: gaugeArea.bottom
            anchors.bottomMargin: 16
            selectedColor: ringBarItem.barColor
            unselectedColor: "#20ffffff"
            opacity: mouseArea.containsMouse
            initialMode: !root.fahrenheitMode
        }

        // The lit arc: the track's texture where a fragment's angle clockwise from 12 o'clock is
        // within the temperature's share of the turn and 0.04 radians beyond it; at least a tenth
        // of the ring for any reading.
        ShaderEffect {
            id: ringBarItem

            property real sliderValue: Math.max(0.1, Math.min(root.temperature / root.temperatureMax, 1))
            property real currentAngle: 2 * Math.PI * sliderValue - Math.PI / 2
            property color barColor: root.temperatureState === root.temperatureStateOk
                                     ? Style.color.activeMedium
                                     : (root.temperatureState === root.temperatureStateHigh
                                        ? Style.color.warning : Style.color.attention)
            property variant source: shaderSource
            property point center: Qt.point(0.5, 0.5)

            anchors.fill: shaderSource

            Behavior on barColor {
                ColorAnimation {
                    duration: 200
                }
            }

            states: State {
                name: "invalid"
                when: root.temperature === CaptureDevice.InvalidTemperature
                PropertyChanges {
                    target: ringBarItem
                    sliderValue: 0
                    barColor: Style.color.attention
                }
            }

            // Right of 12 o'clock, the fragments above the centre count a full turn more, except a
            // strip of 0.02 of the width that stays dark until the arc is nearly full: the gap at
            // the arc's start.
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
                    if (difX < -0.02 && difY > 0.0)
                        angle += 2.0 * 3.14159265;
                    angle += 0.04;
                    highp float a = -(atan(difY, difX) + 3.14159265 - angle) * 0.1591549;
                    lowp float visible = a >= 0.0 ? 1.0 : 0.0;
                    gl_FragColor = visible * pix * qt_Opacity * barColor;
                }"
        }
    }
}
