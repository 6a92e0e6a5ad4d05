/*
 * Applies a power curve to red, green and blue through a table built anew for each image; the
 * fourth channel becomes 1.
 */
#include "ReferenceCustomGamma.h"

#include <cmath>

namespace IxaIspReference {

Image customGammaLookup(double gamma)
{
    Image lookup(1024, 1, 1);
    for (uint32_t i = 0; i < 1024; ++i) {
        lookup.at(i, 0, 0) = std::pow(double(i) / 1023.0, 1.0 / gamma);
    }
    return lookup;
}

Image customGamma(const Image& input, const CustomGammaSettings& settings)
{
    const Image lookup = customGammaLookup(settings.gamma);
    // Scale and offset put input 0 at 0.5 / 1024 and input 1 at 1023.5 / 1024, the centres of the
    // end texels.
    const double scale = 1023.0 / 1024.0;
    const double offset = 0.5 / 1024.0;
    return mapPixels(input, [&](const Pixel& p) {
        Pixel out{0.0, 0.0, 0.0, 1.0};
        for (int c = 0; c < 3; ++c) {
            out[c] = sampleLinear1d(lookup, p[c] * scale + offset, 0);
        }
        return clamp(out, 0.0, 1.0);
    });
}

} // namespace IxaIspReference
