#pragma once

// The headphone SPAC renderer of the camera's eight-microphone array assembled from the library's
// stages in the order the SPAC processor runs them, for the end-to-end tests and the benchmark: STFT
// of the eight analysis slots, analyser, listener rotation, parameter smoother, diffuse filter
// selector, synthesis, STFT synthesis, diffuse convolution and binauralisation (without the automatic
// gain control, so the band gains stay 1).

#include "binaural/Binauralizer.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "spac/DiffuseFilterSelector.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"
#include "spac/SpacParamSmoother.h"
#include "spac/SpacSynth.h"

class SpacChain
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kDiffuseChannels = 8;

    explicit SpacChain(int arrayKind);

    // Renders one block of the eight input channels (camera input order, kBlock samples each).
    void process(const float* const* inputs, double yaw, double pitch, double roll, float* left, float* right);

    spac_config* config() { return spacConfig.get(); }
    direction_table* directions() { return table.get(); }
    FirConvolver* convolver() { return fir.get(); }
    spac_buffers* buffers() { return work.get(); }

private:
    SpacConfigPtr spacConfig;
    SpacBuffersPtr work;
    DirectionTablePtr table;
    StftAnalysisPtr analysis;
    StftSynthesisPtr synthesis;
    SpacAnalyserPtr analyser;
    SpacParamSmootherPtr smoother;
    DiffuseFilterSelectorPtr selector;
    SpacSynthPtr synth;
    FirConvolverPtr fir;
    BinauralizerPtr binauralizer;
};
