import QtQuick 2.4

// A framing grid of one-pixel lines over a camera picture: lines cells across and down, a line on
// the first pixel of every cell. The source is only looked at to keep the lines off the black
// around a fisheye circle.
ShaderEffect {
    id: grid

    property color linecolor: "purple"
    property variant source
    property bool onlyDrawInsideCircle: true
    property real lines: 10
    property real lineAlpha: 0.5

    anchors.fill: parent

    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform sampler2D source;
        uniform lowp float qt_Opacity;
        uniform highp float width;
        uniform highp float height;
        uniform highp float lines;
        uniform lowp float lineAlpha;
        uniform lowp vec4 linecolor;
        uniform bool onlyDrawInsideCircle;

        // On a line when the pixel centre lies in the first pixel of its cell. A cell narrower
        // than a pixel has no first pixel: that direction draws no lines.
        bool onLine(highp float centre, highp float extent) {
            if (lines <= 0.0)
                return false;
            highp float cell = floor(extent / lines);
            return cell >= 1.0 && mod(centre, cell) < 1.0;
        }

        void main() {
            highp vec2 centre = qt_TexCoord0 * vec2(width, height);
            lowp float alpha = onLine(centre.x, width) || onLine(centre.y, height) ? 1.0 - lineAlpha : 0.0;
            if (onlyDrawInsideCircle && texture2D(source, qt_TexCoord0).rgb == vec3(0.0))
                alpha = 0.0;
            gl_FragColor = vec4(linecolor.rgb * alpha, alpha) * qt_Opacity;
        }"
}
