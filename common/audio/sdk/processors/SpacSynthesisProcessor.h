#pragma once

#include "framework/BaseProcessor.h"

#include "BinauralSpacStages.h"

#include "controls/ISynthesisMetadataControlObserver.h"
#include "gain/GainStage.h"

// The binaural half of the split SPAC chain: eight microphone channels in analysis order (as the SPAC
// analysis processor outputs them) plus per-band metadata, rendered through 36 virtual loudspeakers to
// two ears that turn with the listener. Complete after init on the "mk1" geometry; a metadata
// configuration of 32 bands and eight channels replaces its microphone positions and band curves. The
// observer call and process run on the processing thread, between blocks.
class SpacSynthesisProcessor : public ISynthesisMetadataControlObserver, public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kBands = 32;
    static constexpr int kDiffuseChannels = 8;

    SpacSynthesisProcessor();
    ~SpacSynthesisProcessor() override;

    void deinit() override;
    // Analysis slot i receives channel i.
    void setInput(float** channelBuffers) override;

    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasSynthesisMetadataControl() override { return true; }
    bool hasAgcControl() override { return true; }

    void metadataConfigChanged(int bandCount, int channelCount) override;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return kBlock; }
    int processBlock() override;

private:
    void releaseState();

    SpacCoreStages core;
    BinauralSpacStages stages;
    GainStagePtr gainStage;
};
