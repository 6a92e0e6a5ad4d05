#pragma once

#include "SourceTableObserver.h"
#include "framework/BaseProcessor.h"

#include "binaural/AirAbsorption.h"
#include "binaural/Binauralizer.h"
#include "binaural/DiffusePanner.h"
#include "binaural/VlsPanner.h"
#include "core/FirConvolver.h"
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "gain/Agc.h"

// Renders N positioned sources (ordinary channels, each with a direction and a distance set through
// the input spatial control) to binaural stereo that turns with the listener: per source a direct part
// panned onto 36 virtual loudspeakers and a diffuse part spread over 12 decorrelated channels, with the
// distance model's gains and air absorption, the spectral automatic gain control, then to two ears.
// The DSP objects are made in allocate and, like the observer calls that change the source table,
// used only on the thread that calls process.
class BinauralProcessor : public SourceTableObserver, public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kBands = 32;
    static constexpr int kDiffuseChannels = 12;

    BinauralProcessor();
    ~BinauralProcessor() override;

    void deinit() override;
    // Input channel i feeds source i.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasInputSpatialControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasAgcControl() override { return true; }

    void registerTraces(TraceRegistry* registry) override;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return kBlock; }
    int processBlock() override;

private:
    void releaseState();

    PositionedSources sources;
    StftAnalysisPtr analysisStft;
    VlsPannerPtr panner;
    DiffusePannerPtr diffusePanner;
    StftSynthesisPtr synthesisStft;
    FirConvolverPtr convolver;
    BinauralizerPtr binauralizer;
    AirAbsorptionPtr airAbsorption;
    AgcPtr agc;
};
