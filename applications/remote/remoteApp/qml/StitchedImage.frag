// One eye's approximate equirectangular panorama from the four ring sensors' fisheye pictures:
// each pixel looks its direction up in the sensor whose sector holds it, through the lens model
// of the preview, and pixels near a seam blend the two neighbours in two bands (coarse structure
// over the wide band, detail over the narrow one). The blur of the wide band costs 289 reads per
// sensor, so it runs only inside the bands; everywhere else a pixel takes one read.
varying highp vec2 qt_TexCoord0;
uniform lowp float qt_Opacity;

uniform sampler2D camera1;
uniform sampler2D camera2;
uniform sampler2D camera3;
uniform sampler2D camera4;
uniform highp float cameraDirection1;
uniform highp float cameraDirection2;
uniform highp float cameraDirection3;
uniform highp float cameraDirection4;
uniform highp float cameraConvergence1;
uniform highp float cameraConvergence2;
uniform highp float cameraConvergence3;
uniform highp float cameraConvergence4;
uniform highp float seam1midpoint;
uniform highp float seam2midpoint;
uniform highp float seam3midpoint;
uniform highp float seam1width;
uniform highp float seam2width;
uniform highp float seam3width;
uniform highp float backseamConvergence;
uniform highp float backseamwidth;
uniform highp float fov;
uniform bool seamSmoothing;

const highp float PI = 3.14159265;

// Where the pixel's direction lies in the picture of a sensor whose axis has this yaw (degrees);
// convergence scales the radius. A direction outside the lens's field of view gives a point off
// the texture.
highp vec2 fisheyeCoordinate(highp float direction, highp float convergence)
{
    highp float theta = 2.0 * PI * (qt_TexCoord0.x - 0.5);
    highp float phi = PI * (qt_TexCoord0.y - 0.5);
    highp float turned = theta - direction * PI / 180.0;
    highp float x = cos(phi) * sin(turned);
    highp float y = cos(phi) * cos(turned);
    highp float z = sin(phi);
    highp float offAxis = atan(sqrt(x * x + z * z), y);
    highp float azimuth = atan(z, x);
    if (offAxis > fov * 0.5 * PI / 180.0)
        return vec2(-1.0, -1.0);
    highp float a2 = offAxis * offAxis;
    highp float a4 = a2 * a2;
    highp float distorted = offAxis * (1.0 + 0.03456 * a2 - 0.0356 * a4 + 0.0192 * a4 * a2 - 0.00375 * a4 * a4);
    highp float radius = 0.5 * (990.0 / 1024.0) * (590.9091 * distorted * convergence) / 1024.0;
    return vec2(0.5 + radius * cos(azimuth), 0.5 + radius * sin(azimuth));
}

// The convergence at the back seam: from 1 at the inner end of a range to backseamConvergence at
// its outer end, 1 outside the ranges. ranges holds (a1, b1, a2, b2) in sensor-relative yaw; the
// yaw is estimated from the fisheye point as if the lens were equidistant.
highp float backseamFactor(highp vec2 p, highp vec4 ranges)
{
    highp vec2 uv = 2.0 * p - 1.0;
    highp float rho = sqrt(uv.x * uv.x + uv.y * uv.y);
    highp float azimuth = atan(uv.y, uv.x);
    highp float offAxis = 0.5 * rho * fov * PI / 180.0;
    highp float x = sin(offAxis) * cos(azimuth);
    highp float z = cos(offAxis);
    highp float w = -atan(z, x) * 180.0 / PI + 90.0;
    highp float extra = backseamConvergence - 1.0;
    if (ranges.x < w && w < ranges.y)
        return extra * (1.0 - abs(ranges.x - w) / abs(ranges.x - ranges.y)) + 1.0;
    if (ranges.z < w && w < ranges.w)
        return extra * (1.0 - abs(ranges.w - w) / abs(ranges.w - ranges.z)) + 1.0;
    return 1.0;
}

// One tap weight of the wide band's Gaussian (sigma 2.7), not renormalised over the 17 taps.
highp float gaussian(highp float x)
{
    const highp float sigma = 2.7;
    return pow(2.71828182846, -(x * x) / (2.0 * sigma * sigma)) / sqrt(2.0 * 3.14159265359 * sigma * sigma);
}

// The coarse structure of a sensor's picture around p: a 17 x 17 blur 0.001 texture units apart,
// with the texture's own alpha.
highp vec4 lowBand(sampler2D picture, highp vec2 p)
{
    highp vec4 sum = vec4(0.0);
    for (int i = -8; i <= 8; ++i) {
        for (int j = -8; j <= 8; ++j) {
            highp vec2 tap = p + vec2(float(i), float(j)) * 0.001;
            sum += gaussian(float(i)) * gaussian(float(j)) * texture2D(picture, tap);
        }
    }
    return sum;
}

// The seam at midpoint from the left sensor to the right one: the wide band crosses over
// lowWidth degrees, the detail over highWidth. A pixel that comes out less than opaque (a sensor
// looked at beyond its field of view) is left out.
highp vec4 twoBandBlend(sampler2D left, highp vec2 pLeft, highp vec4 cLeft, sampler2D right, highp vec2 pRight,
                        highp vec4 cRight, highp float midpoint, highp float highWidth, highp float lowWidth,
                        highp float yaw)
{
    highp vec4 lowLeft = lowBand(left, pLeft);
    highp vec4 lowRight = lowBand(right, pRight);
    highp vec4 highLeft = cLeft - lowLeft;
    highp vec4 highRight = cRight - lowRight;
    highp float aL = clamp((yaw - midpoint + lowWidth / 2.0) / lowWidth, 0.0, 1.0);
    highp float aH = clamp((yaw - midpoint + highWidth / 2.0) / highWidth, 0.0, 1.0);
    highp vec4 result = lowLeft * (1.0 - aL) + lowRight * aL + highLeft * (1.0 - aH) + highRight * aH;
    return result.a > 0.99 ? result : vec4(0.0);
}

// The sensors' points of the pixel, with the back seam's convergence on the side sensors.
highp vec2 p1;
highp vec2 p2;
highp vec2 p3;
highp vec2 p4;
highp vec4 c1;
highp vec4 c2;
highp vec4 c3;
highp vec4 c4;

void lookUpSensors()
{
    p1 = fisheyeCoordinate(cameraDirection1, cameraConvergence1);
    p2 = fisheyeCoordinate(cameraDirection2, cameraConvergence2);
    p3 = fisheyeCoordinate(cameraDirection3, cameraConvergence3);
    p4 = fisheyeCoordinate(cameraDirection4, cameraConvergence4);
    highp float k1 = backseamFactor(p1, vec4(-90.0, -60.0, 90.0, 90.0));
    highp float k4 = backseamFactor(p4, vec4(-90.0, -90.0, 60.0, 90.0));
    p1 = fisheyeCoordinate(cameraDirection1, k1);
    p4 = fisheyeCoordinate(cameraDirection4, k4);
    c1 = vec4(texture2D(camera1, p1).rgb, 1.0);
    c2 = vec4(texture2D(camera2, p2).rgb, 1.0);
    c3 = vec4(texture2D(camera3, p3).rgb, 1.0);
    c4 = vec4(texture2D(camera4, p4).rgb, 1.0);
}

highp float highBand(highp float width)
{
    return 0.08 * width;
}

highp float lowBandWidth(highp float width)
{
    return min(7.0 * highBand(width), 17.0);
}

highp vec4 seam1(highp float yaw)
{
    return twoBandBlend(camera1, p1, c1, camera2, p2, c2, seam1midpoint, highBand(seam1width),
                        lowBandWidth(seam1width), yaw);
}

highp vec4 seam2(highp float yaw)
{
    return twoBandBlend(camera2, p2, c2, camera3, p3, c3, seam2midpoint, highBand(seam2width),
                        lowBandWidth(seam2width), yaw);
}

highp vec4 seam3(highp float yaw)
{
    return twoBandBlend(camera3, p3, c3, camera4, p4, c4, seam3midpoint, highBand(seam3width),
                        lowBandWidth(seam3width), yaw);
}

highp vec4 backSeam(highp float midpoint, highp float yaw)
{
    return twoBandBlend(camera4, p4, c4, camera1, p1, c1, midpoint, backseamwidth / 2.0, backseamwidth, yaw);
}

// The colour at this yaw, blended only inside the bands.
highp vec4 stitchedColour(highp float yaw)
{
    if (!seamSmoothing) {
        if (yaw < seam1midpoint)
            return c1;
        if (yaw < seam2midpoint)
            return c2;
        if (yaw < seam3midpoint)
            return c3;
        return c4;
    }
    highp float l1 = lowBandWidth(seam1width);
    highp float l2 = lowBandWidth(seam2width);
    highp float l3 = lowBandWidth(seam3width);
    if (yaw < -180.0 + backseamwidth / 2.0)
        return backSeam(-180.0, yaw);
    if (yaw < seam1midpoint - l1 / 2.0)
        return c1;
    if (yaw < seam1midpoint + l1 / 2.0)
        return seam1(yaw);
    if (yaw < seam2midpoint - l2 / 2.0)
        return c2;
    if (yaw < seam2midpoint + l2 / 2.0)
        return seam2(yaw);
    if (yaw < seam3midpoint - l3 / 2.0)
        return c3;
    if (yaw < seam3midpoint + l3 / 2.0)
        return seam3(yaw);
    if (yaw < 180.0 - backseamwidth / 2.0)
        return c4;
    return backSeam(180.0, yaw);
}

void main()
{
    lookUpSensors();
    gl_FragColor = stitchedColour(360.0 * qt_TexCoord0.x - 180.0) * qt_Opacity;
}
