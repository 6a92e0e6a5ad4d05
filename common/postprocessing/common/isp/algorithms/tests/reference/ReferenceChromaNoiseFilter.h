#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct ChromaNoiseFilterSettings
{
    double sigmaColor = 0.0;
    double sigmaSpatial = 0.0;
    double sigmaBlur = 0.0;
    double threshold1 = 0.0;
    double threshold2 = 1.0;
    double threshold3 = 1.0;
    int radius = 3;
};

// The values of one level j: threshold1 x 0.65^j, threshold2 x 8.5^j, threshold3 x 9.5^j and
// both sigmas (at least 0.001) x 0.58^j.
struct ChromaNoiseFilterLevel
{
    double threshold1, threshold2, threshold3, sigmaColor, sigmaSpatial;
};
ChromaNoiseFilterLevel chromaNoiseFilterLevel(const ChromaNoiseFilterSettings& settings, int level);

// The three-level Haar chroma filter of the first two channels ("radius" held to 1..9): bilateral
// low bands, thresholded and limited details, then the separable blur held to 0..1. The result has
// the input's size and four channels, U, V, 0, 0.
Image chromaNoiseFilter(const Image& uv, const ChromaNoiseFilterSettings& settings = {});

// The two-dimensional blur of the product of the separable weights, held to 0..1, over the first
// two channels.
Image chromaNoiseFilterBlur(const Image& uv, int radius, double sigmaBlur);

} // namespace IxaIspReference
