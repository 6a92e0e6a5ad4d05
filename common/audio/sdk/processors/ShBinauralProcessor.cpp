/*
 * Turns four ambisonic channels into an interleaved stereo block by rotating, decoding to two
 * ears, applying gain and interleaving. The stages hand data on through pointers fixed in
 * allocate, so a block rebinds nothing. setInput must have supplied all four channels before a
 * block can run.
 */
#include "ShBinauralProcessor.h"

#include "RendererControlValues.h"
#include "StereoInterleave.h"
#include <algorithm>

ShBinauralProcessor::ShBinauralProcessor() = default;

ShBinauralProcessor::~ShBinauralProcessor()
{
    deinit();
}

void ShBinauralProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void ShBinauralProcessor::releaseState()
{
    // The raw pointers into the ear signals and the rotator are dropped before the storage behind
    // them is freed.
    ears[0] = ears[1] = nullptr;
    rotated.clear();
    inputPointers.clear();
    earSignals.clear();
    rotator.reset();
    decoder.reset();
    gainStage.reset();
}

int ShBinauralProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 && config.deviceName.empty() &&
                          config.inputs == kChannels && config.outputs == 2 && config.sampleFormat == 1 &&
                          config.interleaved == 0;
    return accepted ? 0 : 1;
}

void ShBinauralProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Only the pointers are copied. The samples are read in processBlock, so the caller's buffers
    // must still be valid then.
    std::copy(channelBuffers, channelBuffers + kChannels, inputPointers.begin());
}

int ShBinauralProcessor::allocate(const ProcessingConfig& config)
{
    // Start from empty, because rotated is filled with push_back below and would otherwise keep
    // pointers from an earlier allocate.
    releaseState();
    try {
        outputScale = 1.0f;
        sh_rotator* r = nullptr;
        sh_rotator_create(&r, 1, config.blockSize);
        rotator.reset(r);
        sh_binaural_decoder* d = nullptr;
        sh_binaural_decoder_create(&d, 1, config.blockSize);
        decoder.reset(d);
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        gainStage.reset(g);
        if (!r || !d || !g) {
            releaseState();
            return 1;
        }
        inputPointers.assign(kChannels, nullptr);
        for (const std::vector<float>& channel : rotator->output) {
            rotated.push_back(channel.data());
        }
        earSignals.assign(2, std::vector<float>(static_cast<size_t>(config.blockSize), 0.0f));
        ears[0] = earSignals[0].data();
        ears[1] = earSignals[1].data();
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

int ShBinauralProcessor::processBlock()
{
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    // Mute wins over gain: with outputScale at 1.0, a gain of 0.5 gives 0.5, or 0 when muted.
    const float applied = values.mute ? 0.0f : static_cast<float>(outputScale * values.gain);

    sh_rotator_process(rotator.get(), inputPointers.data(), static_cast<float>(values.yaw),
                       static_cast<float>(values.pitch), static_cast<float>(values.roll));
    sh_binaural_decoder_process(decoder.get(), rotated.data(), ears);
    gain_stage_process(gainStage.get(), ears, applied, kBlock, values.agcMode != 0);
    interleaveStereo(ears[0], ears[1], kBlock, outputs[0]);
    return 0;
}
