#pragma once

#include "SpacCoreStages.h"

#include "binaural/Binauralizer.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "spac/DiffuseFilterSelector.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacParamSmoother.h"

// The stages a binaural SPAC renderer adds to its core: the per-band direction table, the analyser,
// the parameter smoother, the diffuse filter selector, the decorrelating convolver of the diffuse
// channels and the binauraliser of the 36 virtual loudspeakers. Made in allocate and used only on the
// thread that calls process, like the renderer that owns them.
struct BinauralSpacStages
{
    // Makes every stage for the core's shape, each independently of the others; false when any of them
    // could not be made.
    bool create(const SpacCoreStages::Shape& shape);
    // Fills the tables once the core and these stages are made: the head-related transfer functions of
    // the virtual loudspeakers, the diffuse decorrelation filters, the synthesis's panning gains, and the
    // diffuse filter selection for the loudspeaker directions and the core's current listener yaw.
    void loadTables(SpacCoreStages& core);
    void reset();

    int bins = 0; // of the spectra, fftSize / 2 + 1
    DirectionTablePtr directions;
    SpacAnalyserPtr analyser;
    SpacParamSmootherPtr smoother;
    DiffuseFilterSelectorPtr filterSelector;
    FirConvolverPtr convolver;
    BinauralizerPtr binauralizer;
};
