#pragma once

#include "framework/AudioSdk.h"
#include "framework/ProcessingConfig.h"

#include <QtGlobal>
#include <memory>
#include <vector>

// One audio SDK processor with the buffers it reads: the player reads interleaved samples into
// interleavedBuffer() and process spreads them over the planar channel buffers the processor takes.
// Configured on the GUI thread while no callback runs; process and the forwarders run on the audio
// callback thread under the player's audio lock.
class AudioRenderer
{
public:
    AudioRenderer();
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    // Makes a processor of the type and initialises it with the configuration; false when the type
    // has no processor or refuses the configuration.
    bool configure(const ProcessingConfig& config, int type);
    // Renders count interleaved samples of interleavedBuffer() into one interleaved output block of
    // blockSize frames; the part of the block that count does not fill is silence.
    void process(quint64 count, float* out);

    float* interleavedBuffer() { return interleaved.data(); }
    quint64 interleavedCapacity() const { return interleaved.size(); }
    const ProcessingConfig& config() const { return processingConfig; }
    int processorType() const { return type; }

    vrprocessor::IAgcControl* agcControl() const { return agc; }
    vrprocessor::IListenerControl* listenerControl() const { return listener; }
    vrprocessor::IOutputChannelControl* outputControl() const { return output; }

    // Null-safe forwarders to the controls.
    void setAgcMode(int mode);
    void setGain(double gain);
    void setMute(bool mute);
    void setYaw(double yaw);
    void setPitch(double pitch);
    void setRoll(double roll);

private:
    void allocateBuffers(int inputs, int blockSize);

    bool sdkReady = false;
    int type = -1;
    ProcessingConfig processingConfig;
    AudioSdk sdk;
    std::unique_ptr<vrprocessor::IProcessor> processor;
    vrprocessor::IListenerControl* listener = nullptr;
    vrprocessor::IOutputChannelControl* output = nullptr;
    vrprocessor::IAgcControl* agc = nullptr;
    std::vector<std::vector<float>> channelBuffers;
    std::vector<float*> channelPointers;
    std::vector<float> interleaved;
};
