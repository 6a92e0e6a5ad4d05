/*
 * Scales the planar input channels in place and interleaves them into a single output buffer.
 * allocate sizes the pointer list and makes the gain stage, setInput fills the list, and
 * processBlock needs both. releaseState drops both, after a failed allocate as well as in deinit.
 */
#include "BypassProcessor.h"

#include <algorithm>

BypassProcessor::BypassProcessor() = default;

BypassProcessor::~BypassProcessor()
{
    deinit();
}

void BypassProcessor::deinit()
{
    // The destructor calls deinit again after an explicit call, and this check makes the second
    // one do nothing.
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void BypassProcessor::releaseState()
{
    inputPointers.clear();
    gainStage.reset();
}

int BypassProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 && config.deviceName.empty() &&
                          config.inputs > 0 && config.outputs > 0 && config.sampleFormat == 1 &&
                          config.interleaved == 0;
    return accepted ? 0 : 1;
}

void BypassProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Reads one pointer per configured input, so the caller's array must be at least that long.
    // The samples stay the caller's and must be valid until the block is processed.
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
}

int BypassProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    outputScale = 1.0f;
    inputPointers.assign(static_cast<size_t>(config.inputs), nullptr);
    GainStage* stage = nullptr;
    // With 6 inputs and 2 outputs the stage has 2 channels, and inputs 2 to 5 are left untouched.
    gain_stage_create(&stage, config.sampleRate, std::min(config.inputs, config.outputs));
    gainStage.reset(stage);
    if (!stage) {
        releaseState();
        return 1;
    }
    return 0;
}

int BypassProcessor::processBlock()
{
    const int passed = std::min(config()->inputs, config()->outputs);
    // A null pointer among the surplus inputs does not stop the block, because those channels are
    // not read.
    if (std::find(inputPointers.begin(), inputPointers.begin() + passed, nullptr) != inputPointers.begin() + passed) {
        return 1; // no input given yet
    }
    double gain = 1.0;
    bool mute = false;
    int mode = 0;
    controls.output->gain(&gain);
    controls.output->mute(&mute);
    controls.agc->mode(&mode);
    const float applied = mute ? 0.0f : outputScale * static_cast<float>(gain);
    gain_stage_process(gainStage.get(), inputPointers.data(), applied, kBlock, mode != 0);

    const int channels = config()->outputs;
    float* out = outputs[0];
    for (int n = 0; n < kBlock; ++n) {
        float* frame = out + n * channels;
        for (int c = 0; c < passed; ++c) {
            frame[c] = inputPointers[static_cast<size_t>(c)][n];
        }
        std::fill(frame + passed, frame + channels, 0.0f);
    }
    return 0;
}
