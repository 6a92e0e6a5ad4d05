/*
 * Produces a reverberation tail in two chained stages. The inputs are summed into a scaled mono
 * send, pre-delayed, and run in 128-sample hops through a filter bank whose bins feed back on
 * themselves after a long delay; the resynthesised signal is then convolved with one burst per
 * output. Each bin group's share of the burst lasts as long as its feedback delay, so a repetition
 * takes over where the burst ends. Ring positions, spectra and tails carry over between calls, so
 * blocks must arrive in order.
 */
#include "LcReverb.h"

#include "LcBandConstants.h"
#include "LcBurst.h"
#include "LcFilterBank.h"
#include "core/FftPlan.h"
#include "tables/LcTables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kHop = 128;
constexpr int kBins = kHop + 1;
constexpr int kSlots = 128;
constexpr float kSendGain = 0.004f;

// Bins a recirculation slot must hold: every group that uses it.
int slotBins(int slot)
{
    // The groups cycle through 128, 64 and 32 slots for bins 0-9, 10-29 and 30-128. Slots below 32
    // therefore serve all three, slots 32 to 63 need bins up to 29, and the rest only bins up to
    // 9.
    return slot < 32 ? kBins : (slot < 64 ? 30 : 10);
}

void buildReverb(lc_reverb* r, int sampleRate, int bands, const float* bandFrequencies, const float* reverbTimes,
                 const float* bandGains, int inputs, int outputs, int blockSize, float preDelayMs, int useStoredBurst)
{
    r->sampleRate = sampleRate;
    r->blockSize = blockSize;
    r->inputs = inputs;
    r->outputs = outputs;
    r->send.assign(static_cast<size_t>(blockSize), 0.0f);
    int p = preDelayMs > 1000.0f ? sampleRate : static_cast<int>(preDelayMs / 1000.0f * static_cast<float>(sampleRate));
    // P cells delay by P - 1 samples, since lc_reverb_process writes a cell, steps on and reads
    // the next one. The minimum of one cell passes the send straight through.
    r->preDelayLength = std::max(1, p);
    r->preDelay.assign(static_cast<size_t>(r->preDelayLength), 0.0f);
    r->preDelayPosition = 0;
    lc_filterbank_create(&r->bank, kHop, 1, 1, 0, 0);
    if (!r->bank) {
        throw std::bad_alloc();
    }
    r->bandRe.assign(kBins, 0.0f);
    r->bandIm.assign(kBins, 0.0f);
    const int hops[3] = {4, 2, 1}, last[3] = {9, 29, 128};
    for (int g = 0; g < 3; ++g) {
        r->groupHops[g] = hops[g];
        r->groupLastBin[g] = last[g];
        r->groupPosition[g] = 0;
    }
    r->baseHops = 32;
    r->recirculationRe.resize(kSlots);
    r->recirculationIm.resize(kSlots);
    for (int s = 0; s < kSlots; ++s) {
        r->recirculationRe[static_cast<size_t>(s)].assign(static_cast<size_t>(slotBins(s)), 0.0f);
        r->recirculationIm[static_cast<size_t>(s)].assign(static_cast<size_t>(slotBins(s)), 0.0f);
    }
    r->feedback.resize(kBins);
    for (int k = 0, g = 0; k < kBins; ++k) {
        if (k > r->groupLastBin[g]) {
            ++g;
        }
        const float f = static_cast<float>(k) * static_cast<float>(sampleRate) / 256.0f;
        const double t = lc_band_interpolate(f, bands, bandFrequencies, reverbTimes);
        // One unit of groupHops stands for 32 slots of 128 samples. The figure must stay equal to
        // the ring lengths in recirculate, so it changes together with baseHops and kHop.
        const double delay = r->groupHops[g] * 4096.0;
        // Repeated passes fall by 60 dB in t seconds, whatever the group's delay. With t = 1 s at
        // 48000 Hz, the top group's 4096 samples give 10^-0.256, about 0.55 per pass.
        r->feedback[static_cast<size_t>(k)] = static_cast<float>(std::pow(10.0, -3.0 * delay / (t * sampleRate)));
    }
    r->combOut.assign(static_cast<size_t>(2 * blockSize), 0.0f);
    fft_create(&r->transform, 2 * blockSize, 1);
    if (!r->transform) {
        throw std::bad_alloc();
    }
    const int k = kLcBurstLength / blockSize;
    r->partitions = k;
    std::vector<std::vector<float>> burst;
    if (useStoredBurst) {
        for (int c = 0; c < outputs; ++c) {
            const float* stored = dsp_table_lc_burst(c);
            burst.emplace_back(stored, stored + kLcBurstLength);
        }
    } else {
        burst = lc_reverb_burst(sampleRate, bands, bandFrequencies, reverbTimes, bandGains, outputs);
    }
    const size_t bins = static_cast<size_t>(blockSize) + 1;
    r->burstRe.assign(static_cast<size_t>(k * outputs), std::vector<float>(bins));
    r->burstIm.assign(static_cast<size_t>(k * outputs), std::vector<float>(bins));
    std::vector<float> padded(static_cast<size_t>(2 * blockSize));
    for (int part = 0; part < k; ++part) {
        for (int c = 0; c < outputs; ++c) {
            std::fill(padded.begin(), padded.end(), 0.0f);
            const float* first = burst[static_cast<size_t>(c)].data() + part * blockSize;
            // The second half stays zero, which gives the product of two block-long pieces room to
            // spread without wrapping around.
            std::copy(first, first + blockSize, padded.begin());
            const size_t at = static_cast<size_t>(part * outputs + c);
            fft_forward(r->transform, padded.data(), r->burstRe[at].data(), r->burstIm[at].data());
        }
    }
    r->partitionBins.resize(static_cast<size_t>(k));
    for (int part = 0; part < k; ++part) {
        // t counts stretches of 4096 samples. With blocks of 512, partitions 0 to 7 keep 512 bins,
        // 8 to 15 keep 116 and 16 to 31 keep 36, in step with the feedback delays of 4096, 8192
        // and 16384 samples.
        const int t = part * blockSize / 4096;
        r->partitionBins[static_cast<size_t>(part)] =
            t == 0 ? blockSize : (t == 1 ? blockSize * 29 / 128 : blockSize * 9 / 128);
    }
    r->historyRe.assign(static_cast<size_t>(k), std::vector<float>(bins, 0.0f));
    r->historyIm.assign(static_cast<size_t>(k), std::vector<float>(bins, 0.0f));
    r->historyIndex = 0;
    r->accumulatorRe.assign(bins, 0.0f);
    r->accumulatorIm.assign(bins, 0.0f);
    r->result.assign(static_cast<size_t>(2 * blockSize), 0.0f);
    r->tails.assign(static_cast<size_t>(outputs), std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
    r->outputScale = 1.0f / static_cast<float>(2 * blockSize);
}

void recirculate(lc_reverb* r)
{
    float* re = r->bandRe.data();
    float* im = r->bandIm.data();
    for (int g = 0, first = 0; g < 3; first = r->groupLastBin[g] + 1, ++g) {
        float* slotRe = r->recirculationRe[static_cast<size_t>(r->groupPosition[g])].data();
        float* slotIm = r->recirculationIm[static_cast<size_t>(r->groupPosition[g])].data();
        for (int k = first; k <= r->groupLastBin[g]; ++k) {
            // The slot still holds this bin's sum from one full turn of the group's ring ago, and
            // storing the new sum in its place closes the loop. Groups may stand on the same slot
            // because their bin ranges do not overlap.
            re[k] += r->feedback[static_cast<size_t>(k)] * slotRe[k];
            im[k] += r->feedback[static_cast<size_t>(k)] * slotIm[k];
            slotRe[k] = re[k];
            slotIm[k] = im[k];
        }
        r->groupPosition[g] = (r->groupPosition[g] + 1) % (r->groupHops[g] * r->baseHops);
    }
}

} // namespace

int lc_reverb_create(lc_reverb** out, int sampleRate, int bands, const float* bandFrequencies, const float* reverbTimes,
                     const float* bandGains, int inputs, int outputs, int blockSize, float preDelayMs,
                     int useStoredBurst)
{
    if (blockSize < 0) {
        return -7; // no logarithm to take
    }
    // The added 0.5 also makes zero computable: log2(0.5) is -1, so a block size of 0 returns -8.
    const int order = static_cast<int>(std::log2(static_cast<double>(blockSize) + 0.5));
    if (order < 7 || order > 12) {
        return order - 7;
    }
    // The partitioning and the 128-sample hops need a power of two that divides 4096.
    if ((blockSize & (blockSize - 1)) != 0 || blockSize > 4096) {
        return 1;
    }
    // The sample rate is a divisor in the feedback gains, so it must be positive. Zero inputs are
    // accepted and leave the send silent. None of the non-zero returns writes to out.
    if (outputs < 1 || inputs < 0 || (useStoredBurst && outputs > 2) || sampleRate <= 0) {
        return 1;
    }
    *out = nullptr;
    // Value initialisation nulls bank and transform, so the cleanup after a failed build finds no
    // indeterminate pointers.
    auto* reverb = new (std::nothrow) lc_reverb{};
    if (!reverb) {
        return 0;
    }
    try {
        buildReverb(reverb, sampleRate, bands, bandFrequencies, reverbTimes, bandGains, inputs, outputs, blockSize,
                    preDelayMs, useStoredBurst);
    } catch (const std::bad_alloc&) {
        lc_reverb_free(reverb);
        return 0;
    }
    *out = reverb;
    return 0;
}

void lc_reverb_process(lc_reverb* r, const float* const* inputs, float* const* outputs)
{
    const int n = r->blockSize;
    float* send = r->send.data();
    std::fill(send, send + n, 0.0f);
    for (int c = 0; c < r->inputs; ++c) {
        for (int i = 0; i < n; ++i) {
            send[i] += inputs[c][i];
        }
    }
    float* ring = r->preDelay.data();
    for (int i = 0; i < n; ++i) {
        ring[r->preDelayPosition] = send[i] * kSendGain;
        r->preDelayPosition = (r->preDelayPosition + 1) % r->preDelayLength;
        send[i] = ring[r->preDelayPosition];
    }
    // The hops fill only the first n samples; the rest has to be zero as padding for the
    // transform.
    std::fill(r->combOut.begin(), r->combOut.end(), 0.0f);
    Spectrum band{r->bandRe.data(), r->bandIm.data()};
    for (int h = 0; h < n / kHop; ++h) {
        const float* hopIn = send + h * kHop;
        lc_filterbank_analysis(r->bank, &hopIn, &band);
        recirculate(r);
        float* hopOut = r->combOut.data() + h * kHop;
        lc_filterbank_synthesis(r->bank, &band, &hopOut);
    }
    const int k = r->partitions;
    r->historyIndex = (r->historyIndex + 1) % k;
    fft_forward(r->transform, r->combOut.data(), r->historyRe[static_cast<size_t>(r->historyIndex)].data(),
                r->historyIm[static_cast<size_t>(r->historyIndex)].data());
    float* accRe = r->accumulatorRe.data();
    float* accIm = r->accumulatorIm.data();
    for (int c = 0; c < r->outputs; ++c) {
        std::fill(r->accumulatorRe.begin(), r->accumulatorRe.end(), 0.0f);
        std::fill(r->accumulatorIm.begin(), r->accumulatorIm.end(), 0.0f);
        for (int p = 0; p < k; ++p) {
            // Partition p of the burst meets the block from p calls ago. With 32 partitions and
            // the newest spectrum at 2, p = 5 reads entry 29.
            const size_t q = static_cast<size_t>((r->historyIndex - p + k) % k);
            const size_t at = static_cast<size_t>(p * r->outputs + c);
            const float* bRe = r->burstRe[at].data();
            const float* bIm = r->burstIm[at].data();
            const float* hRe = r->historyRe[q].data();
            const float* hIm = r->historyIm[q].data();
            const int bins = r->partitionBins[static_cast<size_t>(p)];
            // Bins 0 and n are real for a real signal, so one product each is enough, and a
            // shortened partition contributes nothing to bin n.
            accRe[0] += bRe[0] * hRe[0];
            if (bins == n) {
                accRe[n] += bRe[n] * hRe[n];
            }
            for (int b = 1; b < bins; ++b) {
                accRe[b] += bRe[b] * hRe[b] - bIm[b] * hIm[b];
                accIm[b] += bRe[b] * hIm[b] + bIm[b] * hRe[b];
            }
        }
        float* result = r->result.data();
        fft_inverse(r->transform, accRe, accIm, result);
        float* tail = r->tails[static_cast<size_t>(c)].data();
        for (int i = 0; i < n; ++i) {
            outputs[c][i] = (tail[i] + result[i]) * r->outputScale;
        }
        // The second half is kept unscaled; outputScale is applied to the sum in the next block.
        std::copy(result + n, result + 2 * n, tail);
    }
}

void lc_reverb_free(lc_reverb* reverb)
{
    if (!reverb) {
        return;
    }
    lc_filterbank_free(reverb->bank);
    fft_free(reverb->transform);
    delete reverb;
}
