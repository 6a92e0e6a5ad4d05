/*
 * Turns each source's rotated direction and distance gains into per-source settings of one
 * low-complexity renderer, which then makes both ears in a single call. The source table and work
 * buffers come from the shared source state, filled through the observer, and a gain stage
 * finishes the ear signals in place before they are interleaved. allocate has to succeed before a
 * block can run, and releaseState undoes it in full, also after a partial failure.
 */
#include "BinauralProcessorLC.h"

#include "RendererControlValues.h"
#include "StereoInterleave.h"
#include "binaural/DistanceGains.h"

#include <algorithm>

namespace {
// The source table holds radians and the renderer takes degrees: 1.5707964 becomes about 90.
constexpr float kRadiansToDegrees = 180.0f / 3.1415927f;
} // namespace

BinauralProcessorLC::BinauralProcessorLC() = default;

BinauralProcessorLC::~BinauralProcessorLC()
{
    deinit();
}

void BinauralProcessorLC::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void BinauralProcessorLC::releaseState()
{
    // forget and the cleared ear pointers come before sources.reset(), since both the observer and
    // ears refer to memory the sources own.
    forget();
    ears[0] = ears[1] = nullptr;
    lcBinaural.reset();
    sources.reset();
    gainStage.reset();
}

int BinauralProcessorLC::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 && config.inputs > 0 &&
                          config.outputs == 2 && config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

void BinauralProcessorLC::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Keeps the caller's pointers, not the samples, so the buffers must outlive the next processed
    // block.
    std::copy(channelBuffers, channelBuffers + lcBinaural->inputs.size(), lcBinaural->inputs.begin());
}

int BinauralProcessorLC::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 0.65f;
        diffuseChannels = kDiffuseChannels;
        const int inputs = config.inputs;
        const bool sourcesMade = sources.create(inputs, renderChannels, diffuseChannels);
        GainStage* stage = nullptr;
        gain_stage_create(&stage, config.sampleRate, config.outputs);
        gainStage.reset(stage);
        LcBinaural* lc = nullptr;
        lc_binaural_create(&lc, config.sampleRate, config.blockSize, inputs);
        lcBinaural.reset(lc);
        // Checked together before anything is dereferenced: the ear pointers below need the
        // buffers that sources.create makes.
        if (!sourcesMade || !stage || !lc) {
            releaseState();
            return 1;
        }
        ears[0] = sources.buffers->left.data();
        ears[1] = sources.buffers->right.data();

        // Connected last, when nothing that control changes could reach is still missing.
        observe(sources, *controls.input, *controls.inputSpatial);
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

int BinauralProcessorLC::processBlock()
{
    BinauralBuffers* w = sources.buffers.get();
    direction_table* d = sources.table.get();
    LcBinaural* renderer = lcBinaural.get();
    if (std::find(renderer->inputs.begin(), renderer->inputs.end(), nullptr) != renderer->inputs.end()) {
        return 1; // no input given yet
    }
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    const int inputs = config()->inputs;

    // Rotation and distance gains must both be done before the loop, which hands their results to
    // the renderer.
    direction_table_rotate(d, values.yaw, values.pitch, values.roll, inputs, &w->listenerYaw);
    distance_gains(d->directness.data(), d->distance.data(), w->distanceModel.data(), w->directGains.data(),
                   w->diffuseGains.data(), diffuseChannels, inputs, channel_gains_data(sources.channelGains.get()));
    for (int i = 0; i < inputs; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Set anew for every source in each block, so listener turns and moved sources take
        // effect. A direct gain of 0.5 is passed on as 0.5 * 1.0976427, about 0.549.
        lc_binaural_set_direction(renderer, i, d->rotatedAzimuth[k] * kRadiansToDegrees,
                                  d->rotatedElevation[k] * kRadiansToDegrees, w->directGains[k] * kDirectGainFactor,
                                  w->diffuseGains[k] * kDiffuseGainFactor);
    }
    lc_binaural_process(renderer, renderer->inputs.data(), inputs, ears);
    // Mute only sets the gain to 0; the renderer and the gain stage still run, so their state
    // keeps advancing. Unmuted, a control gain of 2 gives 0.65 * 2 = 1.3. Any mode other than 0
    // turns the limiter on.
    gain_stage_process(gainStage.get(), ears, values.mute ? 0.0f : outputScale * static_cast<float>(values.gain),
                       kBlock, values.agcMode != 0);
    interleaveStereo(ears[0], ears[1], kBlock, outputs[0]);
    return 0;
}
