/*
 * Feeds blocks of interleaved samples through an audio SDK processor. configure sizes the buffers,
 * replaces the processor and fetches its control interfaces; after that, process splits the
 * interleaved buffer into one array per channel and runs the processor on them. The control
 * pointers belong to the current processor, so they are cleared before it is replaced and fetched
 * again only once init has succeeded.
 */
#include "AudioRenderer.h"

#include <algorithm>

AudioRenderer::AudioRenderer()
    : sdkReady(audioSdkInitialize())
{
}

AudioRenderer::~AudioRenderer()
{
    // deinit comes before the unique_ptr deletes the processor. The sdk member is declared
    // earlier, so it is destroyed after the processor made from it.
    if (processor) {
        processor->deinit();
    }
}

void AudioRenderer::allocateBuffers(int inputs, int blockSize)
{
    const size_t channels = static_cast<size_t>(std::max(inputs, 0));
    const size_t frames = static_cast<size_t>(std::max(blockSize, 0));
    channelBuffers.assign(channels, std::vector<float>(frames, 0.0f));
    channelPointers.resize(channels);
    for (size_t c = 0; c < channels; ++c) {
        // Taken again after every assign, since the vectors may have moved their storage.
        channelPointers[c] = channelBuffers[c].data();
    }
    interleaved.assign(channels * frames, 0.0f);
}

bool AudioRenderer::configure(const ProcessingConfig& config, int processorType)
{
    // A failed start of the SDK in the constructor is tried again at each configure.
    if (!sdkReady) {
        sdkReady = audioSdkInitialize();
    }
    if (config != processingConfig || channelBuffers.empty()) {
        // Buffers are rebuilt only when their dimensions change; other changes to the
        // configuration keep the storage and its addresses.
        if (config.inputs != processingConfig.inputs || config.blockSize != processingConfig.blockSize ||
            channelBuffers.size() != static_cast<size_t>(std::max(config.inputs, 0))) {
            allocateBuffers(config.inputs, config.blockSize);
        }
        processingConfig = config;
    }
    // These point into the old processor and must not outlive it.
    listener = nullptr;
    output = nullptr;
    agc = nullptr;
    if (processor) {
        processor->deinit();
    }
    std::unique_ptr<vrprocessor::IProcessor> made(audioSdkCreateProcessor(&sdk, processorType));
    processor = std::move(made);
    type = processorType;
    if (!processor) {
        return false;
    }
    // A refusal leaves the three controls null, so the setters below do nothing.
    if (processor->init(processingConfig) != 0) {
        return false;
    }
    agc = processorControl::agcControl(&sdk, processor.get());
    listener = processorControl::listenerControl(&sdk, processor.get());
    output = processorControl::outputControl(&sdk, processor.get());
    return true;
}

void AudioRenderer::process(quint64 count, float* out)
{
    if (!processor || channelPointers.empty()) {
        return;
    }
    const quint64 inputs = channelPointers.size();
    const quint64 blockSize = static_cast<quint64>(processingConfig.blockSize);
    // Clamped to inputs * blockSize, which keeps whole, plus one for a part frame, within each
    // channel's blockSize entries.
    count = std::min<quint64>(count, interleaved.size());
    const float* in = interleaved.data();
    const quint64 whole = count / inputs;
    for (quint64 c = 0; c < inputs; ++c) {
        float* channel = channelPointers[c];
        for (quint64 f = 0; f < whole; ++f) {
            channel[f] = in[f * inputs + c];
        }
        // A trailing part frame still feeds the channels it reaches.
        const quint64 partial = whole * inputs + c < count ? 1 : 0;
        if (partial) {
            channel[whole] = in[whole * inputs + c];
        }
        // Clears what an earlier, fuller block left behind, since the processor reads whole
        // blocks.
        std::fill(channel + whole + partial, channel + blockSize, 0.0f);
    }
    processor->setInput(channelPointers.data());
    // One pointer is enough because the output is a single interleaved block.
    float* outputs[] = {out};
    processor->setOutput(outputs);
    processor->process();
}

void AudioRenderer::setAgcMode(int mode)
{
    // The control is null until configure succeeds, and a value set before that is dropped, not
    // kept. Settings have to be made again after each configure; the same goes for the setters
    // below.
    if (agc) {
        agc->setMode(mode);
    }
}

void AudioRenderer::setGain(double gain)
{
    if (output) {
        output->setGain(gain);
    }
}

void AudioRenderer::setMute(bool mute)
{
    if (output) {
        output->setMute(mute);
    }
}

void AudioRenderer::setYaw(double yaw)
{
    if (listener) {
        listener->setYaw(yaw);
    }
}

void AudioRenderer::setPitch(double pitch)
{
    if (listener) {
        listener->setPitch(pitch);
    }
}

void AudioRenderer::setRoll(double roll)
{
    if (listener) {
        listener->setRoll(roll);
    }
}
