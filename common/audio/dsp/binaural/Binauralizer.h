#pragma once

#include "core/FftPlan.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Renders the virtual-loudspeaker signals to two ear signals: per block one forward transform per
// loudspeaker, complex multiply-accumulate with its left and right HRTF, two inverse transforms and
// overlap-add. Exact linear convolution for responses of up to N - hop + 1 taps. Owned by one
// processor, audio thread only.
struct Binauralizer
{
    std::vector<std::vector<float>> hrtfData; // [speaker x 2 + ear]: bins real parts, then bins imaginary
    std::vector<Spectrum> hrtfLeft;
    std::vector<Spectrum> hrtfRight;
    std::vector<float> sumLeftRe, sumLeftIm, sumRightRe, sumRightIm;
    std::vector<float> speakerRe, speakerIm;
    std::vector<float> productRe, productIm;
    std::vector<float> overlapLeft, overlapRight;
    FftPlanPtr fft;
    std::vector<float> frame;
    std::vector<float> work;
    int32_t speakers;
    int32_t hop;
};

void binauralizer_create(Binauralizer** out, int speakers, int fftSize, int hop);
void binauralizer_process(Binauralizer* state, const float* const* speakerSignals, float* left, float* right);
void binauralizer_free(Binauralizer* state);

struct BinauralizerDeleter
{
    void operator()(Binauralizer* state) const { binauralizer_free(state); }
};
using BinauralizerPtr = std::unique_ptr<Binauralizer, BinauralizerDeleter>;
