#pragma once

#include "controls/IInputControlObserver.h"
#include "controls/ISpatialControlObserver.h"
#include "framework/BaseProcessor.h"

#include "ambisonics/ShEncoder.h"
#include "core/ChannelGains.h"
#include "core/DirectionTable.h"
#include "gain/GainStage.h"

#include <vector>

// Encodes N input channels, each placed at a direction (the configured layout's, or one set through
// the input spatial control), into first-order ambisonics (4 channels) or W alone (1 channel). The
// scene does not turn with a listener. Gain, mute, direction and distance changes fade in over the
// next block. DSP objects are made in allocate and, like the observer calls that change them, used
// only on the thread that calls process.
class LsShProcessor : public virtual BaseProcessor, public IInputControlObserver, public ISpatialControlObserver
{
public:
    LsShProcessor();
    ~LsShProcessor() override;

    void deinit() override;
    // Keeps the input channel pointers.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasInputSpatialControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAgcControl() override { return true; }

    void channelGain(int index, double* out) override;
    void setChannelGain(int index, double gain) override;
    void channelMute(int index, bool* out) override;
    void setChannelMute(int index, bool mute) override;
    void setChannelDirection(int index, double azimuth, double elevation, double distance) override;
    void channelDirection(int index, double* azimuth, double* elevation, double* distance) override;
    void setChannelType(int index, int type) override;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 0; }
    int processBlock() override;

private:
    void releaseState();
    bool holds(int index) const { return index >= 0 && index < static_cast<int>(inputPointers.size()); }
    // Re-targets the encoder at input index's direction, distance, gain and mute.
    void refreshInput(int index);
    float defaultScale() const;
    void limitRemainder(float applied);

    ShEncoderPtr encoder;
    DirectionTablePtr directions;
    ChannelGainsPtr channelGains;
    GainStagePtr gainStage;
    std::vector<const float*> inputPointers;
    std::vector<std::vector<float>> shSignals;
    std::vector<float*> shOutputs;
};
