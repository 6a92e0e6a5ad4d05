#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct SolidColorSettings
{
    double red = 0.0;
    double green = 1.0;
    double blue = 1.0;
    // 0 or less: the input's size.
    int outputWidth = 0;
    int outputHeight = 0;
};

// The fill of an input of inputWidth x inputHeight: (red, green, blue, 1) everywhere.
Image solidColor(uint32_t inputWidth, uint32_t inputHeight, const SolidColorSettings& settings);

} // namespace IxaIspReference
