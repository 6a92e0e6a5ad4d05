/*
 * Builds ambisonic channels from a block of microphone signals, steered by values estimated from
 * that same block. The estimator writes the shared table parameters, which the filter bank's
 * analysis and the ambisonic encoder then take, so processBlock has to call them in that order.
 * setInput keeps two lists of the same pointers, because the estimator wants another microphone
 * order than the filter bank. The channels are scaled separately and leave the processor in one
 * interleaved buffer.
 */
#include "SpacShProcessor.h"

#include <algorithm>

SpacShProcessor::SpacShProcessor() = default;

SpacShProcessor::~SpacShProcessor()
{
    deinit();
}

void SpacShProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void SpacShProcessor::releaseState()
{
    shFilterbank.reset();
    shEncoder.reset();
    bandConfig.reset();
    spacEncoder.reset();
    parameters.reset();
    gainStage.reset();
    inputPointers.clear();
    microphones.clear();
    shOutputs.clear();
    shSignals.clear();
}

int SpacShProcessor::validateConfig(const ProcessingConfig& config)
{
    // The name must be that of a known array, as allocate builds the encoder from it; a failed
    // test returns 1.
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 &&
                          mic_array_id_from_name(config.deviceName.c_str()) != 0 &&
                          (config.inputs == 3 || config.inputs == 4) && config.outputs == kSpacShChannels &&
                          config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

void SpacShProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Copies pointers, not samples, and takes as many as allocate was configured for; the caller's
    // buffers must last until processBlock is done.
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
    // The encoder takes the first three microphones in reverse order, then the fourth.
    const int order[] = {2, 1, 0, 3};
    // Three microphones use the first three entries of order, so slot 0 gets input 2 and slot 2
    // gets input 0; a fourth stays at 3.
    for (size_t m = 0; m < microphones.size(); ++m) {
        microphones[m] = inputPointers[static_cast<size_t>(order[m])];
    }
}

int SpacShProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 0.7f;
        renderChannels = 36;
        diffuseChannels = 8;
        const int inputs = config.inputs;
        spac_encoder* e = nullptr;
        spac_encoder_create_for_device(&e, config.deviceName.c_str());
        spacEncoder.reset(e);
        // No other object has been made at this point, so there is nothing to release.
        if (!e) {
            return 1;
        }
        float upperEdges[kBands], centres[kBands], eq[kBands];
        spac_encoder_band_upper_edges(e, upperEdges, kBands);
        spac_encoder_band_centres(e, centres, kBands);
        spac_encoder_eq_for_frequencies(e, eq, centres, kBands);

        direction_table* d = nullptr;
        direction_table_create(&d, kBands);
        parameters.reset(d);
        lc_band_config* b = nullptr;
        lc_band_config_create(&b, inputs, config.blockSize, kBands, upperEdges, static_cast<float>(config.sampleRate));
        bandConfig.reset(b);
        spac_sh_encoder* sh = nullptr;
        // Built on the band configuration, so it is skipped without one; sh then stays null and
        // the joint test below fails.
        if (b) {
            spac_sh_encoder_create(&sh, b, eq, inputs);
        }
        shEncoder.reset(sh);
        spac_sh_filterbank* f = nullptr;
        spac_sh_filterbank_create(&f, config.blockSize, inputs, config.outputs, kBands);
        shFilterbank.reset(f);
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        gainStage.reset(g);
        if (!d || !b || !sh || !f || !g) {
            releaseState();
            return 1;
        }
        inputPointers.assign(static_cast<size_t>(inputs), nullptr);
        microphones.assign(static_cast<size_t>(inputs), nullptr);
        shSignals.assign(kSpacShChannels, std::vector<float>(static_cast<size_t>(config.blockSize), 0.0f));
        // shOutputs was emptied by releaseState, so this gives one pointer per channel. They point
        // into shSignals, which must keep its size from here on.
        for (std::vector<float>& channel : shSignals) {
            shOutputs.push_back(channel.data());
        }
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

int SpacShProcessor::processBlock()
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
    // A mute sets the gain to 0 but the filter bank still runs, so its input history has no gap.
    const float applied = mute ? 0.0f : outputScale * static_cast<float>(gain);
    const int inputs = config()->inputs;

    spac_encoder_process(spacEncoder.get(), parameters.get(), microphones.data(), inputs);
    spac_sh_analysis(shFilterbank.get(), inputPointers.data(), parameters.get());
    spac_sh_encoder_process(shEncoder.get(), bandConfig.get(), shFilterbank->inputSpectra.data(),
                            shFilterbank->outputSpectra.data(), parameters.get());
    spac_sh_synthesis(shFilterbank.get(), shOutputs.data());
    gain_stage_process(gainStage.get(), shOutputs.data(), applied, kBlock, mode != 0);
    float* out = outputs[0];
    // Channel c of sample n lands at n * 4 + c: sample 2 of channel 1 goes to index 9, and the
    // block fills 1024 * 4 = 4096 values.
    for (int n = 0; n < kBlock; ++n) {
        for (int c = 0; c < kSpacShChannels; ++c) {
            out[n * kSpacShChannels + c] = shOutputs[static_cast<size_t>(c)][n];
        }
    }
    return 0;
}
