/*
 * Convolves each channel with its own filter by overlap-add and adds the result to one or two
 * output channels. Creation sets the routing, fade curves, zeroed filters and FFT plan; the owner
 * then fills the filters before useful output appears. Each process call takes one block per
 * channel, emits the first block samples of the result plus the stored tail, and keeps the rest
 * for later calls, so blocks must arrive in order.
 */
#include "FirConvolver.h"

#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const int32_t kTargets12[12] = {4, 7, 10, 13, 15, 17, 19, 21, 23, 24, 27, 30};
const int32_t kTargets8[8] = {10, 8, 5, 3, 32, 30, 27, 25};

} // namespace

void fir_convolver_create(FirConvolver** out, int block, int fftSize, int channels, bool layoutFlag)
{
    auto state = std::make_unique<FirConvolver>();
    state->channels = channels;
    state->block = block;
    state->size = fftSize;
    const size_t bins = static_cast<size_t>(fftSize / 2 + 1);
    const size_t count = static_cast<size_t>(channels);
    state->targetA.resize(count);
    for (int c = 0; c < channels; ++c) {
        int32_t target = c;
        // Only 12 or 8 channels with the flag set use a table; otherwise channel c goes to output
        // c.
        if (layoutFlag && channels == 12) {
            target = kTargets12[c];
        } else if (layoutFlag && channels == 8) {
            target = kTargets8[c];
        }
        state->targetA[static_cast<size_t>(c)] = target;
    }
    state->targetB = state->targetA;
    state->crossfade.assign(count, 0);
    state->fadeIn.resize(static_cast<size_t>(block));
    state->fadeOut.resize(static_cast<size_t>(block));
    for (int j = 0; j < block; ++j) {
        // The angle runs from 0 to just below pi/2, so the squared sine rises from 0 towards 1 and
        // the two fades sum to 1 at each sample; at j = block / 2 both are about 0.5.
        const float x = 3.1415927f * static_cast<float>(j) / (2.0f * static_cast<float>(block));
        const float s = static_cast<float>(std::sin(static_cast<double>(x)));
        state->fadeIn[static_cast<size_t>(j)] = s * s;
        state->fadeOut[static_cast<size_t>(j)] = 1.0f - s * s;
    }
    state->filterData.assign(count, std::vector<float>(2 * bins, 0.0f));
    state->filters.resize(count);
    for (size_t c = 0; c < count; ++c) {
        // These records point into filterData, so its rows must not be resized or replaced while
        // the filters are in use.
        state->filters[c] = {state->filterData[c].data(), state->filterData[c].data() + bins};
    }
    fft_plan* plan = nullptr;
    fft_create(&plan, fftSize, 1);
    state->fft.reset(plan);
    state->inputRe.assign(bins, 0.0f);
    state->inputIm.assign(bins, 0.0f);
    state->productRe.assign(bins, 0.0f);
    state->productIm.assign(bins, 0.0f);
    state->overlap.assign(count, std::vector<float>(static_cast<size_t>(fftSize - block), 0.0f));
    state->frame.assign(static_cast<size_t>(fftSize), 0.0f);
    state->work.assign(static_cast<size_t>(fftSize), 0.0f);
    *out = state.release();
}

void fir_convolver_process(FirConvolver* state, float* const* outputs, const float* const* inputs)
{
    const int block = state->block;
    const int n = state->size;
    const float m = state->fft->gain * state->fft->scale;
    float* work = state->work.data();
    for (int c = 0; c < state->channels; ++c) {
        const size_t ci = static_cast<size_t>(c);
        // Forward transform of the zero-padded block, product with the filter, inverse transform.
        fft_filter(state->fft.get(), inputs[c], block, state->filters[ci].re, state->filters[ci].im, work);
        float* overlap = state->overlap[ci].data();
        float* a = outputs[state->targetA[ci]];
        // Over one block the signal fades in on targetA and out on targetB, so targetA is the
        // destination of a move.
        if (state->crossfade[ci]) {
            float* b = outputs[state->targetB[ci]];
            for (int j = 0; j < block; ++j) {
                const float y = overlap[j] + work[j];
                a[j] += y * state->fadeIn[static_cast<size_t>(j)] * m;
                b[j] += y * state->fadeOut[static_cast<size_t>(j)] * m;
            }
        } else {
            for (int j = 0; j < block; ++j) {
                a[j] += (overlap[j] + work[j]) * m;
            }
        }
        // The tail moves up by one block. With block 256 and N 1024, overlap holds 768 floats: the
        // first 512 become old tail plus new result from offset 256, and the last 256 are the end
        // of the new result alone. Walking upwards reads overlap[block + k] before it is
        // overwritten. N must be at least 2 x block.
        const int carried = n - 2 * block;
        for (int k = 0; k < carried; ++k) {
            overlap[k] = work[block + k] + overlap[block + k];
        }
        for (int k = 0; k < block; ++k) {
            overlap[carried + k] = work[n - block + k];
        }
    }
}

void fir_convolver_free(FirConvolver* state)
{
    delete state;
}
