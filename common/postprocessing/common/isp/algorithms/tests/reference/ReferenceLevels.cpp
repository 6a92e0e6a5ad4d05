/*
 * Subtracts a black level that varies over the frame and stretches the rest to the white level,
 * sampling the map afresh for each pixel and channel.
 */
#include "ReferenceLevels.h"

#include <algorithm>

namespace IxaIspReference {

Image levels(const Image& input, const LevelsSettings& settings)
{
    const Image& map = settings.spatialBlackLevelMap;
    if (map.width == 0) {
        return input;
    }
    // The lower limit of 1 avoids 0 / 0 for an image one pixel wide.
    const double lastX = std::max<double>(double(input.width) - 1.0, 1.0);
    const double lastY = std::max<double>(double(input.height) - 1.0, 1.0);
    Image output = input;
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            const double u = ((x / lastX) * (map.width - 1.0) + 0.5) / map.width;
            const double v = ((y / lastY) * (map.height - 1.0) + 0.5) / map.height;
            for (uint32_t c = 0; c < input.channels; ++c) {
                // Reads the map at the input's channel index, so the map needs at least as many
                // channels as the input.
                const double black = sampleLinear2d(map, u, v, c) + settings.blackLevel;
                const double range = settings.whiteLevel - black;
                const double lifted = input.at(x, y, c) * settings.referenceMax - black;
                // With black 0.1, white 0.9 and a scaled input of 0.5 this is 0.4 / 0.8 = 0.5.
                output.at(x, y, c) = clamp01(range == 0.0 ? (lifted > 0.0 ? 1.0 : 0.0) : lifted / range);
            }
        }
    }
    return output;
}

} // namespace IxaIspReference
