#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct DevignetteSettings
{
    double centerX = 0.5;
    double centerY = 0.5;
};

// The lens's radial falloff at r (the distance from the centre over half the image), held within
// 0.25..1; the correction divides by it.
double devignetteFalloff(double r);

Image devignette(const Image& input, const DevignetteSettings& settings);

} // namespace IxaIspReference
