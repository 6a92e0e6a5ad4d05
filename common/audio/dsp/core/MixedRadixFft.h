#pragma once

#include <cstdint>
#include <memory>

// Any-length complex FFT on FFTW double precision for lengths whose prime factors are all at most 37.
// Float input is converted to double, transformed and converted back. Every operation returns 0.
// The transform state is per object, so different objects may run on different threads at once.
struct mixed_radix_fft
{
    float* scratch; // N floats
    int32_t size;
    int32_t option;    // given at creation; no operation reads it
    double* work[4];   // input re/im and output re/im as two interleaved N-point complex buffers
    void* forward;     // fftw_plan, complex forward
    void* forwardReal; // fftw_plan, real-input forward into the first N/2 + 1 output bins
};

// Null when size <= 0 or a prime factor of size is above 37.
mixed_radix_fft* mixed_radix_fft_create(int size, int option);
int mixed_radix_fft_forward_real(mixed_radix_fft* fft, const float* time, float* outRe, float* outIm);
// Leaves the caller's inIm negated.
int mixed_radix_fft_inverse_real(mixed_radix_fft* fft, const float* inRe, float* inIm, float* time, int normalise);
int mixed_radix_fft_forward_complex(mixed_radix_fft* fft, const float* inRe, const float* inIm, float* outRe,
                                    float* outIm);
// Leaves the caller's inIm negated.
int mixed_radix_fft_inverse_complex(mixed_radix_fft* fft, const float* inRe, float* inIm, float* outRe, float* outIm,
                                    int normalise);
int mixed_radix_fft_free(mixed_radix_fft* fft);

struct MixedRadixFftDeleter
{
    void operator()(mixed_radix_fft* fft) const { mixed_radix_fft_free(fft); }
};
using MixedRadixFftPtr = std::unique_ptr<mixed_radix_fft, MixedRadixFftDeleter>;
