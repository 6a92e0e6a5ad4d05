/*
 * Converts luma and chroma images to clamped RGB, stretching the chroma linearly over the luma's
 * size.
 */
#include "ReferenceYuvToRgb.h"

#include <algorithm>

namespace IxaIspReference {

Pixel yuvToRgbPixel(const Pixel& y, const Pixel& uv)
{
    const double u = uv[0] - 0.5;
    const double v = uv[1] - 0.5;
    return {clamp01(y[0] + 1.4020 * v), clamp01(y[0] - 0.3441 * u - 0.7141 * v), clamp01(y[0] + 1.7720 * u), 1.0};
}

Image yuvToRgbSubsampled(const Image& y, const Image& uv)
{
    Image rgb(y.width, y.height, 4);
    // At least 1, so that a single column does not divide by zero.
    const double lastX = double(std::max<int64_t>(int64_t(y.width) - 1, 1));
    const double lastY = double(std::max<int64_t>(int64_t(y.height) - 1, 1));
    for (uint32_t row = 0; row < y.height; ++row) {
        for (uint32_t column = 0; column < y.width; ++column) {
            // With 4 luma and 2 chroma columns, column 1 gives (1 / 3 + 0.5) / 2, a third of the
            // way between the two texel centres.
            const double u = (column / lastX * (uv.width - 1.0) + 0.5) / uv.width;
            const double v = (row / lastY * (uv.height - 1.0) + 0.5) / uv.height;
            setPixel(rgb, column, row, yuvToRgbPixel(pixelAt(y, column, row), samplePixel(uv, u, v)));
        }
    }
    return rgb;
}

} // namespace IxaIspReference
