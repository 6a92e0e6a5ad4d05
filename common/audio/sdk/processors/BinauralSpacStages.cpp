/*
 * Builds and fills the stages that surround the SPAC core when its output goes to two ears:
 * direction table, analyser, smoother, diffuse filter choice, convolver and binauralizer. create
 * must succeed before loadTables, which also needs the core's synthesis, configuration and buffers
 * to exist. reset returns the object to its empty state.
 */
#include "BinauralSpacStages.h"

#include "framework/ProcessorTables.h"
#include "tables/DspTables.h"

#include <vector>

namespace {
constexpr int kConvolverTaps = 4096;
} // namespace

bool BinauralSpacStages::create(const SpacCoreStages::Shape& shape)
{
    // An fftSize of 1024 gives 513 bins; loadTables uses the same number for the ear spectra.
    bins = shape.fftSize / 2 + 1;
    direction_table* d = nullptr;
    direction_table_create(&d, shape.bands);
    directions.reset(d);
    spac_analyser* an = nullptr;
    spac_analyser_create(&an, shape.mics, shape.bands, bins, 13, 28, shape.arrayKind, 4);
    analyser.reset(an);
    spac_param_smoother* sm = nullptr;
    spac_param_smoother_create(&sm, shape.bands, 0);
    smoother.reset(sm);
    diffuse_filter_selector* f = nullptr;
    diffuse_filter_selector_create(&f, shape.diffuseChannels / 2, 9, shape.arrayKind);
    filterSelector.reset(f);
    FirConvolver* fir = nullptr;
    fir_convolver_create(&fir, shape.hop, kConvolverTaps, shape.diffuseChannels, true);
    convolver.reset(fir);
    Binauralizer* bin = nullptr;
    binauralizer_create(&bin, shape.outputs, shape.fftSize, shape.hop);
    binauralizer.reset(bin);
    // On failure the stages that were made stay owned here until reset or destruction.
    return d && an && sm && f && fir && bin;
}

void BinauralSpacStages::loadTables(SpacCoreStages& core)
{
    float azimuths[kVirtualSpeakerCount], elevations[kVirtualSpeakerCount];
    // Writes up to 36 loudspeakers whatever the shape was, so shape.outputs must have given the
    // binauralizer at least that many.
    loadHrtfTable(binauralizer->hrtfLeft.data(), binauralizer->hrtfRight.data(), bins, kVirtualSpeakerCount, azimuths,
                  elevations);
    loadDiffuseFilters(convolver->filters.data(), kDiffuseFilterBins, convolver->channels);
    std::vector<float*> rows;
    for (std::vector<float>& row : core.synth->vs_gain_tables) {
        rows.push_back(row.data());
    }
    loadPanningGains(rows.data(), static_cast<int>(rows.size()), kSpacVsDirectionCount);
    // The selector needs the loudspeaker azimuths before the update, which works out the
    // convolver's targets and crossfade for the current listener yaw.
    diffuse_filter_selector_set_directions(filterSelector.get(), azimuths);
    diffuse_filter_selector_update(filterSelector.get(), core.buffers->listener_yaw, convolver->targetA.data(),
                                   convolver->targetB.data(), convolver->crossfade.data());
    diffuse_filter_selector_prepare(filterSelector.get(), core.spacConfig.get(), core.synth.get());
}

void BinauralSpacStages::reset()
{
    bins = 0;
    directions.reset();
    analyser.reset();
    smoother.reset();
    filterSelector.reset();
    convolver.reset();
    binauralizer.reset();
}
