#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

struct direction_table;
struct spac_config;

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// The two transport channels of the split SPAC chain: two microphones of the array, scaled per band so
// that their summed energy equals the share of two microphones in the energy of the whole array (at
// most x2). Keeps nothing between calls; the owning processor's thread only.
struct downmix
{
    int32_t microphones;
    int32_t firstMic;
    int32_t secondMic;
    int32_t bands;
    std::vector<int32_t> bandStart, bandEnd; // bins [start, end]
};

// Null unless both microphones are distinct rows of the per-microphone band energies (below 8 and
// below microphones) and bands is 1 .. the configuration's band count.
void downmix_create(downmix** out, const spac_config* config, int bands, int microphones, int firstMic, int secondMic);
// transport[0] and [1] (513 bins) from the spectra of the two microphones and the band energies of
// parameters (band energy and per-microphone rows of the same block).
void downmix_process(const downmix* mix, const direction_table* parameters, const Spectrum* spectra,
                     Spectrum* transport);
void downmix_free(downmix* mix);

struct DownmixDeleter
{
    void operator()(downmix* mix) const { downmix_free(mix); }
};
using DownmixPtr = std::unique_ptr<downmix, DownmixDeleter>;

} // namespace audio_dsp
