#pragma once

#include "framework/BaseProcessor.h"

#include "controls/IInputControlObserver.h"
#include "controls/ISpatialControlObserver.h"
#include "core/ChannelGains.h"
#include "core/DirectionTable.h"
#include "gain/GainStage.h"
#include "layout/VbapRenderer.h"
#include "layout/VbapTable.h"

#include <vector>

// Pans every input channel to a loudspeaker layout (the configured one, or the preset for the output
// count) by vector-base amplitude panning. Each input has a direction, a distance and a gain set through
// the input controls; its gains ramp per sample from where the last block ended to the new panning,
// optionally smoothed from block to block by the VBAP control. The observer calls and process run on
// the processing thread, between blocks; nothing is locked.
class VbapProcessor : public IInputControlObserver, public ISpatialControlObserver, public virtual BaseProcessor
{
public:
    VbapProcessor();
    ~VbapProcessor() override;

    void deinit() override;
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasInputSpatialControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAgcControl() override { return true; }
    bool hasVbapControl() override { return true; }

    void channelGain(int index, double* out) override;
    void setChannelGain(int index, double gain) override;
    void channelMute(int index, bool* out) override;
    void setChannelMute(int index, bool mute) override;

    // Directions in degrees as given; indices outside the inputs are ignored.
    void setChannelDirection(int index, double azimuth, double elevation, double distance) override;
    void channelDirection(int index, double* azimuth, double* elevation, double* distance) override;
    // Type 0 (a point source) makes the gain fall with distance, any other type does not.
    void setChannelType(int index, int type) override;

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 512; }
    int processBlock() override;

private:
    bool holds(int index) const { return directions && index >= 0 && index < config()->inputs; }
    void releaseState();
    // Mixes input i (read from the caller's channel) into the output blocks with its gains ramping
    // towards the panning of its direction.
    void renderInput(int input, float smoothing, const float* const* pointers);

    VbapTablePtr vbapTable;
    VbapRendererPtr renderer;
    DirectionTablePtr directions; // azimuth and elevation in degrees, and the distance
    ChannelGainsPtr channelGains;
    GainStagePtr gainStage;
    std::vector<float*> outputPointers; // the renderer's output blocks
    std::vector<float> rampSteps;       // 1, 2, ... blockSize
};
