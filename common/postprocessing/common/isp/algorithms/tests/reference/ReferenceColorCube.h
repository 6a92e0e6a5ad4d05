#pragma once

#include "ReferencePixel.h"

#include <vector>

namespace IxaIspReference {

// A colour table of n x n x n texels, red along the width, green along the height, blue along
// the depth; texel (r, g, b) at index (b * n + g) * n + r.
struct Cube
{
    uint32_t size = 0;
    std::vector<Pixel> texels;

    bool empty() const { return texels.empty(); }
    const Pixel& at(uint32_t r, uint32_t g, uint32_t b) const { return texels[(size_t(b) * size + g) * size + r]; }
};

struct ColorCubeSettings
{
    // Empty: the identity.
    Cube data;
};

// A cube of n texels a side whose texel (r, g, b) holds f of (r, g, b) / (n - 1).
Cube colorCubeOf(uint32_t n, const std::function<Pixel(const Pixel&)>& f);

// The cube read trilinearly at normalised coordinates with clamp-to-edge addressing.
Pixel sampleCube(const Cube& cube, double u, double v, double w);

Image colorCube(const Image& input, const ColorCubeSettings& settings);

} // namespace IxaIspReference
