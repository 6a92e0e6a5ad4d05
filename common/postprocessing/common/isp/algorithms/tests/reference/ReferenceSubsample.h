#pragma once

#include <cstdint>
#include <vector>

namespace IxaIspReference {

// Planar 8-bit 4:2:0 from planar 4:4:4 (Y, U, V planes of width x height bytes, even sizes): the Y
// plane unchanged, U and V of (width / 2) x (height / 2) samples each, the mean of each 2 x 2
// block rounded half up.
struct Yuv420
{
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
};

Yuv420 subsample420(const std::vector<uint8_t>& planar444, uint32_t width, uint32_t height);

} // namespace IxaIspReference
