#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Frequency-dependent attenuation of distant sources: 100 curves over the bins, one per metre, flat
// up to 10 m. Built once; the block path is a table look-up.
struct AirAbsorption
{
    std::vector<std::vector<float>> curves;
    int32_t fftSize;
};

void air_absorption_create(AirAbsorption** out, int fftSize, int sampleRate);
// Attenuates in place the spectra of sources with the distance model beyond 10 m.
void air_absorption_process(const AirAbsorption* air, Spectrum* spectra, const float* distance,
                            const uint8_t* distanceModel, int sourceCount);
void air_absorption_free(AirAbsorption* air);

struct AirAbsorptionDeleter
{
    void operator()(AirAbsorption* air) const { air_absorption_free(air); }
};
using AirAbsorptionPtr = std::unique_ptr<AirAbsorption, AirAbsorptionDeleter>;
