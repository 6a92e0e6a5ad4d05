#pragma once

#include "framework/BaseProcessor.h"

#include "LcStages.h"
#include "controls/ISynthesisMetadataControlObserver.h"
#include "core/DirectionTable.h"
#include "gain/GainStage.h"
#include "spac/SpacConfig.h"

#include <vector>

// The light binaural half of the split SPAC chain: 2, 4 or 8 transport channels plus per-band metadata
// rendered to two ears on the 128-band low-complexity filter bank, turning with the listener. Inert
// until a metadata configuration of 32 bands for its input count arrives; each one rebuilds the whole
// state. Configurations, inputs and process come from the processing thread, between blocks.
class SpacSynthesisProcessorLC : public ISynthesisMetadataControlObserver, public virtual BaseProcessor
{
public:
    static constexpr int kBands = 32;

    SpacSynthesisProcessorLC();
    ~SpacSynthesisProcessorLC() override;

    void deinit() override;
    // Slot i receives channel i; kept across configurations.
    void setInput(float** channelBuffers) override;

    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasSynthesisMetadataControl() override { return true; }
    bool hasAgcControl() override { return true; }

    void metadataConfigChanged(int bandCount, int channelCount) override;
    void registerTraces(TraceRegistry* registry) override;
    bool isConfigured() const { return configured; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 3712; }
    int processBlock() override;

private:
    void releaseState();
    bool build(int channels);

    SpacConfigPtr spacConfig;
    DirectionTablePtr directions;
    LcDirectionsPtr lcDirections;
    LcBandConfigPtr bandConfig;
    LcAnalysisPtr analysis;
    LcSynthesisPtr synthesis;
    LcSpacSynthPtr synth;
    GainStagePtr gainStage;
    std::vector<std::vector<float>> ears;
    std::vector<float*> earPointers;
    std::vector<float*> inputPointers;
    bool configured = false;
};
