/*
 * Converts HSV pixels to RGB by finding the hue's 60-degree sector and placing the value, the
 * minimum and one ramp among the channels.
 */
#include "ReferenceHsvToRgb.h"

namespace IxaIspReference {

Pixel hsvToRgb(const Pixel& hsv)
{
    double h = hsv[0];
    const double s = hsv[1];
    const double v = hsv[2];
    // One turn is corrected at most, so hue should lie within -360 to 720. The second test also
    // catches a tiny negative hue that rounds to 360 here.
    if (h < 0.0) {
        h += 360.0;
    }
    if (h >= 360.0) {
        h -= 360.0;
    }
    const double hh = h / 60.0;
    const int i = static_cast<int>(hh);
    // Hue 90 gives sector 1 and f = 0.5; with s = v = 1 the result is (0.5, 1, 0).
    const double f = hh - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    Pixel rgb;
    switch (i) {
    case 0:
        rgb = {v, t, p, 1.0};
        break;
    case 1:
        rgb = {q, v, p, 1.0};
        break;
    case 2:
        rgb = {p, v, t, 1.0};
        break;
    case 3:
        rgb = {p, q, v, 1.0};
        break;
    case 4:
        rgb = {t, p, v, 1.0};
        break;
    default:
        rgb = {v, p, q, 1.0};
        break;
    }
    return clamp(rgb, 0.0, 1.0);
}

Image hsvToRgb(const Image& input)
{
    return mapPixels(input, [](const Pixel& p) { return hsvToRgb(p); });
}

} // namespace IxaIspReference
