/*
 * Converts RGB to YCbCr with a fixed matrix and offsets, or hands the image back when disabled.
 */
#include "ReferenceRgbToYCbCr.h"

namespace IxaIspReference {

Pixel rgbToYCbCrPixel(const Pixel& rgb)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    // The offsets place black at (0.0627, 0.5020, 0.5020), while white reaches a Y of 0.9215.
    return {clamp01(0.1826 * r + 0.6142 * g + 0.0620 * b + 0.0627),
            clamp01(-0.1006 * r - 0.3386 * g + 0.4392 * b + 0.5020),
            clamp01(0.4392 * r - 0.3989 * g - 0.0403 * b + 0.5020), 1.0};
}

Image rgbToYCbCr(const Image& rgb, const RgbToYCbCrSettings& settings)
{
    if (!settings.enabled) {
        return rgb;
    }
    // This path yields four channels, whereas the disabled one keeps the input's count.
    return mapPixels(rgb, rgbToYCbCrPixel);
}

} // namespace IxaIspReference
