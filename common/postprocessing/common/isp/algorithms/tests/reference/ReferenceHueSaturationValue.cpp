/*
 * Shifts the hue and scales saturation and value of HSV pixels, clamping the scaled components to
 * 0..1.
 */
#include "ReferenceHueSaturationValue.h"

namespace IxaIspReference {

Pixel hueSaturationValue(const Pixel& hsv, const HueSaturationValueSettings& settings)
{
    double h = hsv[0] + settings.hue;
    if (h < 0.0) {
        h += 360.0;
    }
    // A hue of exactly 360 stays 360, and one turn at most is taken off: 350 + 20 gives 10.
    if (h > 360.0) {
        h -= 360.0;
    }
    return {h, clamp(hsv[1] * settings.saturation, 0.0, 1.0), clamp(hsv[2] * settings.value, 0.0, 1.0), 0.0};
}

Image hueSaturationValue(const Image& input, const HueSaturationValueSettings& settings)
{
    return mapPixels(input, [&settings](const Pixel& p) { return hueSaturationValue(p, settings); });
}

} // namespace IxaIspReference
