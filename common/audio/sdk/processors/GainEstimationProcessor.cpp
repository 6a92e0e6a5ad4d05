/*
 * Runs a level estimator over the caller's channels and hands the result to the gain-estimation
 * control. allocate makes the estimator, setInput stores the channel pointers inside it, and
 * processBlock refuses to run until none of them is null.
 */
#include "GainEstimationProcessor.h"

#include <algorithm>

GainEstimationProcessor::GainEstimationProcessor() = default;

GainEstimationProcessor::~GainEstimationProcessor()
{
    deinit();
}

void GainEstimationProcessor::deinit()
{
    estimator.reset();
    releaseControls();
    setInitialized(false);
}

int GainEstimationProcessor::validateConfig(const ProcessingConfig& config)
{
    return config.sampleRate == 48000 && config.blockSize == 512 && config.inputs > 0 && config.sampleFormat == 1 ? 0
                                                                                                                  : 1;
}

int GainEstimationProcessor::allocate(const ProcessingConfig& config)
{
    estimator.reset();
    // The camera arrays are judged by their loudest microphone from the start.
    const int kind = microphoneArrayKind(config.deviceName);
    gain_estimator* e = nullptr;
    gain_estimator_create(&e, config.blockSize, config.inputs, kind < 3 ? 1 : 0);
    estimator.reset(e);
    return e ? 0 : 1;
}

void GainEstimationProcessor::setInput(float** channelBuffers)
{
    // Tests the estimator rather than the initialised flag, because the pointers are stored in it
    // and its channel count bounds the loop.
    if (!estimator || !channelBuffers) {
        return;
    }
    for (int i = 0; i < estimator->channels; ++i) {
        estimator->channelPointers[static_cast<size_t>(i)] = channelBuffers[i];
    }
}

int GainEstimationProcessor::processBlock()
{
    const auto& pointers = estimator->channelPointers;
    if (std::find(pointers.begin(), pointers.end(), nullptr) != pointers.end()) {
        return 1; // no input given yet
    }
    int mode = 0;
    controls.gainEstimation->mode(&mode);
    // Modes 1 and 2 set the flag and all others clear it. This comes before the estimate so that a
    // mode change counts in the same block.
    gain_estimator_set_flag(estimator.get(), mode == 1 || mode == 2 ? 1 : 0);
    controls.gainEstimation->setGain(gain_estimator_estimate(estimator.get()));
    return 0;
}
