#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct GammaSettings
{
    // One channel per texel; rows red, green, blue, or one row for all three. Empty: no lookup,
    // so the frame passes unchanged.
    Image lookup;
    bool enabled = true;
};

// Texel i of every row holds i / (width - 1).
Image identityLookup(uint32_t width, uint32_t rows);

Image gamma(const Image& input, const GammaSettings& settings);

} // namespace IxaIspReference
