#include "ReferenceRgbToYCbCr.h"

namespace IxaIspReference {

Pixel rgbToYCbCrPixel(const Pixel& rgb)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    return {clampUnit(0.1826 * r + 0.6142 * g + 0.0620 * b + 0.0627),
            clampUnit(-0.1006 * r - 0.3386 * g + 0.4392 * b + 0.5020),
            clampUnit(0.4392 * r - 0.3989 * g - 0.0403 * b + 0.5020), 1.0};
}

HostImage rgbToYCbCr(const HostImage& rgb, const RgbToYCbCrSettings& settings)
{
    if (!settings.enabled) {
        return rgb;
    }
    HostImage result(rgb.width, rgb.height);
    for (size_t i = 0; i < rgb.pixels.size(); ++i) {
        result.pixels[i] = rgbToYCbCrPixel(rgb.pixels[i]);
    }
    return result;
}

} // namespace IxaIspReference
