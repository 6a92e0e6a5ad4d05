#pragma once

#include "core/FftPlan.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Renders a first-order sound field (ACN W, Y, Z, X) to two ears by overlap-add fast convolution with
// the built-in spherical-harmonic-domain head-related filters (8 rows of 513 bins, so the block size
// is 512). Filters of up to N + 1 taps give exact linear convolution. Owned by one processor, audio
// thread only.
struct sh_binaural_decoder
{
    int32_t channels;                                   // 1 or 4
    int32_t blockSize;                                  // N
    FftPlanPtr fft;                                     // 2N points, real input
    float scale;                                        // 1 / (2N)
    std::vector<float> time;                            // 2N samples
    std::vector<std::vector<float>> inputRe, inputIm;   // per channel, N + 1 bins
    std::vector<std::vector<float>> filterRe, filterIm; // [ear x channels + channel], N + 1 bins, times scale
    std::vector<std::vector<float>> overlap;            // per ear, N samples
    std::vector<float> sumRe, sumIm;
};

constexpr int kShDecoderBlockSize = 512;

// Leaves out null for an order other than 0 or 1 and for a block size other than 512, the only size
// the built-in filters serve.
void sh_binaural_decoder_create(sh_binaural_decoder** out, int order, int blockSize);
// One block of inputs[channels] to outputs[0] (left) and outputs[1] (right).
void sh_binaural_decoder_process(sh_binaural_decoder* decoder, const float* const* inputs, float* const* outputs);
void sh_binaural_decoder_free(sh_binaural_decoder* decoder);

struct ShBinauralDecoderDeleter
{
    void operator()(sh_binaural_decoder* decoder) const { sh_binaural_decoder_free(decoder); }
};
using ShBinauralDecoderPtr = std::unique_ptr<sh_binaural_decoder, ShBinauralDecoderDeleter>;
