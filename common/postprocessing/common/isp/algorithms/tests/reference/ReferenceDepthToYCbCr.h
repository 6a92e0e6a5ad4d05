#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct DepthToYCbCrSettings
{
    bool enabled = false;
};

// Depth in centimetres (first component) to a grey (Y, 128/255, 128/255, 1) whose Y grows with
// log2 of the distance from 16/255 at 50 cm to 235/255 at 20000 cm; the input when not enabled.
Pixel depthToYCbCrPixel(const Pixel& depth);
Image depthToYCbCr(const Image& depth, const DepthToYCbCrSettings& settings);

} // namespace IxaIspReference
