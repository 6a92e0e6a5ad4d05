/*
 * Reverses the byte order of 16-bit samples into a new vector, leaving the input unchanged.
 */
#include "ReferenceEndiannessConversion.h"

namespace IxaIspReference {

std::vector<uint16_t> swapBytes16(const std::vector<uint16_t>& samples)
{
    std::vector<uint16_t> swapped;
    swapped.reserve(samples.size());
    for (uint16_t sample : samples) {
        const uint32_t low = sample & 0xffu;
        const uint32_t high = sample >> 8;
        // 0x1234 has low 0x34 and high 0x12, giving 0x3412.
        swapped.push_back(static_cast<uint16_t>(low * 256u + high));
    }
    return swapped;
}

} // namespace IxaIspReference
