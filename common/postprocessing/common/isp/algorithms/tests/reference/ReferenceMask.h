#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct MaskSettings
{
    double centerX = 0.5;
    double centerY = 0.5;
    double radius = 0.5;
};

// The distance of pixel (x, y)'s corner from the centre, in normalised units of each axis.
double maskDistance(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const MaskSettings& settings);

// The pixels closer than the radius kept, the others (0, 0, 0, 0).
Image mask(const Image& input, const MaskSettings& settings);

} // namespace IxaIspReference
