/*
 * Replaces listed defective samples by the middle mean of their four direct neighbours. Positions
 * given in the full mosaic are scaled to the planes at hand. The bloom filter adds passes that
 * first repair the neighbours.
 */
#include "ReferenceDeadPixelRemoval.h"

#include <algorithm>

namespace IxaIspReference {

uint16_t middleMean(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    uint16_t sorted[4] = {a, b, c, d};
    std::sort(sorted, sorted + 4);
    return static_cast<uint16_t>((uint32_t(sorted[1]) + sorted[2]) / 2);
}

void deadPixelRemoval(std::vector<uint16_t>& samples, uint32_t width, uint32_t height, uint32_t planes,
                      const DeadPixelRemovalSettings& settings)
{
    if (settings.deadPixelList.empty() || settings.referenceMax <= 0) {
        return;
    }
    // Ratio of the mosaic's width to twice the plane's: 4000 over planes 1000 wide gives 2. It is
    // 0 when the mosaic is the narrower, and nothing is changed.
    const uint32_t scale = static_cast<uint32_t>(settings.referenceMax) / (2 * width);
    if (scale == 0) {
        return;
    }
    const size_t plane = size_t(width) * height;
    std::vector<std::pair<int, int>> passes = {{0, 0}};
    if (settings.bloomFilter) {
        // The centre comes last, so that it is computed from neighbours already corrected.
        passes = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {0, 0}};
    }
    for (const auto& offset : passes) {
        const std::vector<uint16_t> before = samples;
        for (const auto& entry : settings.deadPixelList) {
            // Column 2005 at scale 2 becomes 1002, then 501. The cast to int lets the offset go
            // negative.
            const int x = int((entry.first >> 1) / scale) + offset.first;
            const int y = int((entry.second >> 1) / scale) + offset.second;
            // Border samples lack one of the four neighbours and stay as they are.
            if (x < 1 || y < 1 || x > int(width) - 2 || y > int(height) - 2) {
                continue;
            }
            // Row parity counts 2 and column parity 1, so entry (5, 2) belongs to plane 1.
            const uint32_t phase = 2 * (entry.second % 2) + entry.first % 2;
            for (uint32_t p = 0; p < planes; ++p) {
                if (planes == 4 && p != phase) {
                    continue;
                }
                const size_t base = p * plane;
                const auto at = [&](int px, int py) { return before[base + size_t(py) * width + px]; };
                samples[base + size_t(y) * width + x] =
                    middleMean(at(x, y - 1), at(x - 1, y), at(x + 1, y), at(x, y + 1));
            }
        }
    }
}

} // namespace IxaIspReference
