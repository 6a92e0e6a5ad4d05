/*
 * Brightens an image towards its edges by dividing each pixel by a radial falloff.
 */
#include "ReferenceDevignette.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

double devignetteFalloff(double r)
{
    // At r = 1 this is 0.458; at a corner, r = 1.414, the polynomial is negative and the floor of
    // 0.25 limits the gain to 4.
    return clamp(1.0 - 0.01095 * r - 0.53076 * r * r, 0.25, 1.0);
}

Image devignette(const Image& input, const DevignetteSettings& settings)
{
    Image out(input.width, input.height, 4);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            // The maximum avoids dividing by zero for a one-pixel side.
            const double nx = double(x) / std::max<double>(input.width - 1.0, 1.0);
            const double ny = double(y) / std::max<double>(input.height - 1.0, 1.0);
            const double r = 2.0 * std::hypot(nx - settings.centerX, ny - settings.centerY);
            const double falloff = devignetteFalloff(r);
            Pixel p = pixelAt(input, x, y);
            // The fourth channel is corrected and clipped too.
            for (double& c : p) {
                c = clamp(c / falloff, 0.0, 1.0);
            }
            setPixel(out, x, y, p);
        }
    }
    return out;
}

} // namespace IxaIspReference
