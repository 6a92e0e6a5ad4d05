#pragma once

#include <cstdint>
#include <memory>

// Power-of-two FFT object on FFTW single precision. Transforms are unscaled both ways; callers fold
// gain x scale into their own output scaling. Inputs are copied through aligned work buffers, so the
// caller's arrays need no alignment and are never modified.
// Not thread-safe per object (shared work buffers); creation and destruction take a process-wide lock
// because FFTW's planner is not thread-safe.
struct fft_plan
{
    int32_t size;
    int32_t log2Size;
    bool realInput;
    float gain;
    float scale;
    void* forward;  // fftwf_plan, sign -1
    void* backward; // fftwf_plan, sign +1
    float* in;      // 2N floats, 32-byte aligned
    float* out;     // 2N floats, 32-byte aligned
};

// Stores a new plan through out, or null when size is not a power of two or below 4.
void fft_create(fft_plan** out, int size, int realInput);
void fft_forward(fft_plan* plan, const float* time, float* re, float* im);
// Bins 0 and N/2 are taken as real whatever im holds there.
void fft_inverse(fft_plan* plan, const float* re, const float* im, float* time);
void fft_forward_complex(fft_plan* plan, const float* inRe, const float* inIm, float* outRe, float* outIm);
void fft_inverse_complex(fft_plan* plan, const float* inRe, const float* inIm, float* outRe, float* outIm);
void fft_free(fft_plan* plan);
// Real plans only: the first count samples of time (the rest taken as zero) are transformed, multiplied
// bin by bin with the split spectrum (filterRe, filterIm) and transformed back into N samples of out,
// unscaled. The same as fft_forward, vec_complex_mul and fft_inverse of a zero-padded frame, without
// the round trip through split arrays that the convolver would otherwise pay per channel and block.
void fft_filter(fft_plan* plan, const float* time, int count, const float* filterRe, const float* filterIm, float* out);

struct FftPlanDeleter
{
    void operator()(fft_plan* plan) const { fft_free(plan); }
};
using FftPlanPtr = std::unique_ptr<fft_plan, FftPlanDeleter>;
