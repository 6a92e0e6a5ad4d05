/*
 * Transforms signals of lengths that need not be powers of two, in double precision behind a float
 * interface. A forward complex plan and a forward real-input plan share one input and one output
 * buffer, so calls on the same object must not overlap. No backward plan exists: the inverses
 * conjugate the spectrum, run the forward plan and, where an imaginary output is wanted, conjugate
 * the result.
 */
#include "MixedRadixFft.h"

#include "FftwLock.h"

#include <fftw3.h>

#include <new>

namespace {

// Divides out each factor in rising order, so composite values of p find nothing left to divide.
// 74 = 2 x 37 ends at 1 and passes; 82 = 2 x 41 ends at 41 and fails. A length of 1 passes as
// well.
bool factorsAtMost37(int n)
{
    for (int p = 2; p <= 37 && n > 1; ++p) {
        while (n % p == 0) {
            n /= p;
        }
    }
    return n == 1;
}

// in[] and out[] are the first two and the last two of the four work arrays, seen as interleaved complex.
fftw_complex* inBuffer(mixed_radix_fft* fft)
{
    return reinterpret_cast<fftw_complex*>(fft->work[0]);
}

fftw_complex* outBuffer(mixed_radix_fft* fft)
{
    return reinterpret_cast<fftw_complex*>(fft->work[2]);
}

// Loads the split input into the interleaved buffer and runs the complex plan; a null im counts as
// all zeros. The result stays in the output buffer until the next transform.
void run(mixed_radix_fft* fft, const float* re, const float* im, bool negateIm)
{
    fftw_complex* in = inBuffer(fft);
    const double sign = negateIm ? -1.0 : 1.0;
    for (int k = 0; k < fft->size; ++k) {
        in[k][0] = re[k];
        in[k][1] = im ? sign * static_cast<double>(im[k]) : 0.0;
    }
    fftw_execute(static_cast<fftw_plan>(fft->forward));
}

} // namespace

mixed_radix_fft* mixed_radix_fft_create(int size, int option)
{
    if (size <= 0 || !factorsAtMost37(size)) {
        return nullptr;
    }
    auto* fft = new (std::nothrow) mixed_radix_fft{};
    if (!fft) {
        return nullptr;
    }
    fft->size = size;
    fft->option = option;
    fft->scratch = new (std::nothrow) float[static_cast<size_t>(size)]();
    std::lock_guard<std::mutex> lock(fftwPlannerMutex());
    // Two interleaved complex buffers hold the four N-double work arrays.
    auto* in = static_cast<double*>(fftw_malloc(sizeof(double) * 2 * static_cast<size_t>(size)));
    auto* out = static_cast<double*>(fftw_malloc(sizeof(double) * 2 * static_cast<size_t>(size)));
    // All three allocations are checked together so that a single path releases whatever
    // succeeded; freeing a null pointer does nothing.
    if (!fft->scratch || !in || !out) {
        fftw_free(in);
        fftw_free(out);
        delete[] fft->scratch;
        delete fft;
        return nullptr;
    }
    fft->work[0] = in;
    // work[1] and work[3] point to the middle of the two allocations, so only work[0] and work[2]
    // are ever freed.
    fft->work[1] = in + size;
    fft->work[2] = out;
    fft->work[3] = out + size;
    fft->forward = fftw_plan_dft_1d(size, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out),
                                    FFTW_FORWARD, FFTW_ESTIMATE);
    fft->forwardReal = fftw_plan_dft_r2c_1d(size, in, reinterpret_cast<fftw_complex*>(out), FFTW_ESTIMATE);
    return fft;
}

int mixed_radix_fft_forward_real(mixed_radix_fft* fft, const float* time, float* outRe, float* outIm)
{
    const int n = fft->size;
    for (int k = 0; k < n; ++k) {
        fft->scratch[k] = 0.0f;
    }
    // A real input has a conjugate-symmetric spectrum: the real-input transform gives bins 0 .. N/2 and
    // the rest are their mirror images, the same values the complex transform of time + j0 gives.
    double* in = fft->work[0];
    for (int k = 0; k < n; ++k) {
        in[k] = time[k];
    }
    fftw_execute(static_cast<fftw_plan>(fft->forwardReal));
    const fftw_complex* out = outBuffer(fft);
    for (int k = 0; k <= n / 2; ++k) {
        outRe[k] = static_cast<float>(out[k][0]);
        outIm[k] = static_cast<float>(out[k][1]);
    }
    // Fills the upper bins from the conjugates of the lower ones. For N = 6, bins 4 and 5 mirror
    // bins 2 and 1; for N = 5, bins 3 and 4 mirror bins 2 and 1.
    for (int k = n / 2 + 1; k < n; ++k) {
        outRe[k] = outRe[n - k];
        outIm[k] = -outIm[n - k];
    }
    return 0;
}

int mixed_radix_fft_inverse_real(mixed_radix_fft* fft, const float* inRe, float* inIm, float* time, int normalise)
{
    const int n = fft->size;
    for (int k = 0; k < n; ++k) {
        // The conjugation happens in the caller's own array, so passing the same array again
        // without restoring it would transform the conjugate spectrum.
        inIm[k] = -inIm[k];
        fft->scratch[k] = 0.0f;
    }
    // The forward transform of the conjugate spectrum; its real part is the real part of the inverse.
    run(fft, inRe, inIm, false);
    const fftw_complex* out = outBuffer(fft);
    const double factor = normalise ? 1.0 / n : 1.0;
    for (int k = 0; k < n; ++k) {
        time[k] = static_cast<float>(out[k][0] * factor);
        // Keeps the imaginary remainder, unnormalised even when normalise is set; it is near zero
        // if the spectrum was conjugate-symmetric.
        fft->scratch[k] = static_cast<float>(out[k][1]);
    }
    return 0;
}

int mixed_radix_fft_forward_complex(mixed_radix_fft* fft, const float* inRe, const float* inIm, float* outRe,
                                    float* outIm)
{
    run(fft, inRe, inIm, false);
    const fftw_complex* out = outBuffer(fft);
    for (int k = 0; k < fft->size; ++k) {
        outRe[k] = static_cast<float>(out[k][0]);
        outIm[k] = static_cast<float>(out[k][1]);
    }
    return 0;
}

int mixed_radix_fft_inverse_complex(mixed_radix_fft* fft, const float* inRe, float* inIm, float* outRe, float* outIm,
                                    int normalise)
{
    const int n = fft->size;
    for (int k = 0; k < n; ++k) {
        inIm[k] = -inIm[k];
    }
    run(fft, inRe, inIm, false);
    const fftw_complex* out = outBuffer(fft);
    const double factor = normalise ? 1.0 / n : 1.0;
    for (int k = 0; k < n; ++k) {
        outRe[k] = static_cast<float>(out[k][0] * factor);
        // The second conjugation completes the identity inverse(X) = conj(forward(conj(X))); the
        // real part needs no sign change.
        outIm[k] = -static_cast<float>(out[k][1] * factor);
    }
    return 0;
}

int mixed_radix_fft_free(mixed_radix_fft* fft)
{
    if (!fft) {
        return 0;
    }
    {
        // The same lock guards the single-precision plans, so freeing here also waits for their
        // creation or destruction.
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        if (fft->forward) {
            fftw_destroy_plan(static_cast<fftw_plan>(fft->forward));
        }
        if (fft->forwardReal) {
            fftw_destroy_plan(static_cast<fftw_plan>(fft->forwardReal));
        }
        fftw_free(fft->work[0]);
        fftw_free(fft->work[2]);
    }
    delete[] fft->scratch;
    delete fft;
    return 0;
}
