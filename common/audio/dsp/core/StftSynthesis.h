#pragma once

#include "FftPlan.h"
#include "Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Turns spectra back into one hop per channel with a sine window (carrying the transform's 1/N) and
// overlap-add, for two channel sets A and B in one call. Owned by one processor, audio thread only.
struct StftSynthesis
{
    std::vector<std::vector<float>> overlapA;
    std::vector<std::vector<float>> overlapB;
    std::vector<float> window;
    std::vector<float> frame;
    FftPlanPtr fft;
    int32_t hop;
    int32_t countA;
    int32_t countB;
};

void stft_synthesis_create(StftSynthesis** out, int fftSize, int hop, int countA, int countB);
// With countB 0 the B arrays may be null.
void stft_synthesis_process(StftSynthesis* state, const Spectrum* spectraA, float* const* outputsA, int countA,
                            const Spectrum* spectraB, float* const* outputsB, int countB);
void stft_synthesis_free(StftSynthesis* state);

struct StftSynthesisDeleter
{
    void operator()(StftSynthesis* state) const { stft_synthesis_free(state); }
};
using StftSynthesisPtr = std::unique_ptr<StftSynthesis, StftSynthesisDeleter>;
