#pragma once

#include "framework/BaseProcessor.h"

#include "layout/LsAnalysis.h"

#include <memory>
#include <vector>

// Analyses loudspeaker-format input (channel i at the direction of loudspeaker i of the configured
// layout, or of the preset for the input count) into two transport channels plus SPAC metadata: the
// loudspeakers are picked up by a virtual cube of eight equalised microphones and run through an inner
// SPAC analysis processor (type 10), whose metadata this processor republishes. Everything runs on the
// thread that calls process.
class LsAnalysisProcessor : public BaseProcessor
{
public:
    static constexpr int kBlock = 512;

    LsAnalysisProcessor();
    ~LsAnalysisProcessor() override;

    void deinit() override;
    void setInput(float** channelBuffers) override;
    // The inner processor writes the transport channels straight into these buffers.
    void setOutput(float** buffers) override;

    bool hasOutputControl() override { return true; }
    bool hasAnalysisMetadataControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    // A fixed figure clients rely on: the transport's block plus the virtual array's filter delay.
    int latencySamples() override { return 603; }
    int processBlock() override;

    // The loudspeaker signals as the virtual microphones pick them up.
    virtual void analyse(const float* const* inputs, float* const* virtualMicrophones);

private:
    void releaseState();

    LsAnalysisPtr lsAnalysis;
    std::unique_ptr<vrprocessor::IProcessor> inner;
    vrprocessor::IAnalysisMetadataControl* innerMetadata = nullptr;
    vrprocessor::IOutputChannelControl* innerOutput = nullptr;
    std::vector<float*> inputPointers;
    std::vector<std::vector<float>> virtualMicrophones;
    std::vector<float*> virtualPointers;
};
