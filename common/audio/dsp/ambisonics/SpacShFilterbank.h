#pragma once

#include "core/DirectionTable.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <vector>

struct lc_filterbank;

// The sub-band side of the SPAC-to-SH path: a block of 512 or 1024 samples per microphone becomes
// blockSize/128 sub-block spectra of 133 bins (the hybrid low-complexity bank), and the four
// spherical-harmonic spectra of every sub-block become time signals again. For 512-sample blocks the
// band parameters are held back one block, so that they meet the spectra they were estimated from.
// No lock: the SPAC-to-SH processor uses it on its audio thread.
struct spac_sh_filterbank
{
    int32_t blockSize;
    int32_t subBlocks;
    int32_t inputs;
    int32_t outputs;
    int32_t bands;
    // Per sub-block s: inputSpectra[s][channel] and outputSpectra[s][channel], 133 bins each,
    // pointing into the stores below.
    std::vector<Spectrum*> inputSpectra;
    std::vector<Spectrum*> outputSpectra;
    std::vector<Spectrum> inputRecords;
    std::vector<Spectrum> outputRecords;
    std::vector<float> inputStore;
    std::vector<float> outputStore;
    lc_filterbank* bank;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    // The parameter double buffer: table[nextTable] takes this block's parameters, the other holds
    // the previous block's (azimuth 0, elevation 0, ratio 1 before the first).
    DirectionTablePtr table[2];
    int32_t nextTable;
};

// out = the wrapper, or null for a block size other than 512 or 1024, no inputs or outputs, no bands,
// or when memory runs out.
void spac_sh_filterbank_create(spac_sh_filterbank** out, int blockSize, int inputs, int outputs, int bands);
// blockSize samples of each input into the input spectra; for 512-sample blocks, parameters
// (azimuth, elevation, directness of the first `bands` entries) is swapped for the previous block's.
void spac_sh_analysis(spac_sh_filterbank* filterbank, const float* const* inputs, direction_table* parameters);
// The output spectra (merged in place) into blockSize samples of each output.
void spac_sh_synthesis(spac_sh_filterbank* filterbank, float* const* outputs);
void spac_sh_filterbank_free(spac_sh_filterbank* filterbank);
