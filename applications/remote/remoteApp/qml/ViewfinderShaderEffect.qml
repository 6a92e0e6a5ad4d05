import QtQuick 2.4

// The exposure aids over a sensor picture: over-exposed pixels (largest channel above the limit)
// and opaque under-exposed ones (luma below the limit) take their colours, mid-tones inside the
// band take the moving stripe tile. Limits outside 0..1 switch an aid off.
ShaderEffect {
    property variant source
    property Image patternSource
    property real patternAnimationState: 0
    property real overexposureLimit: 1.0
    property real underexposureLimit: 0.0
    property real middleZebraValueMin: -0.1
    property real middleZebraValueMax: -0.1
    property color overexposureColor: "#ff0000"
    property color underexposureColor: "#0000ff"

    // One tile along the diagonal every 2 s; the wrap from 1 to 0 shows no jump.
    NumberAnimation on patternAnimationState {
        from: 0
        to: 1
        duration: 2000
        easing.type: Easing.Linear
        loops: Animation.Infinite
        running: middleZebraValueMin >= 0
    }

    fragmentShader: "
        varying highp vec2 qt_TexCoord0;
        uniform sampler2D source;
        uniform sampler2D patternSource;
        uniform lowp float qt_Opacity;
        uniform highp float patternAnimationState;
        uniform highp float overexposureLimit;
        uniform highp float underexposureLimit;
        uniform highp float middleZebraValueMin;
        uniform highp float middleZebraValueMax;
        uniform lowp vec4 overexposureColor;
        uniform lowp vec4 underexposureColor;

        void main() {
            highp vec4 color = texture2D(source, qt_TexCoord0);
            highp float luma = dot(color.rgb, vec3(0.2126, 0.7152, 0.0722));
            highp float maxval = max(color.r, max(color.g, color.b));
            if (overexposureLimit <= 1.0 && maxval > overexposureLimit)
                color = overexposureColor;
            else if (underexposureLimit >= 0.0 && color.a >= 1.0 && luma < underexposureLimit)
                color = underexposureColor;
            else if (middleZebraValueMin >= 0.0 && middleZebraValueMin < luma && luma < middleZebraValueMax)
                color = texture2D(patternSource, fract(qt_TexCoord0 * 90.0 - patternAnimationState));
            gl_FragColor = color * qt_Opacity;
        }"
}
