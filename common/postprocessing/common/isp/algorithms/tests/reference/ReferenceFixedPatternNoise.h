#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct FixedPatternNoiseSettings
{
    // Five rows of four channels per column: gain low, offset low, border, gain high, offset
    // high; a column past the data's width takes its last column. Empty: not supplied.
    Image data;
    // The raw code of 1.0; border and offsets are raw codes. Not positive: the frame passes.
    double referenceMax = 1.0;
};

// Per channel: above the scaled border the high segment, else (on it too) the low one; 0..1.
Image fixedPatternNoise(const Image& input, const FixedPatternNoiseSettings& settings);

} // namespace IxaIspReference
