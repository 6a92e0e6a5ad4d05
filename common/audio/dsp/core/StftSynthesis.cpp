/*
 * Rebuilds time signals from spectra: each is inverse transformed, windowed, and its first half
 * added to the tail saved from the previous call. Sets A and B differ only in their saved tails
 * and share the plan and frame, so channels run in turn.
 */
#include "StftSynthesis.h"

#include "StftAnalysis.h"
#include "VectorOps.h"

#include <algorithm>
#include <memory>

void stft_synthesis_create(StftSynthesis** out, int fftSize, int hop, int countA, int countB)
{
    auto state = std::make_unique<StftSynthesis>();
    state->hop = hop;
    state->countA = countA;
    state->countB = countB;
    state->overlapA.assign(static_cast<size_t>(countA), std::vector<float>(static_cast<size_t>(hop), 0.0f));
    state->overlapB.assign(static_cast<size_t>(countB), std::vector<float>(static_cast<size_t>(hop), 0.0f));
    fft_plan* plan = nullptr;
    fft_create(&plan, fftSize, 1);
    state->fft.reset(plan);
    // Folding the transform's scaling into the window saves a separate multiplication per sample.
    const float factor = plan->gain * plan->scale;
    state->window.resize(static_cast<size_t>(fftSize));
    for (int n = 0; n < fftSize; ++n) {
        state->window[static_cast<size_t>(n)] = stft_sine_window_value(n, fftSize) * factor;
    }
    state->frame.assign(static_cast<size_t>(fftSize), 0.0f);
    *out = state.release();
}

namespace {

void synthesiseOne(StftSynthesis* state, const Spectrum& spectrum, float* output, std::vector<float>& overlap)
{
    const int hop = state->hop;
    const int fftSize = state->fft->size;
    float* frame = state->frame.data();
    fft_inverse(state->fft.get(), spectrum.re, spectrum.im, frame);
    vec_mul(frame, state->window.data(), frame, fftSize);
    // Overwrites the output rather than adding to it. After the analysis window the overlapping
    // halves carry sin² and cos² weights, such as 0.5 + 0.5 at mid-hop, so an unmodified spectrum
    // returns the input one hop late.
    vec_add(frame, overlap.data(), output, hop);
    std::copy(frame + hop, frame + 2 * hop, overlap.begin());
}

} // namespace

void stft_synthesis_process(StftSynthesis* state, const Spectrum* spectraA, float* const* outputsA, int countA,
                            const Spectrum* spectraB, float* const* outputsB, int countB)
{
    for (int c = 0; c < countA; ++c) {
        synthesiseOne(state, spectraA[c], outputsA[c], state->overlapA[static_cast<size_t>(c)]);
    }
    for (int c = 0; c < countB; ++c) {
        synthesiseOne(state, spectraB[c], outputsB[c], state->overlapB[static_cast<size_t>(c)]);
    }
}

void stft_synthesis_free(StftSynthesis* state)
{
    delete state;
}
