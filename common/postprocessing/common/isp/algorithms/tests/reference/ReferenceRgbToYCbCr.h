#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct RgbToYCbCrSettings
{
    bool enabled = false;
};

// Rec. 709 to limited-range (Y, Cb, Cr, 1), clamped; the input itself when not enabled.
Pixel rgbToYCbCrPixel(const Pixel& rgb);
Image rgbToYCbCr(const Image& rgb, const RgbToYCbCrSettings& settings);

} // namespace IxaIspReference
