#pragma once

#include "ReferenceImage.h"

#include <cstdint>
#include <vector>

namespace IxaIspReference {

struct DataConversionSettings
{
    // Effective bits of the buffer's samples on the way in and out; float samples are taken as
    // they are.
    uint32_t inputBitDepth = 16;
    uint32_t outputBitDepth = 16;
    bool floatInput = false;
};

// 2^bits - 1.
double maxSampleValue(uint32_t bits);

// A tightly packed buffer of `channels` (3 or 4) samples per pixel, interleaved or planar, as the
// four normalised channels of an image; three-channel pixels get 0 in the fourth.
Image dataConversionToImage(const std::vector<double>& samples, uint32_t width, uint32_t height, uint32_t channels,
                            bool planar, const DataConversionSettings& settings);

// The image's first `channels` channels as integer samples of `containerBits`: value x (2^bits -
// 1) + 0.5 for the output bit depth, truncated and saturated to the container's range; interleaved
// or planar. With `constantFourth` a fourth sample of 2^bits - 1 follows the three.
std::vector<uint64_t> dataConversionFromImage(const Image& image, uint32_t channels, bool planar,
                                              const DataConversionSettings& settings, uint32_t containerBits,
                                              bool constantFourth = false);

} // namespace IxaIspReference
