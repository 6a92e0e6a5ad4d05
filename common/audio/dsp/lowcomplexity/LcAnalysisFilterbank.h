#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <vector>

struct direction_table;
struct lc_band_config;
struct lc_filterbank;

// One block's worth in the ring that carries spectra, statistics and parameters to the synthesis.
struct lc_analysis_slot
{
    // [(hop x 2 + channel) x 2 + part] x 133 floats, part 0 real, 1 imaginary
    std::vector<float> transport;
    std::vector<direction_table*> tables;
    // Per band: energy of transport channels 0 and 1, their cross-spectrum (0 x conj 1), all inputs.
    std::vector<float> energy0, energy1, crossRe, crossIm, total;
    lc_analysis_slot* next;
};

// Analysis side of the low-complexity SPAC path: the inputs in the 133-bin hybrid domain, two of them
// taken as transport channels (with a cross-fade sweeping upwards through the bins when the pair
// changes) and per-band statistics of block-long windows that straddle the block boundaries. No lock:
// the owning processor's audio thread uses it.
struct lc_analysis_filterbank
{
    int32_t subBlocks;
    int32_t tablesPerSlot;
    int32_t lead;
    int32_t span;
    int32_t slotCount;
    int32_t writeSlot;
    int32_t parameterSlot;
    int32_t windowStart;
    int32_t outputSlot;
    int32_t delay;
    std::vector<std::vector<float>> delayLines;
    int32_t delayPosition;
    std::vector<std::vector<float>> hopBuffers;
    std::vector<float> hopSpectrumStore;
    std::vector<Spectrum> hopSpectra;
    lc_filterbank* bank;
    int32_t fromLeft, fromRight;
    int32_t toLeft, toRight;
    int32_t fadeBin;
    float fadeFraction;
    float fadeStep;
    std::vector<lc_analysis_slot> slots;
};

// out = the analysis, or null when memory runs out.
void lc_analysis_filterbank_create(lc_analysis_filterbank** out, const lc_band_config* config, int tablesPerSlot);
// One block of blockSize samples per input; NaN and infinite samples are set to 0 in the caller's
// buffers first. parameters: azimuth, elevation and ratio per band; pair: left and right channel.
void lc_analysis_filterbank_process(lc_analysis_filterbank* analysis, const lc_band_config* config,
                                    float* const* inputs, const direction_table* parameters, const int* pair);
// Transport spectra of the output slot (layout of lc_analysis_slot::transport).
const float* lc_analysis_filterbank_output(const lc_analysis_filterbank* analysis);
void lc_analysis_filterbank_free(lc_analysis_filterbank* analysis);

// Allocates one slot (zeroed spectra and statistics, tables at azimuth 0, elevation 0, ratio 1); a
// failed allocation frees the slot's parts and leaves it empty. Returns whether it succeeded.
bool lc_analysis_slot_init(lc_analysis_slot* slot, int bands, int subBlocks, int tablesPerSlot);
void lc_analysis_slot_free(lc_analysis_slot* slot, int tablesPerSlot, int subBlocks);
