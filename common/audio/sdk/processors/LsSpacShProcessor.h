#pragma once

#include "LsSpacProcessor.h"

#include "gain/GainStage.h"

#include <array>
#include <vector>

// Renders the camera's eight-microphone array ("mk0" or "mk1") to the 14 virtual loudspeakers of the
// 14-loudspeaker preset with the loudspeaker SPAC renderer, and encodes those into first-order
// ambisonics (4 channels) or W alone (1 channel). The scene does not turn with a listener. Used only
// on the thread that calls process.
class LsSpacShProcessor : public LsSpacProcessor
{
public:
    static constexpr int kVirtualSpeakers = 14;

    LsSpacShProcessor();
    ~LsSpacShProcessor() override;

    void deinit() override;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    // Encodes the 14 loudspeaker signals, then gain and limiter, interleaved into output buffer 0.
    void writeOutput(float* const* channelSignals) override;

private:
    void releaseState();

    std::array<std::array<float, 4>, kVirtualSpeakers> speakerGains{}; // SN3D W, Y, Z, X of each loudspeaker
    std::vector<std::vector<float>> shSignals;
    std::vector<float*> shOutputs;
    GainStagePtr gainStage;
};
