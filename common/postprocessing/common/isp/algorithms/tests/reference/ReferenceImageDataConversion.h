#pragma once

#include "ReferenceImage.h"

#include <cstdint>

namespace IxaIspReference {

struct ImageDataConversionSettings
{
    // Bits per channel of the input's and the output's data types.
    uint32_t inputContainerBits = 16;
    uint32_t outputContainerBits = 16;
    // Effective bits; 0 takes the container's.
    uint32_t inputBitDepth = 0;
    uint32_t outputBitDepth = 0;
};

// ((2^Bin - 1) / (2^Din - 1)) x ((2^Dout - 1) / (2^Bout - 1)).
double imageDataConversionScale(const ImageDataConversionSettings& settings);

// Every channel, alpha too, times the scale, clamped to 0..1.
Image imageDataConversion(const Image& input, const ImageDataConversionSettings& settings);

} // namespace IxaIspReference
