#pragma once

// The binaural renderer of positioned sources assembled from the library's stages in the order the
// binaural processor runs them, for the end-to-end tests and the benchmark: rotation, analysis,
// distance gains, air absorption, gain control, the two panners, synthesis, diffuse convolution,
// binauralisation and the output analysis.

#include "binaural/AirAbsorption.h"
#include "binaural/BinauralBuffers.h"
#include "binaural/Binauralizer.h"
#include "binaural/DiffusePanner.h"
#include "binaural/VlsPanner.h"
#include "core/ChannelGains.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "gain/Agc.h"

class BinauralChain
{
public:
    static constexpr int kBlock = 512;

    BinauralChain(int sources, int agcMode);

    direction_table* directions() { return directionTable.get(); }
    BinauralBuffers* buffers() { return work.get(); }
    ChannelGains* channelGains() { return gains.get(); }

    // Renders one block of every source (kBlock samples each) into left and right.
    void process(const float* const* inputs, double yaw, double pitch, double roll, float outputGain, float* left,
                 float* right);

private:
    int sourceCount;
    int agcMode;
    DirectionTablePtr directionTable;
    BinauralBuffersPtr work;
    ChannelGainsPtr gains;
    StftAnalysisPtr analysis;
    StftSynthesisPtr synthesis;
    AirAbsorptionPtr air;
    AgcPtr agc;
    VlsPannerPtr vlsPanner;
    DiffusePannerPtr diffusePanner;
    FirConvolverPtr convolver;
    BinauralizerPtr binauralizer;
};
