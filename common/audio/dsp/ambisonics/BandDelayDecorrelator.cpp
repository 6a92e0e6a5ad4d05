/*
 * Makes several delayed copies of channel 0, with a separate delay for each output and band.
 * Creation draws the delays once from a fixed seed; processing then stores each incoming spectrum
 * in a ring and assembles every output band by band from older ring slots. The ring and its
 * position carry over between calls, so blocks must arrive in order. The band layout given to
 * processing must be the one used at creation, since the delay table is indexed by its band count.
 */
#include "BandDelayDecorrelator.h"

#include "lowcomplexity/LcBandConfig.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>

inline namespace audio_dsp {

namespace {

constexpr uint32_t kSeed = 12345;
constexpr float kLowDelayMs = 22.0f;  // upper end of the range at DC
constexpr float kHighDelayMs = 12.0f; // upper end at Nyquist
constexpr float kMinDelayMs = 5.0f;

// The standard fixes the sequence of mt19937 but not the results of its distributions, so dividing
// by 2^32 here keeps the delays the same with every standard library.
float uniform(std::mt19937& generator)
{
    return static_cast<float>(generator()) / 4294967296.0f;
}

// Each output takes a delay from its own stratum of the band's range; the strata are shuffled per band.
void drawDelays(band_delay_decorrelator* d, const lc_band_config* config)
{
    // Each band takes 2 * outputs numbers, first for the shuffle and then for the places within
    // the strata. Changing the number or order of the draws changes the delays of later bands too.
    std::mt19937 generator(kSeed);
    const int outputs = d->outputs;
    std::vector<float> draw(static_cast<size_t>(outputs));
    std::vector<int> order(static_cast<size_t>(outputs));
    std::vector<bool> used(static_cast<size_t>(outputs));
    for (int b = 0; b < config->bands; ++b) {
        for (auto& u : draw) {
            u = uniform(generator);
        }
        std::fill(used.begin(), used.end(), false);
        // Sorts the indices by their draw, a tie going to the lower index: draws of 0.7, 0.2, 0.5
        // give the order 1, 2, 0. Each stratum is thus used exactly once per band.
        for (int m = 0; m < outputs; ++m) {
            int smallest = -1;
            for (int i = 0; i < outputs; ++i) {
                if (!used[static_cast<size_t>(i)] &&
                    (smallest < 0 || draw[static_cast<size_t>(i)] < draw[static_cast<size_t>(smallest)])) {
                    smallest = i;
                }
            }
            used[static_cast<size_t>(smallest)] = true;
            order[static_cast<size_t>(m)] = smallest;
        }
        const float f = config->centre[static_cast<size_t>(b)] / (config->sampleRate / 2.0f);
        for (int m = 0; m < outputs; ++m) {
            const float u = uniform(generator);
            // With f = 0.5 the upper end is 17 ms and the range above the minimum 12 ms; of three
            // outputs, the one with stratum 1 and u = 0.5 gets 12 * 1.5 / 3 + 5 = 11 ms.
            const float ms = ((1.0f - f) * kLowDelayMs + f * kHighDelayMs - kMinDelayMs) *
                                 (static_cast<float>(order[static_cast<size_t>(m)]) + u) / static_cast<float>(outputs) +
                             kMinDelayMs;
            const int subBlocks = static_cast<int>(ms / 1000.0f * config->sampleRate / kLcSpacHop + 0.5f);
            // The ring holds ten sub-blocks; above 48 kHz the longest delays would reach past it.
            d->delay[static_cast<size_t>(m * config->bands + b)] = std::clamp(subBlocks, 0, kBandDelayRingLength - 1);
        }
    }
}

} // namespace

void band_delay_decorrelator_create(band_delay_decorrelator** out, const lc_band_config* bandConfig, int outputs,
                                    int firstChannel)
{
    *out = nullptr;
    if (!bandConfig || outputs < 0 || firstChannel < 0) {
        return;
    }
    auto* d = new (std::nothrow) band_delay_decorrelator{};
    if (!d) {
        return;
    }
    try {
        d->outputs = outputs;
        d->firstChannel = firstChannel;
        d->bands = bandConfig->bands;
        d->delay.assign(static_cast<size_t>(outputs * bandConfig->bands), 0);
        d->ringRe.assign(static_cast<size_t>(kBandDelayRingLength * kLcSpacBins), 0.0f);
        d->ringIm.assign(static_cast<size_t>(kBandDelayRingLength * kLcSpacBins), 0.0f);
        d->ringPosition = 0;
        drawDelays(d, bandConfig);
    } catch (const std::bad_alloc&) {
        delete d;
        return;
    }
    *out = d;
}

void band_delay_decorrelator_process(band_delay_decorrelator* d, const lc_band_config* bandConfig,
                                     Spectrum* const* inputSpectra, Spectrum* const* outputSpectra)
{
    for (int s = 0; s < bandConfig->subBlocks; ++s) {
        // The input is copied before any output is written: with shared arrays and firstChannel 0
        // an output would overwrite it. A delay of 0 also needs the current spectrum in the ring.
        const Spectrum& in = inputSpectra[s][0];
        std::memcpy(d->ringRe.data() + d->ringPosition * kLcSpacBins, in.re, sizeof(float) * kLcSpacBins);
        std::memcpy(d->ringIm.data() + d->ringPosition * kLcSpacBins, in.im, sizeof(float) * kLcSpacBins);
        for (int m = 0; m < d->outputs; ++m) {
            const Spectrum& out = outputSpectra[s][d->firstChannel + m];
            for (int b = 0; b < bandConfig->bands; ++b) {
                // Delays are at most 9, so one correction is enough: position 2 with a delay of 5
                // gives -3, which becomes slot 7.
                int source = d->ringPosition - d->delay[static_cast<size_t>(m * d->bands + b)];
                if (source < 0) {
                    source += kBandDelayRingLength;
                }
                const int start = bandConfig->start[static_cast<size_t>(b)];
                const int end = bandConfig->end[static_cast<size_t>(b)];
                for (int k = start; k <= end; ++k) {
                    out.re[k] = d->ringRe[static_cast<size_t>(source * kLcSpacBins + k)];
                    out.im[k] = d->ringIm[static_cast<size_t>(source * kLcSpacBins + k)];
                }
            }
        }
        d->ringPosition = (d->ringPosition + 1) % kBandDelayRingLength;
    }
}

void band_delay_decorrelator_free(band_delay_decorrelator* decorrelator)
{
    delete decorrelator;
}

} // namespace audio_dsp
