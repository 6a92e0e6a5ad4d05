/*
 * Corrects column noise with a two-segment linear curve per column and channel, its coefficients
 * read from settings.data.
 */
#include "ReferenceFixedPatternNoise.h"

#include <algorithm>

namespace IxaIspReference {

Image fixedPatternNoise(const Image& input, const FixedPatternNoiseSettings& settings)
{
    // The negated comparison also lets a NaN referenceMax pass the frame through. A zero width
    // must stop here, because width - 1 below would wrap around.
    if (settings.data.width == 0 || !(settings.referenceMax > 0.0)) {
        return input;
    }
    const double s = 1.0 / settings.referenceMax;
    Image output = input;
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            const uint32_t column = std::min(x, settings.data.width - 1);
            for (uint32_t c = 0; c < input.channels; ++c) {
                const double v = input.at(x, y, c);
                const double border = settings.data.at(column, 2, c) * s;
                // Only offsets and border are scaled by s; gains are plain factors. With
                // referenceMax 1000 and border 500, v = 0.6 takes the high segment.
                const double result = v > border
                                          ? v * settings.data.at(column, 3, c) + settings.data.at(column, 4, c) * s
                                          : v * settings.data.at(column, 0, c) + settings.data.at(column, 1, c) * s;
                output.at(x, y, c) = clamp01(result);
            }
        }
    }
    return output;
}

} // namespace IxaIspReference
