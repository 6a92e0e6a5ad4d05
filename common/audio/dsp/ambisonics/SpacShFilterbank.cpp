/*
 * Runs one filter bank hop by hop over a whole audio block, in both directions. A caller first
 * calls spac_sh_analysis, then fills outputSpectra from inputSpectra, then calls
 * spac_sh_synthesis; both calls walk the sub-blocks in time order. Analysis also exchanges the
 * caller's band parameters for the previous block's when the block is 512 samples long. All
 * buffers are sized at creation.
 */
#include "SpacShFilterbank.h"

#include "lowcomplexity/LcBandConfig.h"
#include "lowcomplexity/LcFilterBank.h"

#include <algorithm>
#include <new>

namespace {

// Records of `channels` spectra per sub-block, pointing into one store of (re, im) x 133 floats each.
void buildSpectra(int subBlocks, int channels, std::vector<float>& store, std::vector<Spectrum>& records,
                  std::vector<Spectrum*>& perSubBlock)
{
    store.assign(static_cast<size_t>(subBlocks * channels * 2 * kLcSpacBins), 0.0f);
    records.resize(static_cast<size_t>(subBlocks * channels));
    perSubBlock.resize(static_cast<size_t>(subBlocks));
    for (int s = 0; s < subBlocks; ++s) {
        for (int c = 0; c < channels; ++c) {
            const size_t i = static_cast<size_t>(s * channels + c);
            // Sub-block 1, channel 2 of four is record 6 and starts at float 6 x 266 = 1596. The
            // pointers stay valid only while store and records keep their size.
            float* re = store.data() + i * 2 * kLcSpacBins;
            records[i] = Spectrum{re, re + kLcSpacBins};
        }
        perSubBlock[static_cast<size_t>(s)] = records.data() + s * channels;
    }
}

void copyParameters(const direction_table* from, direction_table* to, int bands)
{
    // Only the first `bands` entries are touched, so both tables need at least that many.
    std::copy_n(from->azimuth.begin(), bands, to->azimuth.begin());
    std::copy_n(from->elevation.begin(), bands, to->elevation.begin());
    std::copy_n(from->directness.begin(), bands, to->directness.begin());
}

void build(spac_sh_filterbank* f, int blockSize, int inputs, int outputs, int bands)
{
    f->blockSize = blockSize;
    // 512 samples give 4 sub-blocks, 1024 give 8.
    f->subBlocks = blockSize / kLcSpacHop;
    f->inputs = inputs;
    f->outputs = outputs;
    f->bands = bands;
    buildSpectra(f->subBlocks, inputs, f->inputStore, f->inputRecords, f->inputSpectra);
    buildSpectra(f->subBlocks, outputs, f->outputStore, f->outputRecords, f->outputSpectra);
    f->inputPointers.assign(static_cast<size_t>(inputs), nullptr);
    f->outputPointers.assign(static_cast<size_t>(outputs), nullptr);
    lc_filterbank_create(&f->bank, kLcSpacHop, inputs, outputs, 0, 1);
    // A null bank is turned into the exception that spac_sh_filterbank_create already handles for
    // failed vectors.
    if (!f->bank) {
        throw std::bad_alloc();
    }
    for (auto& table : f->table) {
        direction_table* raw = nullptr;
        direction_table_create(&raw, bands);
        table.reset(raw);
        // With 512-sample blocks the first analysis call hands these values to the caller, so they
        // must describe a usable direction: straight ahead and fully direct.
        std::fill_n(table->azimuth.begin(), bands, 0.0f);
        std::fill_n(table->elevation.begin(), bands, 0.0f);
        std::fill_n(table->directness.begin(), bands, 1.0f);
    }
    f->nextTable = 0;
}

} // namespace

void spac_sh_filterbank_create(spac_sh_filterbank** out, int blockSize, int inputs, int outputs, int bands)
{
    *out = nullptr;
    if ((blockSize != 512 && blockSize != 1024) || inputs < 1 || outputs < 1 || bands < 1) {
        return;
    }
    // The braces null the bank pointer, which the clean-up path reads even when build stops before
    // creating the bank.
    auto* f = new (std::nothrow) spac_sh_filterbank{};
    if (!f) {
        return;
    }
    try {
        build(f, blockSize, inputs, outputs, bands);
    } catch (const std::bad_alloc&) {
        spac_sh_filterbank_free(f);
        return;
    }
    *out = f;
}

void spac_sh_analysis(spac_sh_filterbank* f, const float* const* inputs, direction_table* parameters)
{
    for (int s = 0; s < f->subBlocks; ++s) {
        for (int j = 0; j < f->inputs; ++j) {
            f->inputPointers[static_cast<size_t>(j)] = inputs[j] + kLcSpacHop * s;
        }
        lc_filterbank_analysis(f->bank, f->inputPointers.data(), f->inputSpectra[static_cast<size_t>(s)]);
    }
    if (f->blockSize == 512) {
        // The store has to come before the load, which overwrites parameters. With nextTable 0,
        // block 1 goes into table 0 and the caller receives table 1's start values; block 2 goes
        // into table 1 and the caller receives block 1 from table 0.
        copyParameters(parameters, f->table[f->nextTable].get(), f->bands);
        f->nextTable = 1 - f->nextTable;
        copyParameters(f->table[f->nextTable].get(), parameters, f->bands);
    }
}

void spac_sh_synthesis(spac_sh_filterbank* f, float* const* outputs)
{
    for (int s = 0; s < f->subBlocks; ++s) {
        for (int j = 0; j < f->outputs; ++j) {
            // Sub-block 3 lands 384 samples into each output, so every output needs room for
            // blockSize samples.
            f->outputPointers[static_cast<size_t>(j)] = outputs[j] + kLcSpacHop * s;
        }
        lc_filterbank_synthesis(f->bank, f->outputSpectra[static_cast<size_t>(s)], f->outputPointers.data());
    }
}

void spac_sh_filterbank_free(spac_sh_filterbank* filterbank)
{
    if (!filterbank) {
        return;
    }
    // The bank is a raw pointer and must be freed by hand; the two direction tables go with the
    // struct through their smart pointers.
    lc_filterbank_free(filterbank->bank);
    delete filterbank;
}
