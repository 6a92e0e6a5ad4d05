#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Adds each source's diffuse part to every diffuse channel, weighted by (1 + cos angle) / 2 between
// the source and the channel's direction. Owned by the binaural processor, audio thread only.
struct DiffusePanner
{
    std::vector<float> x, y, z;
    int32_t channelCount;
    int32_t fftSize;
};

void diffuse_panner_create(DiffusePanner** out, int fftSize, int channelCount);
// Channel c takes the direction of virtual speaker speakerIndex[c] (radians in).
void diffuse_panner_set_directions(DiffusePanner* panner, const int32_t* speakerIndex, int count,
                                   const float* speakerAzimuths, const float* speakerElevations);
void diffuse_panner_process(DiffusePanner* panner, const Spectrum* sourceSpectra, int sourceCount,
                            Spectrum* diffuseSpectra, const float* sourceX, const float* sourceY, const float* sourceZ,
                            const float* diffuseGains, const float* bandGains, const int32_t* bandEdges, int bandCount);
void diffuse_panner_free(DiffusePanner* panner);

struct DiffusePannerDeleter
{
    void operator()(DiffusePanner* panner) const { diffuse_panner_free(panner); }
};
using DiffusePannerPtr = std::unique_ptr<DiffusePanner, DiffusePannerDeleter>;
