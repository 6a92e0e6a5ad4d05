#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <vector>

struct fft_plan;

// Hybrid split of the four lowest non-DC bins into lower and upper halves (N + 1 bins in, N + 5 out),
// with a history of seven spectra per channel; the split lags the un-split domain by three hops.
struct lc_hybrid
{
    int32_t channels;
    int32_t hop;
    int32_t outputs;
    int32_t position;
    // [channel x 7 + entry], N + 1 floats each
    std::vector<std::vector<float>> historyRe;
    std::vector<std::vector<float>> historyIm;
};

// Weighted overlap-add DFT filter bank, oversampled by two: hop N, 2N-point transform (N + 1 bins),
// windows of 10N taps taken from a 10240-tap prototype. Analysis followed by synthesis returns the
// input 9N samples later (4N with the low-delay prototype), 3N more with the hybrid split.
// No lock: one thread (the owning renderer's) uses a bank at a time.
struct lc_filterbank
{
    int32_t inputs;
    int32_t outputs;
    int32_t hop;
    int32_t prototype;
    int32_t analysisPosition;
    int32_t synthesisPosition;
    int32_t ringBlocks;
    int32_t windowLength;
    // Channels the analysis runs over (inputs after creation); a renderer lowers it for a block with
    // fewer sources and restores it to inputs before the bank is freed.
    int32_t activeInputs;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
    std::vector<std::vector<float>> inputRings;
    std::vector<float> scratch;
    std::vector<std::vector<float>> outputRings;
    fft_plan* transform;
    int32_t transformOrder;
    lc_hybrid* hybrid;
};

constexpr int kLcPrototypeTaps = 10240;
constexpr int kLcRingBlocks = 10;

// out = the bank, or null for a hop other than 32, 64, 128, 256, 512, 1024 or when memory runs out.
void lc_filterbank_create(lc_filterbank** out, int hop, int inputs, int outputs, int prototype, int hybrid);
// N new samples of each active input; one spectrum per active input (N + 1 or, split, N + 5 bins).
void lc_filterbank_analysis(lc_filterbank* bank, const float* const* inputs, Spectrum* spectra);
// One spectrum per output (merged in place when split); N samples into each output.
void lc_filterbank_synthesis(lc_filterbank* bank, Spectrum* spectra, float* const* outputs);
void lc_filterbank_free(lc_filterbank* bank);

void lc_hybrid_create(lc_hybrid** out, int hop, int channels, int outputs);
void lc_hybrid_split(lc_hybrid* hybrid, Spectrum* spectra, int channels);
void lc_hybrid_merge(lc_hybrid* hybrid, Spectrum* spectra, int channels);
void lc_hybrid_free(lc_hybrid* hybrid);
