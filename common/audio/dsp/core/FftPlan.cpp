/*
 * Runs power-of-two transforms through one pair of FFTW plans and two work buffers held by the
 * plan object. Each transform copies the caller's data into the input buffer, executes a plan and
 * copies the result out, so a call relies on nothing left over from the one before. The real-input
 * entry points need a plan created with realInput set and the complex ones a plan created without
 * it, because the two kinds lay out their buffers differently. Creation and destruction hold the
 * planner lock, while execution does not.
 */
#include "FftPlan.h"

#include "FftwLock.h"

#include <fftw3.h>

#include <cstring>
#include <new>

namespace {

bool isPowerOfTwo(int n)
{
    // Subtracting 1 flips the lowest set bit and all bits below it, so the AND is zero only for a
    // single set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test, hence the check for
    // n > 0.
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

void fft_create(fft_plan** out, int size, int realInput)
{
    *out = nullptr;
    if (size < 4 || !isPowerOfTwo(size)) {
        return;
    }
    auto* plan = new fft_plan{};
    plan->size = size;
    int log2 = 0;
    // Counts the bits of size, which is one more than its logarithm: 8, 4, 2, 1 takes four rounds,
    // and the subtraction below leaves 3.
    for (int n = size; n != 0; n >>= 1) {
        ++log2;
    }
    plan->log2Size = log2 - 1;
    plan->realInput = realInput != 0;
    plan->gain = 1.0f;
    plan->scale = 1.0f / static_cast<float>(size);

    const int n = 1 << plan->log2Size;
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        // 2N floats hold N interleaved complex values, enough for the complex plans; the real
        // plans use only N + 2 of them on the spectrum side.
        plan->in = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * static_cast<size_t>(size)));
        plan->out = static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * static_cast<size_t>(size)));
        if (!plan->in || !plan->out) {
            fftwf_free(plan->in);
            fftwf_free(plan->out);
            delete plan;
            throw std::bad_alloc();
        }
        auto* inC = reinterpret_cast<fftwf_complex*>(plan->in);
        auto* outC = reinterpret_cast<fftwf_complex*>(plan->out);
        if (plan->realInput) {
            // FFTW_ESTIMATE picks a plan without trial transforms, which keeps creation quick.
            // Both plans are bound to these two buffers, so they must live as long as the plans
            // do.
            plan->forward = fftwf_plan_dft_r2c_1d(n, plan->in, outC, FFTW_ESTIMATE);
            plan->backward = fftwf_plan_dft_c2r_1d(n, inC, plan->out, FFTW_ESTIMATE);
        } else {
            plan->forward = fftwf_plan_dft_1d(n, inC, outC, FFTW_FORWARD, FFTW_ESTIMATE);
            plan->backward = fftwf_plan_dft_1d(n, inC, outC, FFTW_BACKWARD, FFTW_ESTIMATE);
        }
    }
    *out = plan;
}

void fft_forward(fft_plan* plan, const float* time, float* re, float* im)
{
    const int n = plan->size;
    std::memcpy(plan->in, time, sizeof(float) * static_cast<size_t>(n));
    fftwf_execute(static_cast<fftwf_plan>(plan->forward));
    const float* o = plan->out;
    for (int k = 0; k <= n / 2; ++k) {
        re[k] = o[2 * k];
        im[k] = o[2 * k + 1];
    }
}

void fft_inverse(fft_plan* plan, const float* re, const float* im, float* time)
{
    const int n = plan->size;
    float* in = plan->in;
    in[0] = re[0];
    in[1] = 0.0f;
    for (int k = 1; k < n / 2; ++k) {
        in[2 * k] = re[k];
        in[2 * k + 1] = im[k];
    }
    // Bin N/2 sits at floats N and N + 1 of the interleaved buffer; for N = 8 that is bin 4 at
    // in[8] and in[9].
    in[n] = re[n / 2];
    in[n + 1] = 0.0f;
    fftwf_execute(static_cast<fftwf_plan>(plan->backward));
    std::memcpy(time, plan->out, sizeof(float) * static_cast<size_t>(n));
}

void fft_filter(fft_plan* plan, const float* time, int count, const float* filterRe, const float* filterIm, float* out)
{
    const int n = plan->size;
    std::memcpy(plan->in, time, sizeof(float) * static_cast<size_t>(count));
    // Clears what an earlier call left behind the new samples; count must lie between 0 and N.
    std::memset(plan->in + count, 0, sizeof(float) * static_cast<size_t>(n - count));
    fftwf_execute(static_cast<fftwf_plan>(plan->forward));
    // The product goes straight into the input buffer of the backward plan, interleaved.
    const float* spectrum = plan->out;
    float* product = plan->in;
    for (int k = 0; k <= n / 2; ++k) {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        product[2 * k] = re * filterRe[k] - im * filterIm[k];
        product[2 * k + 1] = re * filterIm[k] + im * filterRe[k];
    }
    // A real signal has no imaginary part in bins 0 and N/2, so both are forced to zero, as
    // fft_inverse does.
    product[1] = 0.0f;
    product[n + 1] = 0.0f;
    fftwf_execute(static_cast<fftwf_plan>(plan->backward));
    std::memcpy(out, plan->out, sizeof(float) * static_cast<size_t>(n));
}

namespace {

// The plan passed as which sets the direction. Input is fully copied before any output is written,
// so the output arrays may be the input arrays.
void runComplex(fft_plan* plan, void* which, const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    const int n = plan->size;
    float* in = plan->in;
    for (int k = 0; k < n; ++k) {
        in[2 * k] = inRe[k];
        in[2 * k + 1] = inIm[k];
    }
    fftwf_execute(static_cast<fftwf_plan>(which));
    const float* o = plan->out;
    for (int k = 0; k < n; ++k) {
        outRe[k] = o[2 * k];
        outIm[k] = o[2 * k + 1];
    }
}

} // namespace

void fft_forward_complex(fft_plan* plan, const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    runComplex(plan, plan->forward, inRe, inIm, outRe, outIm);
}

void fft_inverse_complex(fft_plan* plan, const float* inRe, const float* inIm, float* outRe, float* outIm)
{
    runComplex(plan, plan->backward, inRe, inIm, outRe, outIm);
}

void fft_free(fft_plan* plan)
{
    if (!plan) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        if (plan->forward) {
            fftwf_destroy_plan(static_cast<fftwf_plan>(plan->forward));
        }
        if (plan->backward) {
            fftwf_destroy_plan(static_cast<fftwf_plan>(plan->backward));
        }
        fftwf_free(plan->in);
        fftwf_free(plan->out);
    }
    delete plan;
}
