/*
 * Loads the stored tables into the stages that use them, then works out the first diffuse filter
 * selection. The loudspeaker azimuths come out of the HRTF load, so that call has to precede the
 * selector's.
 */
#include "BinauralSpacTables.h"

#include "framework/ProcessorTables.h"
#include "tables/DspTables.h"

#include <vector>

void loadBinauralSpacTables(SpacCoreStages& core, Binauralizer& binauralizer, FirConvolver& convolver,
                            diffuse_filter_selector& filterSelector, int bins, int diffuseChannels)
{
    float azimuths[kVirtualSpeakerCount], elevations[kVirtualSpeakerCount];
    loadHrtfTable(binauralizer.hrtfLeft.data(), binauralizer.hrtfRight.data(), bins, kVirtualSpeakerCount, azimuths,
                  elevations);
    loadDiffuseFilters(convolver.filters.data(), kDiffuseFilterBins, diffuseChannels);
    // The loader takes a list of row pointers, one for each gain table the synthesis holds.
    std::vector<float*> rows;
    for (std::vector<float>& row : core.synth->vs_gain_tables) {
        rows.push_back(row.data());
    }
    loadPanningGains(rows.data(), static_cast<int>(rows.size()), kSpacVsDirectionCount);
    diffuse_filter_selector_set_directions(&filterSelector, azimuths);
    // The selector is given the convolver's own target and crossfade arrays, after its directions
    // are set.
    diffuse_filter_selector_update(&filterSelector, core.buffers->listener_yaw, convolver.targetA.data(),
                                   convolver.targetB.data(), convolver.crossfade.data());
    diffuse_filter_selector_prepare(&filterSelector, core.spacConfig.get(), core.synth.get());
}
