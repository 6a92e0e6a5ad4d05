#pragma once

#include "framework/BaseProcessor.h"

#include "gain/GainStage.h"

#include <vector>

// Passes ordinary channels straight to the output through the output gain stage: input channel c to
// output channel c, zeros on outputs beyond the inputs, surplus inputs dropped. The gain stage works in
// place on the caller's input buffers. Used only on the thread that calls process.
class BypassProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;

    BypassProcessor();
    ~BypassProcessor() override;

    void deinit() override;
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAgcControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 0; }
    int processBlock() override;

private:
    void releaseState();

    std::vector<float*> inputPointers;
    GainStagePtr gainStage;
};
