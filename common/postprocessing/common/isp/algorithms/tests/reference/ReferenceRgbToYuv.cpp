#include "ReferenceRgbToYuv.h"

namespace IxaIspReference {

void rgbToYuvPixel(const Pixel& rgb, Pixel& y, Pixel& uv)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    y = {clampUnit(0.299 * r + 0.587 * g + 0.114 * b), 0, 0, 0};
    uv = {clampUnit(-0.168736 * r - 0.331264 * g + 0.5 * b + 0.5),
          clampUnit(0.5 * r - 0.418668 * g - 0.081312 * b + 0.5), 0, 0};
}

RgbToYuvResult rgbToYuv(const HostImage& rgb)
{
    RgbToYuvResult result{HostImage(rgb.width, rgb.height), HostImage(rgb.width, rgb.height)};
    for (size_t i = 0; i < rgb.pixels.size(); ++i) {
        rgbToYuvPixel(rgb.pixels[i], result.y.pixels[i], result.uv.pixels[i]);
    }
    return result;
}

} // namespace IxaIspReference
