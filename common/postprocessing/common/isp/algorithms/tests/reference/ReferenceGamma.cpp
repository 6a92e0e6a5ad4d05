/*
 * Applies a tone curve per colour channel from a lookup image holding one row per channel;
 * identityLookup builds a neutral one.
 */
#include "ReferenceGamma.h"

namespace IxaIspReference {

Image identityLookup(uint32_t width, uint32_t rows)
{
    Image lookup(width, rows, 1);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Needs a width of at least 2.
            lookup.at(x, y, 0) = double(x) / double(width - 1);
        }
    }
    return lookup;
}

Image gamma(const Image& input, const GammaSettings& settings)
{
    if (!settings.enabled || settings.lookup.values.empty()) {
        return input;
    }
    const Image& lookup = settings.lookup;
    const double w = lookup.width;
    const double h = lookup.height;
    // Maps 0 and 1 to the centres of the first and last texels.
    const double scale = (w - 1.0) / w;
    const double offset = 0.5 / w;
    return mapPixels(input, [&](const Pixel& p) {
        Pixel out{0.0, 0.0, 0.0, 1.0};
        for (int c = 0; c < 3; ++c) {
            // Aims at the centre of row c: with three rows, 0.5 / 3, 1.5 / 3 and 2.5 / 3, so rows
            // do not mix.
            out[c] = sampleLinear2d(lookup, p[c] * scale + offset, (c + 0.5) / h, 0);
        }
        return clamp(out, 0.0, 1.0);
    });
}

} // namespace IxaIspReference
