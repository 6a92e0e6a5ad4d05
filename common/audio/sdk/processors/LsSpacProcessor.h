#pragma once

#include "framework/BaseProcessor.h"

#include "SpacCoreStages.h"

#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "gain/GainStage.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacParamSmoother.h"

// Renders the camera's eight-microphone array to a loudspeaker layout (the configured one, or the
// preset for the output count) with SPAC: per band a direction and a diffuseness, the direct part
// panned over the loudspeakers, the diffuse part decorrelated onto them; an LFE channel stays silent.
// The scene does not turn with a listener. DSP objects are made in allocate and used only on the
// thread that calls process.
class LsSpacProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kBands = 32;

    LsSpacProcessor();
    ~LsSpacProcessor() override;

    void deinit() override;
    // Input channel i goes to the analysis slot the array's microphone order gives it.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAgcControl() override { return true; }

    // Loudspeaker index of the rendered layout, radians; 0 outside it or before init.
    float speakerAzimuth(int index) const;
    float speakerElevation(int index) const;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return kBlock; }
    int processBlock() override;

    // Gain and limiter over the loudspeaker signals, then interleaved into output buffer 0 with the LFE
    // channel silent.
    virtual void writeOutput(float* const* channelSignals);

private:
    void releaseState();

    SpacCoreStages core;
    DirectionTablePtr directions;
    SpacAnalyserPtr analyser;
    SpacParamSmootherPtr smoother;
    FirConvolverPtr convolver;
    GainStagePtr gainStage;
};
