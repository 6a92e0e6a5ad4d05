#pragma once

#include "framework/BaseProcessor.h"

#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"

#include <vector>

// The analysis half of the split SPAC chain for a phone's three- or four-microphone array: per block of
// 1024 samples the time-difference encoder's direction and ratio of 32 bands, published through the
// analysis metadata control, and the first two microphones as the transport pair (swapped on arrays
// that the encoder marks as mirrored). Everything runs on the thread that calls process.
class MobileAnalysisProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 1024;
    static constexpr int kBands = 32;

    MobileAnalysisProcessor();
    ~MobileAnalysisProcessor() override;

    void deinit() override;
    // Slot i receives channel i.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAnalysisMetadataControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 0; }
    int processBlock() override;

private:
    void releaseState();

    SpacEncoderPtr encoder;
    DirectionTablePtr directions;
    std::vector<const float*> inputPointers;
};
