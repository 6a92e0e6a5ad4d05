#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct InverseEncodingMappingSettings
{
    // One row; entry i is the linear value of the encoded value i / (width - 1), first channel
    // used. Empty: not supplied, the frame passes unchanged.
    Image lookup;
};

// Every channel through the table, linearly interpolated between entries, clamped to 0..1.
Image inverseEncodingMapping(const Image& input, const InverseEncodingMappingSettings& settings);
double inverseEncodingMappingValue(double value, const Image& lookup);

} // namespace IxaIspReference
