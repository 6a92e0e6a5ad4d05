uniform lowp float qt_Opacity;
uniform lowp bool showTexture;
uniform highp vec2 normalizedCenterPoint;
uniform highp float radius;
uniform highp float correctionRadius;
uniform highp mat4 cameraMatrix;
uniform lowp sampler2D tex;
varying highp vec2 texCoord;

void main()
{
    if (!showTexture) {
        gl_FragColor = vec4(0.0);
        return;
    }
    highp vec2 p = normalizedCenterPoint + (cameraMatrix * vec4(texCoord - normalizedCenterPoint, 0.0, 0.0)).xy;
    lowp vec4 colour = vec4(texture2D(tex, p).rgb, 1.0);
    highp float r = distance(normalizedCenterPoint, texCoord);
    if (r >= 0.5 - 0.005)
        colour *= 1.0 - smoothstep(0.495, 0.5, r);
    gl_FragColor = colour * qt_Opacity;
}
