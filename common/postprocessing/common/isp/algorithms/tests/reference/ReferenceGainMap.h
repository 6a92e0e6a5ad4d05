#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct GainMapSettings
{
    // Gains R, G, G, B per texel; empty means unit gains.
    Image map;
    bool rgbInput = false;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double recoveryStrength = 0.0;
};

// Blend start d and end e of the highlight recovery at a strength.
void gainMapBlend(double strength, double& start, double& end);

Image gainMap(const Image& input, const GainMapSettings& settings);

} // namespace IxaIspReference
