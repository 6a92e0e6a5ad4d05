uniform lowp float qt_Opacity;
uniform lowp bool showTexture;
uniform highp vec2 normalizedCenterPoint;
uniform highp float radius;
uniform highp float correctionRadius;
uniform highp mat4 cameraMatrix;
uniform lowp sampler2D ySource;
uniform lowp sampler2D uSource;
varying highp vec2 texCoord;

void main()
{
    if (!showTexture) {
        gl_FragColor = vec4(0.0);
        return;
    }
    highp vec2 p = normalizedCenterPoint + (cameraMatrix * vec4(texCoord - normalizedCenterPoint, 0.0, 0.0)).xy;
    highp float y = (texture2D(ySource, p).r - 16.0 / 255.0) * 255.0 / (235.0 - 16.0);
    highp vec2 uv = texture2D(uSource, p).rg - vec2(128.0 / 255.0);
    highp float u = uv.x;
    highp float v = uv.y;
    lowp vec4 colour = vec4(y + 1.403 * v, y - 0.344 * u - 0.714 * v, y + 1.770 * u, 1.0);
    highp float r = distance(normalizedCenterPoint, texCoord);
    if (r >= 0.5 - 0.005)
        colour *= 1.0 - smoothstep(0.495, 0.5, r);
    gl_FragColor = colour * qt_Opacity;
}
