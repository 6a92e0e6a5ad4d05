#pragma once

#include "framework/BaseProcessor.h"

#include <memory>
#include <vector>

// Renders a phone's microphone array to a loudspeaker layout by chaining two processors made through
// the registry: the phone-array analysis (type 14) and the loudspeaker SPAC synthesis (type 13), with
// the transport pair and the metadata carried between them block by block. Everything runs on the
// thread that calls process.
class MobileLsSpacProcessor : public BaseProcessor
{
public:
    static constexpr int kBlock = 1024;

    MobileLsSpacProcessor();
    ~MobileLsSpacProcessor() override;

    // Deletes both inner processors whether or not this one is initialised.
    void deinit() override;
    // Forwarded to the inner analysis processor.
    void setInput(float** channelBuffers) override;
    // Forwarded to the inner synthesis processor, which writes the loudspeaker feeds.
    void setOutput(float** buffers) override;

    bool hasOutputControl() override { return true; }
    bool hasAgcControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    // The two inner latencies; 0 before they exist.
    int latencySamples() override;
    int processBlock() override;

private:
    void releaseState();

    std::unique_ptr<vrprocessor::IProcessor> analysis;
    std::unique_ptr<vrprocessor::IProcessor> synthesis;
    vrprocessor::IAnalysisMetadataControl* analysisMetadata = nullptr;
    vrprocessor::ISynthesisMetadataControl* synthesisMetadata = nullptr;
    vrprocessor::IOutputChannelControl* synthesisOutput = nullptr;
    vrprocessor::IAgcControl* synthesisAgc = nullptr;
    std::vector<float> interleavedTransport; // 2 x block, the analysis output
    std::vector<float*> interleavedRows;
    std::vector<std::vector<float>> planarTransport; // 2 rows of block, the synthesis input
    std::vector<float*> planarRows;
};
