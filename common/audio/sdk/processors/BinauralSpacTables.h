#pragma once

#include "SpacCoreStages.h"

#include "binaural/Binauralizer.h"
#include "core/FirConvolver.h"
#include "spac/DiffuseFilterSelector.h"

// Fills a binaural SPAC renderer's tables once its stages are made: the head-related transfer functions
// of the 36 virtual loudspeakers, the diffuse decorrelation filters, the synthesis's panning gains, and
// the diffuse filter selection for the loudspeaker directions and the current listener yaw. Called from
// allocate, on the thread that later calls process.
void loadBinauralSpacTables(SpacCoreStages& core, Binauralizer& binauralizer, FirConvolver& convolver,
                            diffuse_filter_selector& filterSelector, int bins, int diffuseChannels);
