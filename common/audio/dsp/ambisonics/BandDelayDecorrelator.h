#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <vector>

struct lc_band_config;

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// Band-wise delays of one sub-band channel: output j (written to channel firstChannel + j) repeats
// channel 0 a few sub-blocks later, each band with its own delay, so that the outputs are mutually
// incoherent copies of it. The delays come from a fixed seed and are the same for every run with the
// same band layout and sample rate. No lock: the owning encoder uses it on its processing thread.
struct band_delay_decorrelator
{
    int32_t outputs;
    int32_t firstChannel;
    int32_t bands;
    std::vector<int32_t> delay; // [output x bands + band], in sub-blocks, below the ring length
    std::vector<float> ringRe;  // ring of kBandDelayRingLength spectra, 133 bins each
    std::vector<float> ringIm;
    int32_t ringPosition;
};

constexpr int kBandDelayRingLength = 10;

// out = the decorrelator, or null when memory runs out.
void band_delay_decorrelator_create(band_delay_decorrelator** out, const lc_band_config* bandConfig, int outputs,
                                    int firstChannel);
// For each of the configuration's sub-blocks s: inputSpectra[s][0] in, outputSpectra[s][firstChannel + j]
// out (band bins only). The two may be the same arrays.
void band_delay_decorrelator_process(band_delay_decorrelator* decorrelator, const lc_band_config* bandConfig,
                                     Spectrum* const* inputSpectra, Spectrum* const* outputSpectra);
void band_delay_decorrelator_free(band_delay_decorrelator* decorrelator);

} // namespace audio_dsp
