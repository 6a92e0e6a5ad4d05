#pragma once

#include <cstdint>
#include <vector>

struct lc_band_config;
struct lc_filterbank;

// Applies the per-band mixing matrices to the transport spectra hop by hop, gliding from the previous
// block's matrices to the new ones, and synthesises the two ear signals. No lock: the owning
// processor's audio thread uses it.
struct lc_synthesis_filterbank
{
    lc_filterbank* bank;
    std::vector<float> outputStore; // 2 x {re, im} x 133
    std::vector<float> currentRe, currentIm;
    std::vector<float> incrementRe, incrementIm;
};

// out = the synthesis, or null when memory runs out.
void lc_synthesis_filterbank_create(lc_synthesis_filterbank** out, const lc_band_config* config);
// mixRe/mixIm in the layout of lc_spac_synth; transport as lc_analysis_filterbank_output gives it;
// blockSize samples into each of the two outputs.
void lc_synthesis_filterbank_process(lc_synthesis_filterbank* synthesis, const lc_band_config* config,
                                     const float* mixRe, const float* mixIm, const float* transport,
                                     float* const* outputs);
void lc_synthesis_filterbank_free(lc_synthesis_filterbank* synthesis);
