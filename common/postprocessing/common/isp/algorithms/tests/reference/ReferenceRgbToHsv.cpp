/*
 * Converts RGB pixels to HSV from the largest and smallest channel and the difference between
 * them.
 */
#include "ReferenceRgbToHsv.h"

#include <algorithm>

namespace IxaIspReference {

Pixel rgbToHsv(const Pixel& rgb)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    const double cmax = std::max(std::max(r, g), b);
    const double cmin = std::min(std::min(r, g), b);
    const double delta = cmax - cmin;
    double h = 0.0;
    // Nearly grey pixels keep hue 0, which avoids dividing by a tiny difference.
    if (!(delta < 0.0001)) {
        // Red wins ties: (1, 1, 0) gives h = 1, or 60 degrees.
        if (r >= cmax) {
            h = (g - b) / delta;
        } else if (g >= cmax) {
            h = 2.0 + (b - r) / delta;
        } else {
            h = 4.0 + (r - g) / delta;
        }
        h *= 60.0;
        // Happens when red leads and blue exceeds green: (1, 0, 0.5) gives -30, then 330.
        if (h < 0.0) {
            h += 360.0;
        }
    }
    // Guards the division for black.
    const double s = cmax < 0.0001 ? 0.0 : delta / cmax;
    return {h, s, cmax, 0.0};
}

Image rgbToHsv(const Image& input)
{
    return mapPixels(input, [](const Pixel& p) { return rgbToHsv(p); });
}

} // namespace IxaIspReference
