/*
 * Encodes every input at its direction into planar ambisonic channels, applies gain and limiting
 * to those, and interleaves them into the output. Control changes arrive through the observer
 * methods, which store the new value and then call refreshInput to pass that input's whole state
 * to the encoder. processBlock reads the pointers stored by setInput, so it returns 1 until they
 * have been given.
 */
#include "LsShProcessor.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
// The AGC mode in which the output factor is 0.5 whatever the number of inputs.
constexpr int kHalfLevelMode = 4;
} // namespace

LsShProcessor::LsShProcessor() = default;

LsShProcessor::~LsShProcessor()
{
    deinit();
}

void LsShProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void LsShProcessor::releaseState()
{
    encoder.reset();
    directions.reset();
    channelGains.reset();
    gainStage.reset();
    inputPointers.clear();
    shOutputs.clear();
    shSignals.clear();
}

int LsShProcessor::validateConfig(const ProcessingConfig& config)
{
    // Any positive block size is accepted, not only multiples of the limiter's block, which is why
    // limitRemainder is needed.
    const bool accepted = config.blockSize > 0 && config.sampleRate == 48000 && config.deviceName.empty() &&
                          config.inputs > 0 && (config.outputs == 1 || config.outputs == 4) &&
                          config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

void LsShProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Copies one pointer per configured input and no samples, so the caller's buffers must stay
    // valid until processBlock has read them.
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
}

float LsShProcessor::defaultScale() const
{
    // This is 1 / sqrt(2N), which gives 0.5 for two inputs and 0.25 for eight, so the summed power
    // of equal, uncorrelated inputs does not grow with their number. It reads config(), so the
    // configuration must already be stored when allocate calls it.
    return static_cast<float>(1.0 / (std::sqrt(2.0) * std::sqrt(static_cast<double>(config()->inputs))));
}

int LsShProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        const int inputs = config.inputs;
        // Inputs beyond a shorter layout take the preset directions for the input count rather than
        // reading past the layout.
        const SpeakerLayout preset(inputs);
        const SpeakerLayout& layout = config.layoutChannels() > 0 ? *config.layout : preset;
        std::vector<float> azimuths(static_cast<size_t>(inputs)), elevations(static_cast<size_t>(inputs));
        // With 6 inputs and a layout of 4 channels, inputs 0 to 3 take the layout's directions and
        // inputs 4 and 5 take entries 4 and 5 of the six-channel preset.
        for (int i = 0; i < inputs; ++i) {
            double azimuth = 0.0, elevation = 0.0;
            (i < layout.channelCount() ? layout : preset).channelDirection(i, &azimuth, &elevation);
            azimuths[static_cast<size_t>(i)] = static_cast<float>(azimuth) * kDegreesToRadians;
            elevations[static_cast<size_t>(i)] = static_cast<float>(elevation) * kDegreesToRadians;
        }

        direction_table* d = nullptr;
        direction_table_create(&d, inputs);
        directions.reset(d);
        ChannelGains* g = nullptr;
        channel_gains_create(&g, inputs);
        channelGains.reset(g);
        sh_encoder* e = nullptr;
        // Order 0 has the single channel W, and order 1 has four channels, matching the two output
        // counts that validateConfig accepts.
        sh_encoder_create(&e, inputs, config.outputs == 1 ? 0 : 1, config.blockSize, azimuths.data(),
                          elevations.data());
        encoder.reset(e);
        GainStage* stage = nullptr;
        gain_stage_create(&stage, config.sampleRate, config.outputs);
        gainStage.reset(stage);
        // Each object already has its owner, so one check covers all four and releaseState frees
        // those that were made.
        if (!d || !g || !e || !stage) {
            releaseState();
            return 1;
        }
        inputPointers.assign(static_cast<size_t>(inputs), nullptr);
        shSignals.assign(static_cast<size_t>(config.outputs),
                         std::vector<float>(static_cast<size_t>(config.blockSize), 0.0f));
        // shOutputs points into shSignals, so the signal buffers must not be resized after this
        // loop.
        for (std::vector<float>& channel : shSignals) {
            shOutputs.push_back(channel.data());
        }
        outputScale = defaultScale();

        // Distance 1 for every input, and the directions the encoder starts from, so that a later
        // change of one input's gain or type re-encodes it where it already is.
        direction_table_reset(directions.get(), inputs);
        std::copy(azimuths.begin(), azimuths.end(), directions->azimuth.begin());
        std::copy(elevations.begin(), elevations.end(), directions->elevation.begin());

        // Registered last, once the objects that the observer calls work on exist and no failure
        // return is left.
        controls.input->setObserver(this);
        controls.inputSpatial->setObserver(this);
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

void LsShProcessor::refreshInput(int index)
{
    // The index is checked against inputPointers, which has one entry per input after allocate and
    // none after releaseState.
    if (!encoder || !directions || !holds(index)) {
        return;
    }
    float azimuth = 0.0f, elevation = 0.0f, distance = 0.0f;
    // The encoder takes direction and distance as arguments and gets gain and mute through
    // channelGains, so one call covers a change to any of them.
    direction_table_get(directions.get(), index, &azimuth, &elevation, &distance);
    sh_encoder_set_direction(encoder.get(), channelGains.get(), index, azimuth, elevation, distance);
}

void LsShProcessor::channelGain(int index, double* out)
{
    *out = channel_gains_get_gain(channelGains.get(), index);
}

void LsShProcessor::setChannelGain(int index, double gain)
{
    if (!channelGains) {
        return;
    }
    // Stored before the refresh, because refreshInput hands channelGains to the encoder.
    channel_gains_set_gain(channelGains.get(), index, gain);
    refreshInput(index);
}

void LsShProcessor::channelMute(int index, bool* out)
{
    *out = channel_gains_get_flag(channelGains.get(), index) == 1;
}

void LsShProcessor::setChannelMute(int index, bool mute)
{
    if (!channelGains) {
        return;
    }
    // Mute is a flag of its own, 1 for muted, and channelMute reports true for exactly that value.
    channel_gains_set_flag(channelGains.get(), index, mute ? 1 : 0);
    refreshInput(index);
}

void LsShProcessor::setChannelDirection(int index, double azimuth, double elevation, double distance)
{
    if (!directions || !holds(index)) {
        return;
    }
    // The table keeps the new position, so a later gain or mute change re-encodes the input there
    // and not at its layout direction.
    direction_table_set(directions.get(), index, static_cast<float>(azimuth), static_cast<float>(elevation),
                        static_cast<float>(distance));
    refreshInput(index);
}

void LsShProcessor::channelDirection(int index, double* azimuth, double* elevation, double* distance)
{
    float a = 0.0f, e = 0.0f, d = 0.0f;
    // For an index out of range, or before allocate, all three results are 0.
    if (directions && holds(index)) {
        direction_table_get(directions.get(), index, &a, &e, &d);
    }
    *azimuth = a;
    *elevation = e;
    *distance = d;
}

void LsShProcessor::setChannelType(int index, int type)
{
    if (!encoder || !holds(index)) {
        return;
    }
    // Type 0 turns the input's distance switch on and every other type turns it off. The refresh
    // then re-targets the encoder with the new setting.
    encoder->distanceSwitch[static_cast<size_t>(index)] = type == 0 ? 1 : 0;
    refreshInput(index);
}

void LsShProcessor::limitRemainder(float applied)
{
    // The limiter works in whole 256-sample blocks; the samples after the last of them (all of a
    // block shorter than 256) take the gain in force at its end, clipped like the rest.
    const int block = config()->blockSize;
    // A block of 600 gives 512, leaving samples 512 to 599 for the loop below. A block of 200
    // gives 0, so all 200 samples are handled there.
    const int whole = block / kPeakLimiterBlock * kPeakLimiterBlock;
    if (whole == block) {
        return;
    }
    // Continuing from the limiter's end gain avoids a step at the boundary. With no whole block
    // there is no such gain for this block, so the plain factor is used.
    const float gain = whole > 0 ? gainStage->endGain : applied;
    for (float* channel : shOutputs) {
        for (int n = whole; n < block; ++n) {
            channel[n] = std::clamp(gain * channel[n], -1.0f, 1.0f);
        }
    }
}

int LsShProcessor::processBlock()
{
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    double gain = 1.0;
    bool mute = false;
    int mode = 0;
    controls.output->gain(&gain);
    controls.output->mute(&mute);
    controls.agc->mode(&mode);
    // The factor in force when the block starts; a new mode's factor applies from the next block.
    const float applied = mute ? 0.0f : outputScale * static_cast<float>(gain);
    // Leaving mode 4 with eight inputs therefore takes the factor from 0.5 back to 0.25 one block
    // later.
    outputScale = mode == kHalfLevelMode ? 0.5f : defaultScale();

    const int block = config()->blockSize;
    sh_encoder_process(encoder.get(), inputPointers.data(), shOutputs.data());
    const bool limit = mode != 0;
    // Works on the encoder's output in place, so the caller's input buffers are not changed.
    gain_stage_process(gainStage.get(), shOutputs.data(), applied, block, limit);
    if (limit) {
        limitRemainder(applied);
    }
    const int channels = config()->outputs;
    float* out = outputs[0];
    // Sample n of channel c goes to index n * channels + c, so with four channels sample 2 of
    // channel 1 lands at index 9.
    for (int n = 0; n < block; ++n) {
        for (int c = 0; c < channels; ++c) {
            out[n * channels + c] = shOutputs[static_cast<size_t>(c)][n];
        }
    }
    return 0;
}
