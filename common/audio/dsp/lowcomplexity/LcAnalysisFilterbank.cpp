/*
 * Feeds blocks of input through a delay and a filter bank and keeps the results in a ring of
 * slots, each with the spectra of a two-channel transport signal, band statistics and direction
 * tables. For each block the process call stores the parameters, then handles hop by hop: delay,
 * analysis, transport, statistics. The slot indices advance together at the end, so their
 * distances stay as set at creation. A change of transport pair is faded in across the bins over
 * many hops. Creation builds everything or frees what it had made.
 */
#include "LcAnalysisFilterbank.h"

#include "LcBandConfig.h"
#include "LcFilterBank.h"
#include "core/DirectionTable.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kHop = kLcSpacHop;
constexpr int kBins = kLcSpacBins;

// Replaces NaN only; an infinite value passes through.
float finiteOrZero(float v)
{
    return std::isnan(v) ? 0.0f : v;
}

// The order is hop, channel, real or imaginary part, bin. Hop 1, channel 1, imaginary part starts
// at ((1 x 2 + 1) x 2 + 1) x kBins = 7 x kBins.
size_t transportIndex(int hop, int channel, int part)
{
    return (static_cast<size_t>(hop) * 2 + static_cast<size_t>(channel)) * 2 * kBins +
           static_cast<size_t>(part) * kBins;
}

// Throws std::bad_alloc on failure and leaves the cleanup to the caller.
void buildAnalysis(lc_analysis_filterbank* a, const lc_band_config* config, int tablesPerSlot)
{
    a->subBlocks = config->subBlocks;
    a->tablesPerSlot = tablesPerSlot;
    // Rounds 896 samples up to whole blocks, and the delay below makes up the difference. A block
    // of 512 gives lead 2, span 8, 10 slots and a delay of 1024 - 896 = 128 samples.
    a->lead = (896 + config->blockSize - 1) / config->blockSize;
    a->span = std::max(1, 4096 / config->blockSize);
    a->slotCount = a->lead + a->span;
    a->writeSlot = 0;
    // Stays lead slots ahead of the write slot, so the parameters of a block land in the slot
    // whose audio is written lead blocks later.
    a->parameterSlot = a->lead;
    a->windowStart = a->lead;
    a->outputSlot = 0;
    a->delay = a->lead * config->blockSize - 896;
    // At least one sample long, even when the delay is 0 and the line is bypassed.
    a->delayLines.assign(static_cast<size_t>(config->inputs),
                         std::vector<float>(static_cast<size_t>(std::max(1, a->delay)), 0.0f));
    a->delayPosition = 0;
    a->hopBuffers.assign(static_cast<size_t>(config->inputs), std::vector<float>(kHop, 0.0f));
    a->hopSpectrumStore.assign(static_cast<size_t>(config->inputs) * 2 * kBins, 0.0f);
    a->hopSpectra.resize(static_cast<size_t>(config->inputs));
    for (int i = 0; i < config->inputs; ++i) {
        // The spectra point into hopSpectrumStore, which therefore must not be resized afterwards.
        float* base = a->hopSpectrumStore.data() + static_cast<size_t>(i) * 2 * kBins;
        a->hopSpectra[static_cast<size_t>(i)] = Spectrum{base, base + kBins};
    }
    lc_filterbank_create(&a->bank, kHop, config->inputs, 0, 0, 1);
    if (!a->bank) {
        throw std::bad_alloc();
    }
    a->fromLeft = 0;
    a->fromRight = 1;
    a->toLeft = 0;
    a->toRight = 1;
    // A fadeBin of 0 means that no pair change is running; otherwise the bin being mixed is
    // fadeBin - 1. A step of 0.25 spends four hops on each bin.
    a->fadeBin = 0;
    a->fadeFraction = 0.0f;
    a->fadeStep = 0.25f;
    // Sized once, before the next pointers are taken; a later resize could leave them dangling.
    a->slots.resize(static_cast<size_t>(a->slotCount));
    for (int s = 0; s < a->slotCount; ++s) {
        if (!lc_analysis_slot_init(&a->slots[static_cast<size_t>(s)], config->bands, a->subBlocks, tablesPerSlot)) {
            throw std::bad_alloc();
        }
        a->slots[static_cast<size_t>(s)].next = &a->slots[static_cast<size_t>((s + 1) % a->slotCount)];
    }
}

void clearStatistics(lc_analysis_slot& slot)
{
    std::fill(slot.energy0.begin(), slot.energy0.end(), 0.0f);
    std::fill(slot.energy1.begin(), slot.energy1.end(), 0.0f);
    std::fill(slot.crossRe.begin(), slot.crossRe.end(), 0.0f);
    std::fill(slot.crossIm.begin(), slot.crossIm.end(), 0.0f);
    std::fill(slot.total.begin(), slot.total.end(), 0.0f);
}

// Transport spectra of one hop into the write slot, cross-fading bin by bin during a pair change.
void writeTransport(lc_analysis_filterbank* a, int hop)
{
    lc_analysis_slot& slot = a->slots[static_cast<size_t>(a->writeSlot)];
    const int from[2] = {a->fromLeft, a->fromRight};
    const int to[2] = {a->toLeft, a->toRight};
    for (int c = 0; c < 2; ++c) {
        const Spectrum& old = a->hopSpectra[static_cast<size_t>(from[c])];
        const Spectrum& fresh = a->hopSpectra[static_cast<size_t>(to[c])];
        float* re = slot.transport.data() + transportIndex(hop, c, 0);
        float* im = slot.transport.data() + transportIndex(hop, c, 1);
        // No change is running, so the current pair is copied as it is.
        if (a->fadeBin == 0) {
            std::copy(old.re, old.re + kBins, re);
            std::copy(old.im, old.im + kBins, im);
            continue;
        }
        // The change sweeps upwards: bins below the edge already carry the new pair, the edge bin
        // is mixed and those above still carry the old pair.
        const int edge = a->fadeBin - 1;
        for (int j = 0; j < kBins; ++j) {
            if (j < edge) {
                re[j] = fresh.re[j];
                im[j] = fresh.im[j];
            } else if (j == edge) {
                re[j] = (1.0f - a->fadeFraction) * old.re[j] + a->fadeFraction * fresh.re[j];
                im[j] = (1.0f - a->fadeFraction) * old.im[j] + a->fadeFraction * fresh.im[j];
            } else {
                re[j] = old.re[j];
                im[j] = old.im[j];
            }
        }
    }
    if (a->fadeBin != 0) {
        // Advanced only after both channels are written, so that they share one fraction. The mix
        // of a bin runs through 0, 0.25, 0.5 and 0.75 before the edge moves on, and a whole change
        // takes 4 x (kBins - 1) hops.
        a->fadeFraction += a->fadeStep;
        if (a->fadeFraction >= 1.0f) {
            a->fadeFraction = 0.0f;
            if (a->fadeBin == kBins - 1) {
                a->fromLeft = a->toLeft;
                a->fromRight = a->toRight;
                a->fadeBin = 0;
            } else {
                ++a->fadeBin;
            }
        }
    }
}

// Adds one hop to the band sums of slot, reading the transport spectra from written, which may be
// a different slot. The cross term is channel 0 times the conjugate of channel 1, and total is the
// energy of all inputs, not just the transport pair. hopSpectra must still hold the same hop.
void addStatistics(lc_analysis_filterbank* a, const lc_band_config* config, int hop, lc_analysis_slot& slot,
                   const lc_analysis_slot& written)
{
    const float* t0Re = written.transport.data() + transportIndex(hop, 0, 0);
    const float* t0Im = written.transport.data() + transportIndex(hop, 0, 1);
    const float* t1Re = written.transport.data() + transportIndex(hop, 1, 0);
    const float* t1Im = written.transport.data() + transportIndex(hop, 1, 1);
    for (int b = 0; b < config->bands; ++b) {
        const size_t k = static_cast<size_t>(b);
        float e0 = 0.0f, e1 = 0.0f, cr = 0.0f, ci = 0.0f, total = 0.0f;
        // Both band edges are inclusive.
        for (int j = config->start[k]; j <= config->end[k]; ++j) {
            e0 += t0Re[j] * t0Re[j] + t0Im[j] * t0Im[j];
            e1 += t1Re[j] * t1Re[j] + t1Im[j] * t1Im[j];
            cr += t0Re[j] * t1Re[j] + t0Im[j] * t1Im[j];
            ci += t0Im[j] * t1Re[j] - t0Re[j] * t1Im[j];
            for (const Spectrum& x : a->hopSpectra) {
                total += x.re[j] * x.re[j] + x.im[j] * x.im[j];
            }
        }
        slot.energy0[k] += e0;
        slot.energy1[k] += e1;
        slot.crossRe[k] += cr;
        slot.crossIm[k] += ci;
        slot.total[k] += total;
    }
}

} // namespace

// On failure everything already made is freed, the slot is left empty and the result is false.
bool lc_analysis_slot_init(lc_analysis_slot* slot, int bands, int subBlocks, int tablesPerSlot)
{
    try {
        slot->transport.assign(static_cast<size_t>(subBlocks) * 2 * 2 * kBins, 0.0f);
        for (auto* v : {&slot->energy0, &slot->energy1, &slot->crossRe, &slot->crossIm, &slot->total}) {
            v->assign(static_cast<size_t>(bands), 0.0f);
        }
        // Room for every table first, so that a table once made always lands in the list that frees it.
        slot->tables.reserve(static_cast<size_t>(tablesPerSlot));
        for (int t = 0; t < tablesPerSlot; ++t) {
            direction_table* table = nullptr;
            direction_table_create(&table, bands);
            if (!table) {
                throw std::bad_alloc();
            }
            slot->tables.push_back(table);
            // Neutral values that stand until parameters are written: straight ahead and fully
            // direct.
            for (int b = 0; b < bands; ++b) {
                table->azimuth[static_cast<size_t>(b)] = 0.0f;
                table->elevation[static_cast<size_t>(b)] = 0.0f;
                table->directness[static_cast<size_t>(b)] = 1.0f;
            }
        }
    } catch (const std::bad_alloc&) {
        lc_analysis_slot_free(slot, tablesPerSlot, subBlocks);
        return false;
    }
    return true;
}

// Goes by the slot's own table list, so it also handles a partly filled slot. The reset empties
// that list, and a second call frees nothing twice.
void lc_analysis_slot_free(lc_analysis_slot* slot, int /*tablesPerSlot*/, int /*subBlocks*/)
{
    for (direction_table* table : slot->tables) {
        direction_table_free(table);
    }
    *slot = lc_analysis_slot{};
}

void lc_analysis_filterbank_create(lc_analysis_filterbank** out, const lc_band_config* config, int tablesPerSlot)
{
    *out = nullptr;
    // Two inputs are the minimum because the transport signal starts out as inputs 0 and 1.
    if (!config || tablesPerSlot < 1 || config->inputs < 2) {
        return;
    }
    auto* a = new (std::nothrow) lc_analysis_filterbank{};
    if (!a) {
        return;
    }
    try {
        buildAnalysis(a, config, tablesPerSlot);
    } catch (const std::bad_alloc&) {
        // The result is assigned only after a complete build, so it is still null here.
        lc_analysis_filterbank_free(a);
        return;
    }
    *out = a;
}

// Handles one block of blockSize samples per input. Non-finite samples are set to 0 in the
// caller's own buffers, before they can enter the delay lines.
void lc_analysis_filterbank_process(lc_analysis_filterbank* a, const lc_band_config* config, float* const* inputs,
                                    const direction_table* parameters, const int* pair)
{
    const int n = config->blockSize;
    for (int c = 0; c < config->inputs; ++c) {
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(inputs[c][i])) {
                inputs[c][i] = 0.0f;
            }
        }
    }
    lc_analysis_slot& parameterSlot = a->slots[static_cast<size_t>(a->parameterSlot)];
    // Only the first table of the slot is filled here.
    direction_table* table = parameterSlot.tables[0];
    for (int b = 0; b < config->bands; ++b) {
        const size_t k = static_cast<size_t>(b);
        table->azimuth[k] = finiteOrZero(parameters->azimuth[k]);
        table->elevation[k] = finiteOrZero(parameters->elevation[k]);
        table->directness[k] = finiteOrZero(parameters->directness[k]);
    }
    lc_analysis_slot& written = a->slots[static_cast<size_t>(a->writeSlot)];
    lc_analysis_slot& following = *written.next;
    // Must come before the hops, because the second half of this block adds to the following slot.
    // The written slot is not cleared, since it already holds the second half of the previous
    // block.
    clearStatistics(following);
    const bool validPair = pair[0] >= 0 && pair[0] < config->inputs && pair[1] >= 0 && pair[1] < config->inputs;
    // A new pair is taken up only when no change is running; a request made meanwhile has to be
    // still present at a later block. An index out of range keeps the current pair.
    if (a->fadeBin == 0 && validPair && (pair[0] != a->fromLeft || pair[1] != a->fromRight)) {
        a->toLeft = pair[0];
        a->toRight = pair[1];
        a->fadeBin = 1;
        a->fadeFraction = 0.0f;
    }
    std::vector<const float*> hopInputs(static_cast<size_t>(config->inputs));
    for (int h = 0; h < config->subBlocks; ++h) {
        for (int c = 0; c < config->inputs; ++c) {
            std::vector<float>& line = a->delayLines[static_cast<size_t>(c)];
            float* hop = a->hopBuffers[static_cast<size_t>(c)].data();
            const float* in = inputs[c] + h * kHop;
            // Every channel starts from the shared position with a copy of its own; the shared one
            // moves on only after the last channel.
            int position = a->delayPosition;
            for (int i = 0; i < kHop; ++i) {
                if (a->delay > 0) {
                    // Reading the old sample before storing the new one delays the signal by
                    // exactly the length of the line.
                    hop[i] = line[static_cast<size_t>(position)];
                    line[static_cast<size_t>(position)] = in[i];
                    position = (position + 1) % a->delay;
                } else {
                    hop[i] = in[i];
                }
            }
            hopInputs[static_cast<size_t>(c)] = hop;
        }
        if (a->delay > 0) {
            a->delayPosition = (a->delayPosition + kHop) % a->delay;
        }
        // The order is fixed: the transport is copied from these spectra, and the statistics read
        // both.
        lc_filterbank_analysis(a->bank, hopInputs.data(), a->hopSpectra.data());
        writeTransport(a, h);
        // With four hops per block, hops 0 and 1 go to this slot and 2 and 3 to the next, so the
        // sums of a slot straddle the boundary between two blocks.
        addStatistics(a, config, h, h < config->subBlocks / 2 ? written : following, written);
    }
    a->writeSlot = (a->writeSlot + 1) % a->slotCount;
    a->parameterSlot = (a->parameterSlot + 1) % a->slotCount;
    // The span slots from here on end at the slot just written.
    a->windowStart = a->parameterSlot;
    // For a block of 512 the first call leaves the write slot at 1, the parameter slot at 3 and
    // the output slot at 3 + 4 - 1 = 6, four slots behind the newest audio in slot 0.
    a->outputSlot = (a->parameterSlot + a->span / 2 - 1) % a->slotCount;
}

// Points into the ring in the layout of transportIndex, so the contents change once the write slot
// comes round again.
const float* lc_analysis_filterbank_output(const lc_analysis_filterbank* a)
{
    return a->slots[static_cast<size_t>(a->outputSlot)].transport.data();
}

// Also takes a partly built object. The slots are emptied one by one because they hold their
// tables through plain pointers, which deleting the object would not free.
void lc_analysis_filterbank_free(lc_analysis_filterbank* a)
{
    if (!a) {
        return;
    }
    for (lc_analysis_slot& slot : a->slots) {
        lc_analysis_slot_free(&slot, a->tablesPerSlot, a->subBlocks);
    }
    lc_filterbank_free(a->bank);
    delete a;
}
