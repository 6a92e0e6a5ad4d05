#pragma once

#include "SourceTableObserver.h"
#include "framework/BaseProcessor.h"

#include "gain/GainStage.h"
#include "lowcomplexity/LcBinaural.h"

#include <memory>

// The positioned-source binaural renderer on the low-complexity filter bank: each source's rotated
// direction and its distance-model gains drive the band HRTF weights and the diffuse reverberator of
// the low-complexity renderer, then the output gain stage. No spectral automatic gain control: its
// mode only switches the limiter. DSP objects are made in allocate and, like the observer calls,
// used only on the thread that calls process.
class BinauralProcessorLC : public SourceTableObserver, public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kDiffuseChannels = 12;
    // Gains that level the renderer's direct and diffuse paths with the full binaural renderer's.
    static constexpr float kDirectGainFactor = 1.0976427f;
    static constexpr float kDiffuseGainFactor = 4.8507123f;

    BinauralProcessorLC();
    ~BinauralProcessorLC() override;

    void deinit() override;
    // Input channel i feeds source i.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasInputSpatialControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasAgcControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 1152; }
    int processBlock() override;

private:
    struct LcBinauralDeleter
    {
        void operator()(LcBinaural* renderer) const { lc_binaural_free(renderer); }
    };

    void releaseState();

    PositionedSources sources;
    GainStagePtr gainStage;
    std::unique_ptr<LcBinaural, LcBinauralDeleter> lcBinaural;
    float* ears[2] = {nullptr, nullptr}; // left and right of the work buffers, made once in allocate
};
