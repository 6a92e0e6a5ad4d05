/*
 * Produces one windowed spectrum per channel and block by joining the previous hop, kept in
 * history, to the new one. The owner points inputs at the new samples before each call; the frame
 * and FFT plan are shared by the channels, which are handled one after another.
 */
#include "StftAnalysis.h"

#include "VectorOps.h"

#include <algorithm>
#include <cmath>
#include <memory>

float stft_sine_window_value(int n, int fftSize)
{
    // The window starts at 0 for n = 0 and peaks at about 1 for n = N/2.
    const float x = static_cast<float>(n) * 3.1415927f / static_cast<float>(fftSize);
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

void stft_analysis_create(StftAnalysis** out, int fftSize, int hop, int channels)
{
    auto state = std::make_unique<StftAnalysis>();
    state->hop = hop;
    state->channels = channels;
    state->inputs.assign(static_cast<size_t>(channels), nullptr);
    state->history.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(hop), 0.0f));
    state->window.resize(static_cast<size_t>(fftSize));
    for (int n = 0; n < fftSize; ++n) {
        state->window[static_cast<size_t>(n)] = stft_sine_window_value(n, fftSize);
    }
    state->frame.assign(static_cast<size_t>(fftSize), 0.0f);
    fft_plan* plan = nullptr;
    fft_create(&plan, fftSize, 1);
    state->fft.reset(plan);
    *out = state.release();
}

int stft_analysis_process(StftAnalysis* state, Spectrum* spectra, int channels, bool silent, const float* channelGains)
{
    const int hop = state->hop;
    const int fftSize = state->fft->size;
    const int bins = fftSize / 2 + 1;
    for (int c = 0; c < channels; ++c) {
        const float* input = state->inputs[static_cast<size_t>(c)];
        float* history = state->history[static_cast<size_t>(c)].data();
        // The gains only decide whether a channel is skipped; they do not scale its spectrum.
        const bool channelSilent = silent || (channelGains && channelGains[c] == 0.0f);
        if (channelSilent) {
            std::copy(input, input + hop, history);
            std::fill(spectra[c].re, spectra[c].re + bins, 0.0f);
            std::fill(spectra[c].im, spectra[c].im + bins, 0.0f);
            continue;
        }
        float* frame = state->frame.data();
        vec_mul(history, state->window.data(), frame, hop);
        vec_mul(input, state->window.data() + hop, frame + hop, hop);
        // History is replaced only after its old content has been windowed into the frame; copying
        // earlier would put the new hop in both halves.
        std::copy(input, input + hop, history);
        fft_forward(state->fft.get(), frame, spectra[c].re, spectra[c].im);
    }
    return bins;
}

void stft_analysis_free(StftAnalysis* state)
{
    delete state;
}
