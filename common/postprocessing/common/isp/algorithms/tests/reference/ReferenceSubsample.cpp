/*
 * Converts planar 4:4:4 bytes to 4:2:0 by copying the first plane and averaging the other two over
 * 2 x 2 blocks. The input must hold at least three planes of width x height bytes.
 */
#include "ReferenceSubsample.h"

#include <cmath>
#include <cstddef>

namespace IxaIspReference {

Yuv420 subsample420(const std::vector<uint8_t>& planar444, uint32_t width, uint32_t height)
{
    const size_t plane = size_t(width) * height;
    Yuv420 out;
    out.y.assign(planar444.begin(), planar444.begin() + static_cast<std::ptrdiff_t>(plane));
    for (uint32_t p = 1; p <= 2; ++p) {
        std::vector<uint8_t>& target = p == 1 ? out.u : out.v;
        const uint8_t* source = planar444.data() + p * plane;
        for (uint32_t y = 0; y < height / 2; ++y) {
            for (uint32_t x = 0; x < width / 2; ++x) {
                const size_t top = size_t(2 * y) * width + 2 * x;
                const double mean =
                    (double(source[top]) + source[top + 1] + source[top + width] + source[top + width + 1]) / 4.0;
                // Summing in double avoids byte overflow; a block of 1, 2, 2, 1 has mean 1.5 and
                // gives 2.
                target.push_back(static_cast<uint8_t>(std::floor(mean + 0.5)));
            }
        }
    }
    return out;
}

} // namespace IxaIspReference
