#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

// (hue in degrees, saturation, value, 0); values above 1 kept.
Pixel rgbToHsv(const Pixel& rgb);
Image rgbToHsv(const Image& input);

} // namespace IxaIspReference
