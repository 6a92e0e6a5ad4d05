#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct SharpenSettings
{
    double amount = 0.0;
    double radius = 0.0;
    double laplacianWeakZoneLow = 0.0;
    double laplacianWeakZoneHigh = 1.0;
    double lumaWeakZoneLow = 0.0;
    double lumaWeakZoneHigh = 1.0;
    double multiplier = 1.0;
    double offset = 0.0;
    double maxDeltaLow = 1.0;
    double maxDeltaHigh = 1.0;
};

// The value channel (the third) of an HSV image sharpened: hue and saturation copied, the fourth
// channel 0. An "amount" of 0 or less gives the input unchanged.
Image sharpen(const Image& hsv, const SharpenSettings& settings = {});

} // namespace IxaIspReference
