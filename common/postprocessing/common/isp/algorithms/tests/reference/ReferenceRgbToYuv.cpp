/*
 * Splits an RGB image into a luma image and a chroma image of the same size, converting pixel by
 * pixel.
 */
#include "ReferenceRgbToYuv.h"

namespace IxaIspReference {

void rgbToYuvPixel(const Pixel& rgb, Pixel& y, Pixel& uv)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    // The weights sum to 1, so grey keeps its level: (0.5, 0.5, 0.5) gives 0.5.
    y = {clamp01(0.299 * r + 0.587 * g + 0.114 * b), 0, 0, 0};
    uv = {clamp01(-0.168736 * r - 0.331264 * g + 0.5 * b + 0.5), clamp01(0.5 * r - 0.418668 * g - 0.081312 * b + 0.5),
          0, 0};
}

RgbToYuvResult rgbToYuv(const Image& rgb)
{
    RgbToYuvResult result{Image(rgb.width, rgb.height, 1), Image(rgb.width, rgb.height, 2)};
    for (uint32_t y = 0; y < rgb.height; ++y) {
        for (uint32_t x = 0; x < rgb.width; ++x) {
            Pixel luma;
            Pixel chroma;
            rgbToYuvPixel(pixelAt(rgb, x, y), luma, chroma);
            // setPixel writes only the channels the target has, so the zero padding is dropped:
            // one component is stored here and two in the chroma image.
            setPixel(result.y, x, y, luma);
            setPixel(result.uv, x, y, chroma);
        }
    }
    return result;
}

} // namespace IxaIspReference
