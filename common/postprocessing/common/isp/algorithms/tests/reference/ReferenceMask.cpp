/*
 * Keeps the pixels inside a circle in normalised coordinates, which is an ellipse in pixels when
 * the image is not square.
 */
#include "ReferenceMask.h"

#include <cmath>

namespace IxaIspReference {

double maskDistance(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const MaskSettings& settings)
{
    // No half-pixel offset is added: in a width of 4, pixel 2 lies at 0.5.
    return std::hypot(double(x) / width - settings.centerX, double(y) / height - settings.centerY);
}

Image mask(const Image& input, const MaskSettings& settings)
{
    Image out(input.width, input.height, 4);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            // The comparison is strict, so a radius of 0 keeps nothing.
            const bool inside = maskDistance(x, y, input.width, input.height, settings) < settings.radius;
            setPixel(out, x, y, inside ? pixelAt(input, x, y) : Pixel{0.0, 0.0, 0.0, 0.0});
        }
    }
    return out;
}

} // namespace IxaIspReference
