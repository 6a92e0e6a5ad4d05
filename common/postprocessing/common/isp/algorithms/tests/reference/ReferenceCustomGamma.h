#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct CustomGammaSettings
{
    double gamma = 1.0;
};

// The 1024-texel lookup: texel i holds (i / 1023) ^ (1 / gamma).
Image customGammaLookup(double gamma);

Image customGamma(const Image& input, const CustomGammaSettings& settings);

} // namespace IxaIspReference
