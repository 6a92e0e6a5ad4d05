#pragma once

#include "ReferenceImage.h"

#include <vector>

namespace IxaIspReference {

struct CfaiSettings
{
    double chromaLowPassFilterStrength = 0.5;
    double lumaLowPassFilterStrength = 0.8;
    double preGamma = 2.2;
    bool applyInverseGamma = true;
};

// The 25 luminance low-pass coefficients for a strength, row by row: the sharp, middle and smooth
// kernels blended piecewise linearly.
std::vector<double> cfaiLumaLowPassFilter(double strength);

// The 1024-entry lookup of i / 1023 raised to 1 / gamma, or to gamma for the inverse.
Image cfaiGammaLut(double gamma, bool inverse);

// A one-channel mosaic (green-blue over red-green) demosaicked into four channels (R, G, B, 1),
// every step as the device runs it, lookups sampled with linear filtering.
Image cfai(const Image& mosaic, const CfaiSettings& settings = {});

} // namespace IxaIspReference
