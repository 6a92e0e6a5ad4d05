#pragma once

#include "framework/BaseProcessor.h"

#include "core/DirectionTable.h"
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "gain/GainStage.h"
#include "spac/Downmix.h"
#include "spac/MicEq.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"

#include <vector>

// The analysis half of the split SPAC chain for the camera's eight-microphone array: per block the
// direction and direct-to-total ratio of 32 bands, published through the analysis metadata control,
// and either the eight (equalised) microphone signals or two transport channels formed on microphones
// 0 and 6. The transport channels come out one block late through their inverse transform, so the
// metadata published with them is that of the previous block. DSP objects are made in allocate and
// used only on the thread that calls process.
class SpacAnalysisProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kBands = 32;

    SpacAnalysisProcessor();
    ~SpacAnalysisProcessor() override;

    void deinit() override;
    // Input channel i goes to the analysis slot the array's microphone order gives it.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAnalysisMetadataControl() override { return true; }
    bool hasAgcControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return config()->outputs == 2 ? kBlock : 0; }
    int processBlock() override;

    // The caller's microphones (in analysis slots) into the analysis buffers: through the microphone
    // equaliser for "mk1AnalysisMicEq", copied otherwise.
    virtual void equaliseInputs(const float* const* source, float* const* destination);

private:
    void releaseState();
    void publishConfiguration(int kind, int transportChannels);
    void writeInterleaved(float* const* channels, int count);

    SpacBuffersPtr buffers;
    SpacConfigPtr spacConfig;
    StftAnalysisPtr analysisStft;
    SpacAnalyserPtr analyser;
    MicEqPtr micEq;
    GainStagePtr gainStage;
    std::vector<std::vector<float>> micSignals; // per analysis slot, kBlock samples
    std::vector<float*> micPointers;
    std::vector<const float*> inputPointers; // the caller's channels, per analysis slot
    // 8 outputs: table 0 only. 2 outputs: the two used in turn, current the one analysed next.
    DirectionTablePtr tables[2];
    int current = 0;
    DownmixPtr transportDownmix;
    StftSynthesisPtr transportStft;
    std::vector<std::vector<float>> transportData; // per channel, bins real then bins imaginary
    std::vector<Spectrum> transportSpectra;
    std::vector<std::vector<float>> transportSignals;
    std::vector<float*> transportPointers;
};
