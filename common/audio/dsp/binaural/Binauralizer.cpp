/*
 * Turns a set of loudspeaker signals into two ear signals by fast convolution. Each block is
 * zero-padded and transformed once per loudspeaker, multiplied by that loudspeaker's left and
 * right responses and summed in the frequency domain, so two inverse transforms suffice whatever
 * the loudspeaker count. The second part of each inverse result is carried to the next block,
 * which makes the blocks depend on being processed in order. The responses start as zeros, so the
 * output is silent until hrtfData is filled.
 */
#include "Binauralizer.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <memory>

void binauralizer_create(Binauralizer** out, int speakers, int fftSize, int hop)
{
    auto state = std::make_unique<Binauralizer>();
    const size_t bins = static_cast<size_t>(fftSize / 2 + 1);
    state->speakers = speakers;
    state->hop = hop;
    state->hrtfData.assign(2 * static_cast<size_t>(speakers), std::vector<float>(2 * bins, 0.0f));
    for (int s = 0; s < speakers; ++s) {
        std::vector<float>& left = state->hrtfData[2 * static_cast<size_t>(s)];
        std::vector<float>& right = state->hrtfData[2 * static_cast<size_t>(s) + 1];
        // The views point into hrtfData, which already has its final size here; new responses must
        // be written in place, not by replacing the vectors.
        state->hrtfLeft.push_back({left.data(), left.data() + bins});
        state->hrtfRight.push_back({right.data(), right.data() + bins});
    }
    for (std::vector<float>* v : {&state->sumLeftRe, &state->sumLeftIm, &state->sumRightRe, &state->sumRightIm,
                                  &state->speakerRe, &state->speakerIm, &state->productRe, &state->productIm}) {
        v->assign(bins, 0.0f);
    }
    // One hop of tail per ear. finishEar reads work up to index 2 * hop - 1, so fftSize must be at
    // least 2 * hop.
    state->overlapLeft.assign(static_cast<size_t>(hop), 0.0f);
    state->overlapRight.assign(static_cast<size_t>(hop), 0.0f);
    fft_plan* plan = nullptr;
    fft_create(&plan, fftSize, 1);
    state->fft.reset(plan);
    state->frame.assign(static_cast<size_t>(fftSize), 0.0f);
    state->work.assign(static_cast<size_t>(fftSize), 0.0f);
    *out = state.release();
}

namespace {

void finishEar(Binauralizer* state, const std::vector<float>& re, const std::vector<float>& im,
               std::vector<float>& overlap, float* out)
{
    const int hop = state->hop;
    // The factor is applied to the sum of old tail and new head, so the overlap is stored unscaled
    // and each part is scaled exactly once.
    const float s = state->fft->gain * state->fft->scale;
    float* work = state->work.data();
    fft_inverse(state->fft.get(), re.data(), im.data(), work);
    for (int n = 0; n < hop; ++n) {
        // The old tail must be read before the next line overwrites it. With hop 512, sample 0
        // adds the previous block's work[512] to this block's work[0].
        out[n] = (overlap[static_cast<size_t>(n)] + work[n]) * s;
        overlap[static_cast<size_t>(n)] = work[hop + n];
    }
}

} // namespace

void binauralizer_process(Binauralizer* state, const float* const* speakerSignals, float* left, float* right)
{
    const int bins = static_cast<int>(state->sumLeftRe.size());
    for (std::vector<float>* v : {&state->sumLeftRe, &state->sumLeftIm, &state->sumRightRe, &state->sumRightIm}) {
        std::fill(v->begin(), v->end(), 0.0f);
    }
    float* frame = state->frame.data();
    for (int i = 0; i < state->speakers; ++i) {
        // Only the first hop samples are replaced; the rest of the frame keeps its zeros from
        // creation, the padding that stops the convolution from wrapping round.
        std::copy(speakerSignals[i], speakerSignals[i] + state->hop, frame);
        fft_forward(state->fft.get(), frame, state->speakerRe.data(), state->speakerIm.data());
        vec_complex_mul(state->speakerRe.data(), state->speakerIm.data(), state->hrtfLeft[static_cast<size_t>(i)].re,
                        state->hrtfLeft[static_cast<size_t>(i)].im, state->productRe.data(), state->productIm.data(),
                        bins);
        vec_add(state->sumLeftRe.data(), state->productRe.data(), state->sumLeftRe.data(), bins);
        vec_add(state->sumLeftIm.data(), state->productIm.data(), state->sumLeftIm.data(), bins);
        vec_complex_mul(state->speakerRe.data(), state->speakerIm.data(), state->hrtfRight[static_cast<size_t>(i)].re,
                        state->hrtfRight[static_cast<size_t>(i)].im, state->productRe.data(), state->productIm.data(),
                        bins);
        vec_add(state->sumRightRe.data(), state->productRe.data(), state->sumRightRe.data(), bins);
        vec_add(state->sumRightIm.data(), state->productIm.data(), state->sumRightIm.data(), bins);
    }
    finishEar(state, state->sumLeftRe, state->sumLeftIm, state->overlapLeft, left);
    finishEar(state, state->sumRightRe, state->sumRightIm, state->overlapRight, right);
}

void binauralizer_free(Binauralizer* state)
{
    delete state;
}
