#pragma once

#include "framework/BaseProcessor.h"

#include "BinauralSpacStages.h"

#include "gain/Agc.h"

#include <vector>

// Renders the camera's eight-microphone array ("mk0" or "mk1") to binaural stereo that turns with the
// listener: per band a direction and a diffuseness from the microphones, resynthesised into 36 virtual
// loudspeakers with decorrelated diffuse channels, then to two ears, with the spectral automatic gain
// control. The DSP objects are made in allocate and used only on the thread that calls process; the
// automatic gain mode is the one control value set from another thread (atomic).
class SpacProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 512;
    static constexpr int kBands = 32;
    static constexpr int kDiffuseChannels = 8;

    SpacProcessor();
    ~SpacProcessor() override;

    void deinit() override;
    // Input channel i goes to the analysis slot the array's microphone order gives it.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasListenerControl() override { return true; }
    bool hasAgcControl() override { return true; }

    void registerTraces(TraceRegistry* registry) override;

    // The DSP automatic gain control's mode for a control mode: 1 to 2, 2 to 1, 3 to 0, others 3 (off).
    static int dspAgcMode(int controlMode);

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return kBlock; }
    int processBlock() override;

private:
    void releaseState();

    SpacCoreStages core;
    BinauralSpacStages stages;
    AgcPtr agc;
    std::vector<const float*> micBandPowers; // the analyser's rows, as the automatic gain control reads them
};
