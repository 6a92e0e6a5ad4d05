#pragma once

#include "ReferenceImage.h"

#include <cstdint>

namespace IxaIspReference {

struct GrainSettings
{
    double amount = 0.0;
    double size = 0.0;
    double roughness = 0.0;
};

// The grain map's side for an image side: (1 - size) times it, even, at least 2, at most the side
// (a size above 1 gives the full side).
uint32_t grainMapSide(uint32_t side, double size);
// Where frame n's map starts in the random sequence: (n mod 32) map sizes, wrapping at 2^32.
uint32_t grainOffset(int frameNumber, uint32_t mapWidth, uint32_t mapHeight);
// The value at index i of the random sequence, shaped by amount and roughness.
double grainValue(uint32_t index, const GrainSettings& settings);
// The mid-tone weight at luma t: (4 t (1 - t))^2.
double grainResponse(double t);
// The grain map of a frame, one channel.
Image grainMap(uint32_t width, uint32_t height, const GrainSettings& settings, int frameNumber);

// Grain added to component 0 of a luma image (the others pass), with the map stretched over the
// image and the 128-entry response sampled at the luma, both with linear filtering, as the device
// holds them.
Image grain(const Image& luma, const GrainSettings& settings, int frameNumber);

} // namespace IxaIspReference
