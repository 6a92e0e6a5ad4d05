#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct ColorCubeSettings
{
    // Red along the width, green along the height, blue along the depth; empty: the identity.
    Image data;
};

// A cube of n texels a side whose texel (r, g, b) holds f of (r, g, b) / (n - 1).
Image colorCubeOf(uint32_t n, const std::function<Pixel(const Pixel&)>& f);

Image colorCube(const Image& input, const ColorCubeSettings& settings);

} // namespace IxaIspReference
