/*
 * Declares an HSV adjustment for one pixel or a whole image; the default settings shift and scale
 * nothing.
 */
#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct HueSaturationValueSettings
{
    // Degrees added to the hue, while the other two are factors.
    double hue = 0.0;
    double saturation = 1.0;
    double value = 1.0;
};

Pixel hueSaturationValue(const Pixel& hsv, const HueSaturationValueSettings& settings);
Image hueSaturationValue(const Image& input, const HueSaturationValueSettings& settings);

} // namespace IxaIspReference
