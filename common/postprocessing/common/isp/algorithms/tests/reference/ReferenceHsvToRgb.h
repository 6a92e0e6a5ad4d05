#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

// (R, G, B, 1) in 0..1 from (hue in degrees, saturation, value).
Pixel hsvToRgb(const Pixel& hsv);
Image hsvToRgb(const Image& input);

} // namespace IxaIspReference
