#pragma once

#include "framework/BaseProcessor.h"

#include "SpacCoreStages.h"

#include "controls/ISynthesisMetadataControlObserver.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "gain/GainStage.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacParamSmoother.h"

#include <vector>

// The loudspeaker half of the split SPAC chain: transport channels plus per-band metadata rendered to a
// loudspeaker layout (the configured one, or the preset for the output count). Inert until a metadata
// configuration arrives; every configuration rebuilds the DSP state for its band and channel counts. A
// configuration whose layout the synthesis refuses de-initialises the processor; the control that
// delivered it is kept alive until the next init, deinit or destruction, since its call is still
// running. Configurations, inputs and process all come from the processing thread, between blocks.
class LsSpacSynthesisProcessor : public ISynthesisMetadataControlObserver, public virtual BaseProcessor
{
public:
    static constexpr int kHop = 512;

    LsSpacSynthesisProcessor();
    ~LsSpacSynthesisProcessor() override;

    void deinit() override;
    // Slot i receives channel i, for `inputs` channels; kept across configurations.
    void setInput(float** channelBuffers) override;

    bool hasOutputControl() override { return true; }
    bool hasSynthesisMetadataControl() override { return true; }
    bool hasAgcControl() override { return true; }

    void metadataConfigChanged(int bandCount, int channelCount) override;
    bool isConfigured() const { return configured; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return kHop; }
    int processBlock() override;

private:
    void releaseState();
    // Builds the DSP state; 1 when a stage cannot be made, 2 when the layout is refused.
    int build(int bands, int channels);
    void renderHop(int hop, bool mute, float gain, bool limiter);

    SpacCoreStages core;
    DirectionTablePtr directions;
    SpacAnalyserPtr analyser;
    SpacParamSmootherPtr smoother;
    FirConvolverPtr convolver;
    GainStagePtr gainStage;
    std::vector<float*> inputPointers;
    int bands = 0;
    int channels = 0;
    bool configured = false;
    Controls retired; // the controls of a de-initialisation that happened inside their own call
};
