#pragma once

#include "framework/BaseProcessor.h"

#include "LcStages.h"
#include "core/DirectionTable.h"
#include "core/StftAnalysis.h"
#include "encoder/SpacEncoder.h"
#include "gain/GainStage.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"

#include <vector>

// Renders a camera array ("mk0", "mk1", "mk1AnalysisMicEq", eight microphones) or a known phone array
// (three or four microphones, blocks of 1024) to binaural stereo on the 128-band low-complexity filter
// bank, turning with the listener. Camera arrays are analysed by the SPAC analyser on transforms of
// twice the block, phone arrays by the time-difference encoder; the two microphones facing the ears
// carry the transport. DSP objects are made in allocate and used only on the thread that calls process.
class SpacProcessorLC : public virtual BaseProcessor
{
public:
    static constexpr int kBands = 32;

    SpacProcessorLC();
    ~SpacProcessorLC() override;

    void deinit() override;
    // Camera arrays: input channel i goes to the analysis slot of the microphone order; phone arrays in
    // order.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasAgcControl() override { return true; }

    // The analysis transform's size and the analyser's bins; 0 for phone arrays or before init.
    int transformSize() const;
    int analysisBins() const;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 3712; }
    int processBlock() override;

private:
    void releaseState();

    SpacBuffersPtr buffers;
    SpacConfigPtr spacConfig;
    StftAnalysisPtr analysisStft;
    DirectionTablePtr directions;
    SpacAnalyserPtr analyser;
    SpacEncoderPtr encoder;
    LcDirectionsPtr lcDirections;
    LcBandConfigPtr bandConfig;
    LcAnalysisPtr analysis;
    LcSynthesisPtr synthesis;
    LcSpacSynthPtr synth;
    GainStagePtr gainStage;
    std::vector<float*> inputPointers; // analysis slots for camera arrays, channels for phones
    std::vector<std::vector<float>> ears;
    std::vector<float*> earPointers;
    bool phone = false;
};
