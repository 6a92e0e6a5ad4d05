#pragma once

#include "ReferencePixel.h"

#include <array>

namespace IxaIspReference {

struct DewarpSettings
{
    bool enabled = false;
    double centerX = 0.5;
    double centerY = 0.5;
    double roll = 0.0;
    // Taken and ignored, as the device does: the lens keeps its 195 degrees.
    double fov = 3.4033921;
    int outputWidth = 0;
    int outputHeight = 0;
    bool useLanczos = true;
};

// The normalised input position that output pixel (x, y) looks at: latitude-longitude view over an
// equidistant fisheye of 195 degrees across the input width, rolled about the pivot.
std::array<double, 2> dewarpPosition(uint32_t x, uint32_t y, uint32_t outputWidth, uint32_t outputHeight,
                                     uint32_t inputWidth, uint32_t inputHeight, const DewarpSettings& settings);
// The input itself when not enabled.
Image dewarp(const Image& input, const DewarpSettings& settings);

} // namespace IxaIspReference
