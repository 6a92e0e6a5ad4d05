#pragma once

// The DSP stages of the camera array's headphone rendering called one by one, on inputs already in
// analysis-slot order: STFT, analyser, rotation, spectral automatic gain, smoother, diffuse filter
// selector, synthesis, inverse STFT, diffuse convolution, binauralisation and the output limiter. The
// reference the SPAC processor is held to, in the tests and the benchmark.

#include "binaural/Binauralizer.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "gain/Agc.h"
#include "spac/DiffuseFilterSelector.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"
#include "spac/SpacParamSmoother.h"
#include "spac/SpacSynth.h"

#include <vector>

class SpacDirectChain
{
public:
    static constexpr int kBlock = 512;

    explicit SpacDirectChain(int arrayKind);

    // dspAgcMode: 0 full automatic gain ... 3 off, set on the control when it changes. slots[s] is the
    // block of analysis slot s. Writes left and right interleaved.
    void process(const float* const* slots, double gain, bool mute, double yaw, int dspAgcMode, float* interleaved);

    Agc* agc() { return agcState.get(); }
    // Resets the automatic gain control on every block, as a renderer that forgot the current mode would.
    bool resetEveryBlock = false;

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
    AgcPtr agcState;
    std::vector<const float*> bandPowers;
};
