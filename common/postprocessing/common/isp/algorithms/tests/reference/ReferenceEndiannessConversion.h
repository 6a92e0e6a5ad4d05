#pragma once

#include <cstdint>
#include <vector>

namespace IxaIspReference {

// Every 16-bit sample with its two bytes swapped.
std::vector<uint16_t> swapBytes16(const std::vector<uint16_t>& samples);

} // namespace IxaIspReference
