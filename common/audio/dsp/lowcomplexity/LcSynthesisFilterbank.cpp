/*
 * Mixes two transport spectra into two ear signals through a 2 x 2 complex matrix per band.
 * Creation builds the inverse filterbank and zeroed matrices. Each process call derives a linear
 * step towards the block's new matrices, then for each hop advances them, mixes into one shared
 * spectrum store and passes that store to the filterbank. The current matrices carry over between
 * calls, so blocks must come in order.
 */
#include "LcSynthesisFilterbank.h"

#include "LcBandConfig.h"
#include "LcFilterBank.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kHop = kLcSpacHop;
constexpr int kBins = kLcSpacBins;

} // namespace

void lc_synthesis_filterbank_create(lc_synthesis_filterbank** out, const lc_band_config* config)
{
    *out = nullptr;
    // The empty braces null the bank pointer, so the cleanup after a failed allocation never reads
    // an indeterminate one.
    auto* s = new (std::nothrow) lc_synthesis_filterbank{};
    if (!s) {
        return;
    }
    try {
        lc_filterbank_create(&s->bank, kHop, 0, 2, 0, 1);
        if (!s->bank) {
            throw std::bad_alloc();
        }
        s->outputStore.assign(4 * kBins, 0.0f);
        const size_t entries = static_cast<size_t>(config->bands) * 4;
        // Starting from zero matrices makes the first processed block fade in from silence.
        for (auto* v : {&s->currentRe, &s->currentIm, &s->incrementRe, &s->incrementIm}) {
            v->assign(entries, 0.0f);
        }
    } catch (const std::bad_alloc&) {
        lc_synthesis_filterbank_free(s);
        return;
    }
    *out = s;
}

void lc_synthesis_filterbank_process(lc_synthesis_filterbank* s, const lc_band_config* config, const float* mixRe,
                                     const float* mixIm, const float* transport, float* const* outputs)
{
    const size_t entries = s->currentRe.size();
    const float steps = static_cast<float>(config->subBlocks);
    // The step is added before a hop is mixed, so the last hop uses the new matrix in full. Going
    // from 0 to 1 over 4 hops gives 0.25, 0.5, 0.75 and 1.
    for (size_t e = 0; e < entries; ++e) {
        s->incrementRe[e] = (mixRe[e] - s->currentRe[e]) / steps;
        s->incrementIm[e] = (mixIm[e] - s->currentIm[e]) / steps;
    }
    Spectrum spectra[2] = {{s->outputStore.data(), s->outputStore.data() + kBins},
                           {s->outputStore.data() + 2 * kBins, s->outputStore.data() + 3 * kBins}};
    for (int h = 0; h < config->subBlocks; ++h) {
        // The mix below accumulates over both transport channels, so the store must be empty for
        // each hop. Bins outside the bands stay zero.
        std::fill(s->outputStore.begin(), s->outputStore.end(), 0.0f);
        const float* tRe[2] = {transport + (static_cast<size_t>(h) * 2 + 0) * 2 * kBins,
                               transport + (static_cast<size_t>(h) * 2 + 1) * 2 * kBins};
        for (int b = 0; b < config->bands; ++b) {
            for (size_t e = static_cast<size_t>(b) * 4; e < static_cast<size_t>(b + 1) * 4; ++e) {
                s->currentRe[e] += s->incrementRe[e];
                s->currentIm[e] += s->incrementIm[e];
            }
            const int start = config->start[static_cast<size_t>(b)], end = config->end[static_cast<size_t>(b)];
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 2; ++c) {
                    const size_t e = (static_cast<size_t>(b) * 2 + static_cast<size_t>(r)) * 2 + static_cast<size_t>(c);
                    const float mr = s->currentRe[e], mi = s->currentIm[e];
                    const float* xr = tRe[c];
                    const float* xi = tRe[c] + kBins;
                    for (int j = start; j <= end; ++j) {
                        spectra[r].re[j] += mr * xr[j] - mi * xi[j];
                        spectra[r].im[j] += mr * xi[j] + mi * xr[j];
                    }
                }
            }
        }
        float* out[2] = {outputs[0] + h * kHop, outputs[1] + h * kHop};
        lc_filterbank_synthesis(s->bank, spectra, out);
    }
}

void lc_synthesis_filterbank_free(lc_synthesis_filterbank* s)
{
    if (!s) {
        return;
    }
    lc_filterbank_free(s->bank);
    delete s;
}
