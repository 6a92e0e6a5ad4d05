/*
 * Turns each input's direction, distance and gain into per-speaker gains and mixes the inputs into
 * one interleaved output buffer. Allocation builds the renderer, panning table and gain stage
 * together, and any failure drops them all. Every block first settles one gain per input, then
 * renders the inputs in ascending order into shared output blocks, applies the output gain in
 * place and interleaves. The gains reached at the end of a block are stored per input and are
 * where the next block's ramp starts, while the target and step arrays are scratch that each input
 * overwrites.
 */
#include "VbapProcessor.h"

#include "layout/LayoutPresets.h"
#include "layout/SpeakerLayoutRules.h"

#include <algorithm>
#include <cmath>

VbapProcessor::VbapProcessor() = default;

VbapProcessor::~VbapProcessor()
{
    deinit();
}

void VbapProcessor::deinit()
{
    // State goes first because releasing it unregisters this object from the controls, which must
    // still exist. It also runs when initialisation never completed, so a partly built state is
    // freed too.
    releaseState();
    if (!isInitialized()) {
        return;
    }
    releaseControls();
    setInitialized(false);
}

// Safe to repeat, since resetting an empty pointer does nothing. Once directions is null, holds()
// is false for every index, so late observer calls fall through without touching freed tables.
void VbapProcessor::releaseState()
{
    if (controls.input) {
        controls.input->removeObserver(this);
    }
    if (controls.inputSpatial) {
        controls.inputSpatial->removeObserver(this);
    }
    vbapTable.reset();
    renderer.reset();
    directions.reset();
    channelGains.reset();
    gainStage.reset();
    outputPointers.clear();
}

int VbapProcessor::validateConfig(const ProcessingConfig& config)
{
    if (config.sampleRate <= 0 || config.blockSize <= 0 || config.inputs <= 0) {
        return 1;
    }
    // A layout error keeps its own code, while the other refusals here return 1.
    const int layout = validateSpeakerLayout(config, 0);
    if (layout != 0) {
        return layout;
    }
    return config.sampleFormat == 1 && config.interleaved == 0 ? 0 : 1;
}

int VbapProcessor::allocate(const ProcessingConfig& config)
{
    // Allocating again starts from nothing, so no table sized for an earlier input or output count
    // survives.
    releaseState();
    const SpeakerLayout layout = config.layoutChannels() > 0 ? *config.layout : SpeakerLayout(config.outputs);
    // The channel count must match exactly: a 6-channel layout with 8 outputs is refused, because
    // the loops below fill one direction per output.
    if (layout.channelCount() != config.outputs || !controls.input || !controls.inputSpatial) {
        return 1;
    }
    try {
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        // Each raw pointer passes to its owner straight after creation, so the early returns and
        // the catch block free whatever was already made.
        gainStage.reset(g);
        vbap_renderer* r = nullptr;
        vbap_renderer_create(&r, config.inputs, config.outputs, config.outputs, config.blockSize);
        renderer.reset(r);
        // Checked here and not with the later objects because the renderer's arrays are written
        // just below.
        if (!g || !r) {
            releaseState();
            return 1;
        }
        for (int k = 0; k < config.outputs; ++k) {
            double azimuth = 0.0, elevation = 0.0;
            layout.channelDirection(k, &azimuth, &elevation);
            renderer->speakerAzimuthsDeg[static_cast<size_t>(k)] = static_cast<float>(azimuth);
            renderer->speakerElevationsDeg[static_cast<size_t>(k)] = static_cast<float>(elevation);
        }
        // The geometry is checked before the table is built from it; a nonzero result ends the
        // allocation.
        if (layout_check(renderer->speakerAzimuthsDeg.data(), renderer->speakerElevationsDeg.data(), config.outputs) !=
            0) {
            releaseState();
            return 1;
        }
        vbap_table* t = nullptr;
        vbap_table_create(&t, renderer->speakerAzimuthsDeg.data(), renderer->speakerElevationsDeg.data(),
                          config.outputs, 1);
        vbapTable.reset(t);
        ChannelGains* cg = nullptr;
        channel_gains_create(&cg, config.inputs);
        channelGains.reset(cg);
        direction_table* d = nullptr;
        direction_table_create(&d, config.inputs);
        directions.reset(d);
        if (!t || !cg || !d) {
            releaseState();
            return 1;
        }
        // Holds 1 to blockSize, so the last entry times a step of change / blockSize gives the
        // whole change. A block of 4 uses 1, 2, 3, 4.
        rampSteps.resize(static_cast<size_t>(config.blockSize));
        for (size_t n = 0; n < rampSteps.size(); ++n) {
            rampSteps[n] = static_cast<float>(n + 1);
        }
        outputPointers.clear();
        // These point into the renderer's own blocks, so they stay valid only while those blocks
        // are neither resized nor released.
        for (auto& channel : renderer->outputBlocks) {
            outputPointers.push_back(channel.data());
        }
        std::fill(directions->azimuth.begin(), directions->azimuth.end(), 0.0f);
        std::fill(directions->elevation.begin(), directions->elevation.end(), 0.0f);
        // Distance 1 is neutral: an input of type 0 is divided by 1 until a distance is set.
        std::fill(directions->distance.begin(), directions->distance.end(), 1.0f);
        outputScale = 0.5f;
        // Registered last, when everything the observer methods touch exists.
        controls.input->setObserver(this);
        controls.inputSpatial->setObserver(this);
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

// Stores the pointers without copying samples, so the buffers must still be valid when the block
// is processed. A call before allocation is dropped and must be repeated afterwards.
void VbapProcessor::setInput(float** channelBuffers)
{
    if (!renderer || !channelBuffers) {
        return;
    }
    for (int i = 0; i < renderer->inputs; ++i) {
        renderer->inputPointers[static_cast<size_t>(i)] = channelBuffers[i];
    }
}

// An index outside the inputs leaves *out as the caller set it; the other getters here behave the
// same way.
void VbapProcessor::channelGain(int index, double* out)
{
    if (holds(index)) {
        *out = channel_gains_get_gain(channelGains.get(), index);
    }
}

void VbapProcessor::setChannelGain(int index, double gain)
{
    if (holds(index)) {
        channel_gains_set_gain(channelGains.get(), index, gain);
    }
}

void VbapProcessor::channelMute(int index, bool* out)
{
    if (holds(index)) {
        *out = channel_gains_get_flag(channelGains.get(), index) == 1;
    }
}

void VbapProcessor::setChannelMute(int index, bool mute)
{
    if (holds(index)) {
        channel_gains_set_flag(channelGains.get(), index, mute ? 1 : 0);
    }
}

// Only stores the values. The next block looks up new panning gains and ramps to them, so a jump
// in direction does not click.
void VbapProcessor::setChannelDirection(int index, double azimuth, double elevation, double distance)
{
    if (!holds(index)) {
        return;
    }
    const size_t i = static_cast<size_t>(index);
    directions->azimuth[i] = static_cast<float>(azimuth);
    directions->elevation[i] = static_cast<float>(elevation);
    directions->distance[i] = static_cast<float>(distance);
}

void VbapProcessor::channelDirection(int index, double* azimuth, double* elevation, double* distance)
{
    if (!holds(index)) {
        return;
    }
    const size_t i = static_cast<size_t>(index);
    *azimuth = directions->azimuth[i];
    *elevation = directions->elevation[i];
    *distance = directions->distance[i];
}

void VbapProcessor::setChannelType(int index, int type)
{
    if (holds(index)) {
        renderer->distanceSwitch[static_cast<size_t>(index)] = type == 0 ? 1 : 0;
    }
}

int VbapProcessor::processBlock()
{
    const auto& pointers = renderer->inputPointers;
    // One missing channel stops the block before anything is written to the output.
    if (std::find(pointers.begin(), pointers.end(), nullptr) != pointers.end()) {
        return 1; // no input given yet
    }
    const int block = config()->blockSize;
    double outputGain = 1.0;
    bool mute = false;
    controls.output->gain(&outputGain);
    controls.output->mute(&mute);
    // Muting sets the final gain to 0 but still renders the inputs, so their ramps keep moving and
    // are up to date at unmute. An output gain of 1 gives 0.5 here.
    const float gain = mute ? 0.0f : outputScale * static_cast<float>(outputGain);

    const float* effective = channel_gains_data(channelGains.get());
    for (int i = 0; i < renderer->inputs; ++i) {
        const size_t at = static_cast<size_t>(i);
        float inputGain = effective ? effective[i] : 1.0f;
        if (renderer->distanceSwitch[at]) {
            // The floor of 0.25 limits the boost to 4 and prevents division by zero: distance 2
            // gives 0.5, while 0.1 and 0.25 both give 4.
            inputGain /= std::max(0.25f, directions->distance[at]);
        }
        renderer->inputGains[at] = inputGain;
    }
    double smoothing = 0.0;
    controls.vbap->smoothing(&smoothing);
    // The first input writes the output blocks, the others add to them.
    for (int i = 0; i < renderer->inputs; ++i) {
        renderInput(i, static_cast<float>(smoothing), pointers.data());
    }

    int mode = 0;
    controls.agc->mode(&mode);
    const int outputCount = renderer->outputs;
    float* const* channels = outputPointers.data();
    // Works on the planar blocks in place, so it has to run after the last input is mixed and
    // before interleaving.
    gain_stage_process(gainStage.get(), channels, gain, block, mode != 0);
    float* out = outputs[0];
    for (int n = 0; n < block; ++n) {
        for (int k = 0; k < outputCount; ++k) {
            // Frame n starts at n x outputCount: with 4 outputs, speaker 1 of frame 2 lands at
            // index 9.
            out[n * outputCount + k] = channels[k][n];
        }
    }
    return 0;
}

void VbapProcessor::renderInput(int input, float smoothing, const float* const* pointers)
{
    const size_t at = static_cast<size_t>(input);
    const int speakers = renderer->outputs;
    const int block = config()->blockSize;
    float* target = renderer->targetGains.data();
    float* step = renderer->gainSteps.data();
    float* current = renderer->currentGains[at].data();
    vbap_table_gains(vbapTable.get(), directions->azimuth[at], directions->elevation[at], target);
    // Blends the table's gains with those the last block ended on, then scales back to unit power
    // so that blending does not lower the level. With smoothing 0.5, current (1, 0) and table (0,
    // 1) give (0.5, 0.5), power 0.5, and after division by 0.707 about (0.707, 0.707).
    if (smoothing > 0.0f) {
        double power = 0.0;
        for (int k = 0; k < speakers; ++k) {
            target[k] = smoothing * current[k] + (1.0f - smoothing) * target[k];
            power += static_cast<double>(target[k]) * target[k];
        }
        // A target of all zeros (smoothing 1 from the silent start) stays at zero.
        if (power > 0.0) {
            const float norm = static_cast<float>(std::sqrt(power));
            for (int k = 0; k < speakers; ++k) {
                target[k] /= norm;
            }
        }
    }
    const float inputGain = renderer->inputGains[at];
    for (int k = 0; k < speakers; ++k) {
        // The input gain is part of the ramped value, so gain, mute and distance changes fade over
        // the block just as panning does.
        step[k] = (inputGain * target[k] - current[k]) / static_cast<float>(block);
    }
    // The gain of sample n is current + (n + 1) x step: the linear ramp to the new gain at the block's
    // last sample, computed per sample rather than summed up, so that it vectorises and does not drift.
    const float* x = pointers[at];
    const float* ramp = rampSteps.data();
    for (int k = 0; k < speakers; ++k) {
        float* y = renderer->outputBlocks[static_cast<size_t>(k)].data();
        const float start = current[k];
        const float s = step[k];
        // A gain at rest takes the same samples without the ramp (start + ramp x 0 is start).
        if (input == 0 && s == 0.0f) {
            for (int n = 0; n < block; ++n) {
                y[n] = start * x[n];
            }
        } else if (input == 0) {
            for (int n = 0; n < block; ++n) {
                y[n] = (start + ramp[n] * s) * x[n];
            }
        } else if (s == 0.0f) {
            for (int n = 0; n < block; ++n) {
                y[n] += start * x[n];
            }
        } else {
            for (int n = 0; n < block; ++n) {
                y[n] += (start + ramp[n] * s) * x[n];
            }
        }
        // Stores the goal itself, not the ramp's last value, so rounding does not build up and an
        // unchanged goal gives a step of exactly 0 in the next block, which selects the loops
        // without a ramp.
        current[k] = inputGain * target[k];
    }
}
