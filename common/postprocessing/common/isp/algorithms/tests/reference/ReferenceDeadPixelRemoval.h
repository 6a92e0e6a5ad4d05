#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace IxaIspReference {

struct DeadPixelRemovalSettings
{
    bool bloomFilter = false;
    // (column, row) in the full-resolution Bayer mosaic.
    std::vector<std::pair<uint32_t, uint32_t>> deadPixelList;
    // Width of that mosaic; not positive: nothing is corrected.
    int referenceMax = 0;
};

// The mean of the two middle values of four, rounded down.
uint16_t middleMean(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

// Corrects `planes` (3: every plane at each position; 4: the entry's Bayer phase) of width x
// height 16-bit samples, plane after plane, in place. Each pass reads the samples as they were
// before it.
void deadPixelRemoval(std::vector<uint16_t>& samples, uint32_t width, uint32_t height, uint32_t planes,
                      const DeadPixelRemovalSettings& settings);

} // namespace IxaIspReference
