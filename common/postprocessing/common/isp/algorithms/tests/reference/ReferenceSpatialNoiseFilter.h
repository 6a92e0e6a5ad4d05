#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct SpatialNoiseFilterSettings
{
    double threshold = 0.0;
    int decompositionLevels = 4;
};

// The level threshold threshold x sqrt(2 log10(width / 2^level)).
double spatialNoiseFilterLevelThreshold(double threshold, uint32_t width, int level);

// The periodic Daubechies-4 shrinkage of every channel: "decompositionLevels" held to 1..4 and to
// the halvings the size allows, NeighShrink on each level's detail bands, the rebuilt image held to
// 0..1; pixels beyond the levels' reach keep the input's values.
Image spatialNoiseFilter(const Image& input, const SpatialNoiseFilterSettings& settings = {});

} // namespace IxaIspReference
