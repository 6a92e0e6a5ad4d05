#pragma once

#include "FftPlan.h"
#include "Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Single-partition overlap-add FFT convolution of each diffuse channel with its own filter, added into
// one output channel (or cross-faded between two while the owner moves it). Exact for impulse
// responses of up to N - block + 1 taps. Owned by one processor, audio thread only; the owner may
// change targetA, targetB and crossfade between calls.
struct FirConvolver
{
    std::vector<int32_t> targetA;
    std::vector<int32_t> targetB;
    std::vector<uint8_t> crossfade;
    std::vector<float> fadeIn;
    std::vector<float> fadeOut;
    std::vector<std::vector<float>> filterData; // per channel: N/2 + 1 real parts, then N/2 + 1 imaginary
    std::vector<Spectrum> filters;              // filled by the owner after creation
    FftPlanPtr fft;
    std::vector<float> inputRe, inputIm, productRe, productIm;
    std::vector<std::vector<float>> overlap; // per channel N - block floats, unscaled
    std::vector<float> frame;
    std::vector<float> work;
    int32_t channels;
    int32_t block;
    int32_t size;
};

void fir_convolver_create(FirConvolver** out, int block, int fftSize, int channels, bool layoutFlag);
// Accumulates into outputs[target][0 .. block - 1]; never clears them.
void fir_convolver_process(FirConvolver* state, float* const* outputs, const float* const* inputs);
void fir_convolver_free(FirConvolver* state);

struct FirConvolverDeleter
{
    void operator()(FirConvolver* state) const { fir_convolver_free(state); }
};
using FirConvolverPtr = std::unique_ptr<FirConvolver, FirConvolverDeleter>;
