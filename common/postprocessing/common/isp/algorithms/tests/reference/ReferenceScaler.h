#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct ScalerSettings
{
    int outputWidth = 0;
    int outputHeight = 0;
    bool useLanczos = false;
};

// L(x) with parameter a: 1 at 0, a sin(pi x) sin(pi x / a) / (pi x)^2 inside (-a, a), 0 beyond.
double lanczos(double x, double a);
// The 128-texel table (one channel) of L (a = 3) over the distances 0 to `reach`.
Image lanczosTable(double reach);
// The table read for a distance, with linear filtering the way a kernel reads it.
double lanczosWeight(const Image& table, double distance, double reach);
// The weighted, normalised and clamped sum of the 2R x 2R taps around (px, py) (pixel centres at
// integers, taps outside the image at its edge), R = `reach`.
Pixel lanczosSample(const Image& image, double px, double py, int reach, const Image& table);

// Taps per side: 3 for an enlargement, 6 for halving.
int scalerKernelSize(uint32_t inputWidth, uint32_t outputWidth);
// The output size is "outputWidth" x "outputHeight" (below 1: the input's); an unchanged size
// gives the input back. The first and last output pixels sample the first and last input pixels;
// a single output column or row samples the first.
Image scale(const Image& input, const ScalerSettings& settings);

} // namespace IxaIspReference
