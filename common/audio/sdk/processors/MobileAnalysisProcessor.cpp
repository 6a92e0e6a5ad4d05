/*
 * Estimates band directions from a small microphone array and passes two of its channels on as
 * transport audio. allocate creates the encoder and publishes the fixed part of the metadata: band
 * edges, equalisation and microphone positions. Each processBlock then runs the encoder, publishes
 * the block's directions and writes the transport pair, so both belong to the same input samples.
 * A receiver can read the configuration as soon as allocate has succeeded.
 */
#include "MobileAnalysisProcessor.h"

#include "encoder/SpacEncoderArrays.h"

#include <algorithm>

MobileAnalysisProcessor::MobileAnalysisProcessor() = default;

MobileAnalysisProcessor::~MobileAnalysisProcessor()
{
    deinit();
}

void MobileAnalysisProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void MobileAnalysisProcessor::releaseState()
{
    encoder.reset();
    directions.reset();
    inputPointers.clear();
}

int MobileAnalysisProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 &&
                          mic_array_check(config.deviceName.c_str(), config.inputs) == 0 && config.outputs == 2 &&
                          config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

int MobileAnalysisProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 1.0f;
        renderChannels = 36;
        diffuseChannels = 8;
        spac_encoder* e = nullptr;
        spac_encoder_create_for_device(&e, config.deviceName.c_str());
        encoder.reset(e);
        direction_table* d = nullptr;
        direction_table_create(&d, kBands);
        directions.reset(d);
        if (!e || !d) {
            releaseState();
            return 1;
        }
        // The null entries let processBlock see that setInput has not been called yet.
        inputPointers.assign(static_cast<size_t>(config.inputs), nullptr);

        // Sets the band and channel counts first, as the arrays published below are laid out for
        // them.
        controls.analysisMetadata->configure(kBands, 1, config.outputs);
        MetadataConfig* published = controls.analysisMetadata->metadataConfig();
        float edges[kBands], centres[kBands], eq[kBands];
        spac_encoder_band_upper_edges(encoder.get(), edges, kBands);
        spac_encoder_band_centres(encoder.get(), centres, kBands);
        // The equalisation is looked up at the band centres, so these must be filled first. The
        // upper edges, not the centres, are published as the band frequencies.
        spac_encoder_eq_for_frequencies(encoder.get(), eq, centres, kBands);
        published->setBandFrequencies(edges);
        published->setCurves(eq, eq);
        // Sized for the largest array and zeroed, so a three-microphone device leaves no undefined
        // entries.
        float azimuths[kSpacEncoderMaxMics] = {}, elevations[kSpacEncoderMaxMics] = {}, radii[kSpacEncoderMaxMics] = {};
        spac_encoder_mic_positions(encoder.get(), azimuths, elevations, radii, spac_encoder_mic_count(encoder.get()));
        published->setChannelDirections(azimuths, elevations, radii);
        // Gives readers a defined frame, all zeros, until the first block has been analysed.
        const std::vector<float> zeros(kBands, 0.0f);
        controls.analysisMetadata->metadata()->setParameters(zeros.data(), zeros.data(), zeros.data());
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

void MobileAnalysisProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
}

int MobileAnalysisProcessor::processBlock()
{
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    double outputGain = 1.0;
    bool mute = false;
    controls.output->gain(&outputGain);
    controls.output->mute(&mute);
    // Gain and mute affect only the transport pair. The encoder reads the unscaled inputs, so
    // directions keep being updated while muted.
    const float gain = mute ? 0.0f : outputScale * static_cast<float>(outputGain);

    // The encoder's microphone numbering runs the other way round from the device's channels.
    const std::vector<const float*>& in = inputPointers;
    const int mics = static_cast<int>(in.size());
    // Channels 2, 1, 0 become encoder microphones 0, 1, 2. A fourth microphone keeps index 3; with
    // three that slot is null and mics tells the encoder to expect three.
    const float* encoderOrder[kSpacEncoderMaxMics] = {in[2], in[1], in[0], mics == 4 ? in[3] : nullptr};
    spac_encoder_process(encoder.get(), directions.get(), encoderOrder, mics);
    controls.analysisMetadata->metadata()->setParameters(directions->azimuth.data(), directions->elevation.data(),
                                                         directions->directness.data());

    const bool mirrored = encoder->params.mirrored != 0;
    const float* first = mirrored ? in[1] : in[0];
    const float* second = mirrored ? in[0] : in[1];
    float* out = outputs[0];
    for (int n = 0; n < kBlock; ++n) {
        // Interleaves the pair: sample 3 goes to out[6] and out[7].
        out[2 * n] = first[n] * gain;
        out[2 * n + 1] = second[n] * gain;
    }
    return 0;
}
