#pragma once

#include <cstdint>
#include <vector>

// Band layout of the low-complexity SPAC path: groups of the 133 hybrid sub-band bins (hops of 128
// samples). A band whose end lies below its start is empty and skipped by every user.
struct lc_band_config
{
    int32_t hop;  // 128
    int32_t bins; // 133
    int32_t blockSize;
    int32_t subBlocks;
    int32_t inputs;
    int32_t bands;
    std::vector<int32_t> start, end;
    std::vector<float> centre;    // Hz per band
    std::vector<float> binCentre; // Hz per bin
    float sampleRate;
};

constexpr int kLcSpacHop = 128;
constexpr int kLcSpacBins = 133;

// out = the layout, or null when blockSize is not a positive multiple of 128, bands < 1 or memory runs
// out.
void lc_band_config_create(lc_band_config** out, int inputs, int blockSize, int bands, const float* upperEdges,
                           float sampleRate);
void lc_band_config_free(lc_band_config* config);
