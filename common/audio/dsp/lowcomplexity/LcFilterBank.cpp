/*
 * Converts between blocks of hop samples and complex spectra with a windowed, overlapped transform
 * of twice the hop, and can split the lowest bins further for finer resolution. Analysis keeps the
 * latest ten hops per input in a ring, folds them through a long window into two hops and
 * transforms those. Synthesis runs the reverse: it merges split bins, transforms back and
 * overlap-adds into an output ring, from which one finished hop leaves per call. The ring
 * positions are shared by the channels, so they advance once per call, after the last channel.
 * With the hybrid stage on, split and merge work in place on the caller's spectra, which need hop
 * + 5 bins.
 */
#include "LcFilterBank.h"

#include "core/FftPlan.h"
#include "core/VectorOps.h"
#include "tables/LcTables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kPrototypeNormaliser[2] = {5.487604f, 4.54456f};
// The filter taps fall on hops 0, 2, 4 and 6 ago, which takes seven hops of history.
constexpr int kHybridHistory = 7;
constexpr int kHybridBins = 4;
// The taps are antisymmetric and sum to zero: a bin that stays constant from hop to hop gives no
// output and is shared equally between its two halves.
constexpr float kHybridTaps[4] = {0.03127314f, 0.28127313f, -0.28127313f, -0.03127314f};

bool supportedHop(int hop)
{
    // Each of these divides 1024, so the prototype can be read at a whole-number stride.
    return hop == 32 || hop == 64 || hop == 128 || hop == 256 || hop == 512 || hop == 1024;
}

int log2Of(int n)
{
    // Smallest order whose power of two reaches n: 256 gives 8.
    int order = 0;
    while ((1 << order) < n) {
        ++order;
    }
    return order;
}

void buildBank(lc_filterbank* bank, int hop, int inputs, int outputs, int prototype, int hybrid)
{
    bank->inputs = inputs;
    bank->outputs = outputs;
    bank->hop = hop;
    bank->prototype = prototype;
    bank->analysisPosition = 0;
    bank->synthesisPosition = 0;
    bank->ringBlocks = kLcRingBlocks;
    bank->windowLength = kLcRingBlocks * hop;
    bank->activeInputs = inputs;
    const int length = bank->windowLength;
    const int step = 1024 / hop;
    const double d = std::sqrt(1.0 / (2.0 * hop));
    const float f = static_cast<float>(d * 2.0 / std::sqrt(static_cast<double>(kPrototypeNormaliser[prototype])));
    const float* taps = dsp_table_lc_prototype(prototype);
    bank->analysisWindow.assign(static_cast<size_t>(length), 0.0f);
    bank->synthesisWindow.assign(static_cast<size_t>(length), 0.0f);
    for (int i = 0; i < length; ++i) {
        // One prototype table serves every hop size by skipping entries: hop 128 reads each eighth
        // value for a window of 1280.
        const float v = f * taps[i * step];
        bank->analysisWindow[static_cast<size_t>(length - 1 - i)] = v;
        // Prototype 0 uses the same reversed window on both sides; prototype 1 synthesises with
        // the unreversed one, and its transform halves are swapped to match.
        bank->synthesisWindow[static_cast<size_t>(prototype == 0 ? length - 1 - i : i)] = v;
    }
    bank->inputRings.assign(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(length), 0.0f));
    bank->outputRings.assign(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(length), 0.0f));
    bank->scratch.assign(static_cast<size_t>(2 * hop), 0.0f);
    bank->transformOrder = log2Of(2 * hop);
    fft_create(&bank->transform, 2 * hop, 1);
    if (!bank->transform) {
        throw std::bad_alloc();
    }
    if (hybrid) {
        lc_hybrid_create(&bank->hybrid, hop, inputs, outputs);
        if (!bank->hybrid) {
            throw std::bad_alloc();
        }
    }
}

} // namespace

void lc_filterbank_create(lc_filterbank** out, int hop, int inputs, int outputs, int prototype, int hybrid)
{
    *out = nullptr;
    // The prototype number indexes the normaliser array, so it is checked before anything is
    // built.
    if (!supportedHop(hop) || inputs < 0 || outputs < 0 || prototype < 0 || prototype > 1) {
        return;
    }
    auto* bank = new (std::nothrow) lc_filterbank{};
    if (!bank) {
        return;
    }
    try {
        buildBank(bank, hop, inputs, outputs, prototype, hybrid);
    } catch (const std::bad_alloc&) {
        lc_filterbank_free(bank);
        return;
    }
    *out = bank;
}

void lc_filterbank_analysis(lc_filterbank* bank, const float* const* inputs, Spectrum* spectra)
{
    const int n = bank->hop;
    float* scratch = bank->scratch.data();
    const float* window = bank->analysisWindow.data();
    const int channels = bank->activeInputs;
    for (int c = 0; c < channels; ++c) {
        float* ring = bank->inputRings[static_cast<size_t>(c)].data();
        // The new hop replaces the oldest one in the ring.
        std::copy(inputs[c], inputs[c] + n, ring + bank->analysisPosition * n);
        // Oldest hop first, so that the window's taps meet the samples in time order: hops j = h, h + 2,
        // ... h + 8 fold onto half h. One pass over five streams per half keeps the sums in registers.
        for (int h = 0; h < 2; ++h) {
            const float* block[5];
            const float* taps[5];
            for (int t = 0; t < 5; ++t) {
                const int j = 2 * t + h;
                // With the position at 3, j = 0 reads block 4, the oldest, and j = 9 wraps round
                // to block 3, the one just written.
                block[t] = ring + ((bank->analysisPosition + 1 + j) % kLcRingBlocks) * n;
                taps[t] = window + j * n;
            }
            float* half = scratch + h * n;
            for (int i = 0; i < n; ++i) {
                half[i] = block[0][i] * taps[0][i] + block[1][i] * taps[1][i] + block[2][i] * taps[2][i] +
                          block[3][i] * taps[3][i] + block[4][i] * taps[4][i];
            }
        }
        fft_forward(bank->transform, scratch, spectra[c].re, spectra[c].im);
    }
    bank->analysisPosition = (bank->analysisPosition + 1) % kLcRingBlocks;
    // Runs after the transforms because it replaces the plain bins with the longer hybrid layout.
    if (bank->hybrid) {
        lc_hybrid_split(bank->hybrid, spectra, channels);
    }
}

void lc_filterbank_synthesis(lc_filterbank* bank, Spectrum* spectra, float* const* outputs)
{
    const int n = bank->hop;
    // Must come before the inverse transform, which expects hop + 1 plain bins. The caller's
    // spectra are changed by it.
    if (bank->hybrid) {
        lc_hybrid_merge(bank->hybrid, spectra, bank->outputs);
    }
    float* scratch = bank->scratch.data();
    const float* window = bank->synthesisWindow.data();
    for (int c = 0; c < bank->outputs; ++c) {
        fft_inverse(bank->transform, spectra[c].re, spectra[c].im, scratch);
        if (bank->prototype == 1) {
            // Exchanging the halves shifts the frame by one hop, which equals negating the odd
            // bins.
            std::swap_ranges(scratch, scratch + n, scratch + n);
        }
        float* ring = bank->outputRings[static_cast<size_t>(c)].data();
        // The block that went out in the previous call is cleared and starts collecting anew; it
        // will be output nine calls from now.
        std::fill(ring + bank->synthesisPosition * n, ring + (bank->synthesisPosition + 1) * n, 0.0f);
        for (int j = 0; j < kLcRingBlocks; ++j) {
            float* block = ring + ((bank->synthesisPosition + 1 + j) % kLcRingBlocks) * n;
            // The two-hop frame repeats along the ten-hop window, so even segments take its first
            // half and odd ones its second.
            vec_mul_add(window + j * n, scratch + (j % 2) * n, block, block, n);
        }
        // This block has just received its tenth and last contribution.
        const float* done = ring + ((bank->synthesisPosition + 1) % kLcRingBlocks) * n;
        std::copy(done, done + n, outputs[c]);
    }
    bank->synthesisPosition = (bank->synthesisPosition + 1) % kLcRingBlocks;
}

void lc_filterbank_free(lc_filterbank* bank)
{
    if (!bank) {
        return;
    }
    // Also reached from a build that was cut short, when the transform or the hybrid stage may
    // still be null.
    fft_free(bank->transform);
    lc_hybrid_free(bank->hybrid);
    delete bank;
}

void lc_hybrid_create(lc_hybrid** out, int hop, int channels, int outputs)
{
    *out = nullptr;
    auto* hybrid = new (std::nothrow) lc_hybrid{};
    if (!hybrid) {
        return;
    }
    try {
        hybrid->channels = channels;
        hybrid->hop = hop;
        hybrid->outputs = outputs;
        hybrid->position = 0;
        // Seven spectra per input channel; merging needs no history, so outputs take no storage.
        const size_t entries = static_cast<size_t>(channels) * kHybridHistory;
        hybrid->historyRe.assign(entries, std::vector<float>(static_cast<size_t>(hop + 1), 0.0f));
        hybrid->historyIm.assign(entries, std::vector<float>(static_cast<size_t>(hop + 1), 0.0f));
    } catch (const std::bad_alloc&) {
        delete hybrid;
        return;
    }
    *out = hybrid;
}

void lc_hybrid_split(lc_hybrid* hybrid, Spectrum* spectra, int channels)
{
    const int n = hybrid->hop;
    hybrid->position = (hybrid->position + 1) % kHybridHistory;
    const int now = hybrid->position;
    // Adding 14 keeps the remainder non-negative: from position 1, six hops ago is (1 - 6 + 14) %
    // 7 = 2.
    auto entry = [now](int hopsAgo) { return (now - hopsAgo + 2 * kHybridHistory) % kHybridHistory; };
    for (int c = 0; c < channels; ++c) {
        std::vector<float>* re = &hybrid->historyRe[static_cast<size_t>(c) * kHybridHistory];
        std::vector<float>* im = &hybrid->historyIm[static_cast<size_t>(c) * kHybridHistory];
        float* xRe = spectra[c].re;
        float* xIm = spectra[c].im;
        // The incoming spectrum is saved first, since the same arrays receive the result.
        std::copy(xRe, xRe + n + 1, re[now].begin());
        std::copy(xIm, xIm + n + 1, im[now].begin());
        // Three hops is the midpoint of the taps at 0, 2, 4 and 6. Unsplit bins take the same
        // delay, so they stay aligned with the split ones.
        const std::vector<float>& dRe = re[entry(3)];
        const std::vector<float>& dIm = im[entry(3)];
        xRe[0] = dRe[0];
        xIm[0] = dIm[0];
        // Bins 5 ... N move up by four, written from the top so nothing is overwritten early.
        for (int k = n; k >= kHybridBins + 1; --k) {
            xRe[k + kHybridBins] = dRe[static_cast<size_t>(k)];
            xIm[k + kHybridBins] = dIm[static_cast<size_t>(k)];
        }
        for (int k = 1; k <= kHybridBins; ++k) {
            float gRe = 0.0f, gIm = 0.0f;
            for (int t = 0; t < 4; ++t) {
                gRe += kHybridTaps[t] * re[entry(2 * t)][static_cast<size_t>(k)];
                gIm += kHybridTaps[t] * im[entry(2 * t)][static_cast<size_t>(k)];
            }
            // q = i g; odd bins put the positive-frequency half below, even ones above.
            const float qRe = -gIm, qIm = gRe;
            const float sign = (k % 2 == 1) ? 1.0f : -1.0f;
            const float halfRe = 0.5f * dRe[static_cast<size_t>(k)], halfIm = 0.5f * dIm[static_cast<size_t>(k)];
            // The two halves add up to the delayed bin, as q cancels. If an odd bin's phase
            // advances by 90 degrees per hop, g is i/2 times the delayed bin and q is -1/2 times
            // it, so the lower half receives the whole bin and the upper one nothing.
            xRe[2 * k - 1] = halfRe - sign * qRe;
            xIm[2 * k - 1] = halfIm - sign * qIm;
            xRe[2 * k] = halfRe + sign * qRe;
            xIm[2 * k] = halfIm + sign * qIm;
        }
    }
}

void lc_hybrid_merge(lc_hybrid* hybrid, Spectrum* spectra, int channels)
{
    const int n = hybrid->hop;
    for (int c = 0; c < channels; ++c) {
        float* xRe = spectra[c].re;
        float* xIm = spectra[c].im;
        // Ascending order is needed in place: bin 2 is written from entries 3 and 4, and each
        // later sum reads entries not yet overwritten.
        for (int k = 0; k < kHybridBins; ++k) {
            xRe[k + 1] = xRe[2 * k + 1] + xRe[2 * k + 2];
            xIm[k + 1] = xIm[2 * k + 1] + xIm[2 * k + 2];
        }
        // Moves the unsplit bins back down by four, from the bottom so that each is read before it
        // is replaced. After a split, the result is the original spectrum three hops late.
        for (int k = kHybridBins + 1; k <= n; ++k) {
            xRe[k] = xRe[k + kHybridBins];
            xIm[k] = xIm[k + kHybridBins];
        }
    }
}

void lc_hybrid_free(lc_hybrid* hybrid)
{
    delete hybrid;
}
