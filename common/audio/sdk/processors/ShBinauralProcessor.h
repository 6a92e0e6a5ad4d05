#pragma once

#include "framework/BaseProcessor.h"

#include "ambisonics/ShBinauralDecoder.h"
#include "ambisonics/ShRotator.h"
#include "gain/GainStage.h"

#include <vector>

// Plays first-order ambisonics (ACN W, Y, Z, X, SN3D) binaurally: the sound field is turned against
// the listener's yaw, pitch and roll, decoded to two ears with the spherical-harmonic head-related
// filters, then through the output gain stage. DSP objects are made in allocate and used only on the
// thread that calls process.
class ShBinauralProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kChannels = 4;

    ShBinauralProcessor();
    ~ShBinauralProcessor() override;

    void deinit() override;
    // Keeps the four channel pointers.
    void setInput(float** channelBuffers) override;

    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasAgcControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 50; }
    int processBlock() override;

private:
    void releaseState();

    ShRotatorPtr rotator;
    ShBinauralDecoderPtr decoder;
    GainStagePtr gainStage;
    std::vector<const float*> inputPointers;
    std::vector<const float*> rotated; // the rotator's output channels, as the decoder reads them
    std::vector<std::vector<float>> earSignals;
    float* ears[2] = {nullptr, nullptr};
};
