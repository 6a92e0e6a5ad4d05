#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Pans each source's direct part onto the virtual loudspeakers per band, from a table of gains over
// 180 azimuths x 37 elevations, normalising the low bands towards amplitude and the high ones towards
// energy preservation. Owned by the binaural processor, audio thread only.
struct VlsPanner
{
    std::vector<std::vector<float>> gainTable; // [speaker][direction], filled by the owner
    std::vector<float> normExponent;
    std::vector<float> normRootExponent;
    std::vector<int32_t> bandEdges;
    std::vector<std::vector<float>> speakerBandGains; // work area [speaker][band]
    int32_t speakerCount;
    int32_t fftSize;
    int32_t bandCount;
    int32_t normBandCount;
    int32_t directionCount;
};

// The built-in band edges (last bin of each of 32 bands at N = 1024).
const int32_t* vls_panner_band_edges();

void vls_panner_create(VlsPanner** out, int speakerCount, int fftSize, int bandCount, int normBandCount,
                       int directionCount);
void vls_panner_process(VlsPanner* panner, const Spectrum* sourceSpectra, int sourceCount, Spectrum* speakerSpectra,
                        const float* azimuths, const float* elevations, const float* directGains,
                        const float* bandGains);
void vls_panner_free(VlsPanner* panner);

// Grid direction of a source: column of 2 degrees and row of 5 degrees; index 0 (the fallback) when
// the direction is beyond the table or not finite. Radians in.
int vls_panner_direction_index(float azimuth, float elevation, int directionCount);

struct VlsPannerDeleter
{
    void operator()(VlsPanner* panner) const { vls_panner_free(panner); }
};
using VlsPannerPtr = std::unique_ptr<VlsPanner, VlsPannerDeleter>;
