#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct LevelsSettings
{
    double blackLevel = 0.0;
    double whiteLevel = 1.0;
    // Per-channel black offsets stretched over the image, corner pixels on corner texel centres.
    // Empty: not supplied, the frame passes unchanged.
    Image spatialBlackLevelMap;
    double referenceMax = 1.0;
};

// (input x referenceMax - b) / (whiteLevel - b) with b = map + blackLevel, clamped to 0..1; an
// image one pixel wide or high sits on the map's first texel column or row, and a white level on
// the black level gives a step at the black level.
Image levels(const Image& input, const LevelsSettings& settings);

} // namespace IxaIspReference
