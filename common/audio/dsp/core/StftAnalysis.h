#pragma once

#include "FftPlan.h"
#include "Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Turns each channel's newest hop into one spectrum of N/2 + 1 bins per block, with a sine window over
// the last two hops (N = 2 x hop). Owned by one processor and used on its audio thread only.
struct StftAnalysis
{
    std::vector<const float*> inputs; // set by the owner before each call: each channel's newest hop
    std::vector<std::vector<float>> history;
    std::vector<float> window;
    std::vector<float> frame;
    FftPlanPtr fft;
    int32_t hop;
    int32_t channels;
};

void stft_analysis_create(StftAnalysis** out, int fftSize, int hop, int channels);
// A channel is silent when silent is set or its gain is exactly 0: its spectrum is zeroed without a
// transform while its history still advances. Returns the bin count N/2 + 1.
int stft_analysis_process(StftAnalysis* state, Spectrum* spectra, int channels, bool silent, const float* channelGains);
void stft_analysis_free(StftAnalysis* state);

// The sine window the STFT, and the tests, share: sin(pi n / N) evaluated as the stages do it.
float stft_sine_window_value(int n, int fftSize);

struct StftAnalysisDeleter
{
    void operator()(StftAnalysis* state) const { stft_analysis_free(state); }
};
using StftAnalysisPtr = std::unique_ptr<StftAnalysis, StftAnalysisDeleter>;
