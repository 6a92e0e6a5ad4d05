/*
 * Brings each block of microphone signals into analysis order, equalises it if the array kind asks
 * for that, and turns it into per-band directions. The output then takes one of two paths, chosen
 * in processBlock by whether transportStft exists: the microphone signals themselves, or a pair
 * downmixed from their spectra and transformed back. allocate also publishes the band frequencies,
 * curves and channel positions that go with the metadata. setInput must have supplied every
 * channel before a block can run.
 */
#include "SpacAnalysisProcessor.h"

#include "spac/SpacSynth.h"

#include <algorithm>

namespace {
constexpr int kFftSize = 1024;
constexpr int kBins = kFftSize / 2 + 1;
// The transport channels sit on two microphones on opposite sides of the array.
constexpr int kTransportMics[2] = {0, 6};
} // namespace

SpacAnalysisProcessor::SpacAnalysisProcessor() = default;

SpacAnalysisProcessor::~SpacAnalysisProcessor()
{
    deinit();
}

void SpacAnalysisProcessor::deinit()
{
    // A second call, such as the destructor's after an explicit deinit, ends here. An allocate
    // that fails has already cleared its own state.
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void SpacAnalysisProcessor::releaseState()
{
    buffers.reset();
    spacConfig.reset();
    analysisStft.reset();
    analyser.reset();
    micEq.reset();
    gainStage.reset();
    micSignals.clear();
    micPointers.clear();
    inputPointers.clear();
    tables[0].reset();
    tables[1].reset();
    current = 0;
    transportDownmix.reset();
    transportStft.reset();
    transportData.clear();
    transportSpectra.clear();
    transportSignals.clear();
    transportPointers.clear();
}

int SpacAnalysisProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool named =
        config.deviceName == "mk0" || config.deviceName == "mk1" || config.deviceName == "mk1AnalysisMicEq";
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 && named && config.inputs == 8 &&
                          (config.outputs == 8 || config.outputs == 2) && config.sampleFormat == 1 &&
                          config.interleaved == 0;
    return accepted ? 0 : 1;
}

void SpacAnalysisProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    for (int i = 0; i < config()->inputs; ++i) {
        // mic_order maps a caller channel to its slot: if mic_order[0] is 3, the caller's channel
        // 0 is analysed as slot 3. Only the pointer is kept, and the samples are read in
        // processBlock.
        inputPointers[static_cast<size_t>(spacConfig->mic_order[static_cast<size_t>(i)])] = channelBuffers[i];
    }
}

int SpacAnalysisProcessor::allocate(const ProcessingConfig& config)
{
    // The pointer and spectrum lists below grow by push_back, so entries left from an earlier
    // allocate would come first and point at freed storage.
    releaseState();
    try {
        outputScale = 1.0f;
        renderChannels = 36;
        diffuseChannels = 8;
        const int kind = microphoneArrayKind(config.deviceName);
        const int inputs = config.inputs;
        const bool transport = config.outputs == 2;

        spac_buffers* b = nullptr;
        spac_buffers_create(&b, inputs, renderChannels, kFftSize, kBlock, diffuseChannels, kBands);
        buffers.reset(b);
        spac_config* c = nullptr;
        spac_config_create(&c, kBands, inputs, renderChannels, 20, kFftSize, kind, config.sampleRate);
        spacConfig.reset(c);
        StftAnalysis* a = nullptr;
        stft_analysis_create(&a, kFftSize, kBlock, inputs);
        analysisStft.reset(a);
        spac_analyser* an = nullptr;
        spac_analyser_create(&an, inputs, kBands, kBins, 13, 28, kind, 4);
        analyser.reset(an);
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        gainStage.reset(g);
        for (DirectionTablePtr& table : tables) {
            direction_table* d = nullptr;
            direction_table_create(&d, kBands);
            table.reset(d);
        }
        if (!b || !c || !a || !an || !g || !tables[0] || !tables[1]) {
            releaseState();
            return 1;
        }
        // Of the array kinds, only 2 gets the equaliser. For the others micEq stays null, which
        // equaliseInputs takes as the sign to copy.
        if (kind == 2) {
            mic_eq* eq = nullptr;
            mic_eq_create(&eq, inputs, kBlock);
            micEq.reset(eq);
            if (!eq) {
                releaseState();
                return 1;
            }
        }
        micSignals.assign(static_cast<size_t>(inputs), std::vector<float>(kBlock, 0.0f));
        for (size_t m = 0; m < micSignals.size(); ++m) {
            micPointers.push_back(micSignals[m].data());
            // The transform reads the processor's own buffers, not the caller's, so equaliseInputs
            // has to fill them before each analysis.
            analysisStft->inputs[m] = micSignals[m].data();
        }
        // Null marks a channel not yet supplied; processBlock returns 1 while one remains.
        inputPointers.assign(static_cast<size_t>(inputs), nullptr);
        // Until the first analysis the metadata says: straight ahead, all direct.
        for (DirectionTablePtr& table : tables) {
            std::fill(table->azimuth.begin(), table->azimuth.end(), 0.0f);
            std::fill(table->elevation.begin(), table->elevation.end(), 0.0f);
            std::fill(table->directness.begin(), table->directness.end(), 1.0f);
        }

        if (transport) {
            // Set before the config is passed to downmix_create, and read again by
            // publishConfiguration to find the positions of the two transport channels.
            spacConfig->mic_index.assign(std::begin(kTransportMics), std::end(kTransportMics));
            downmix* mix = nullptr;
            downmix_create(&mix, spacConfig.get(), kBands, inputs, kTransportMics[0], kTransportMics[1]);
            transportDownmix.reset(mix);
            StftSynthesis* s = nullptr;
            stft_synthesis_create(&s, kFftSize, kBlock, 2, 0);
            transportStft.reset(s);
            if (!mix || !s) {
                releaseState();
                return 1;
            }
            transportData.assign(2, std::vector<float>(2 * kBins, 0.0f));
            transportSignals.assign(2, std::vector<float>(kBlock, 0.0f));
            for (int t = 0; t < 2; ++t) {
                float* data = transportData[static_cast<size_t>(t)].data();
                // Each row holds 513 real values followed by 513 imaginary ones. The spectrum
                // points into the row, so transportData must not be resized after this.
                transportSpectra.push_back(Spectrum{data, data + kBins});
                transportPointers.push_back(transportSignals[static_cast<size_t>(t)].data());
            }
        }
        if (spac_config_compute_directions(spacConfig.get()) != 0) {
            releaseState();
            return 1;
        }
        // Published after the steps that can return an error, so an allocate that returns 1 does
        // not configure the metadata control.
        publishConfiguration(kind, config.outputs);
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

void SpacAnalysisProcessor::publishConfiguration(int kind, int transportChannels)
{
    AnalysisMetadataControl* control = controls.analysisMetadata.get();
    control->configure(kBands, 1, transportChannels);
    MetadataConfig* published = control->metadataConfig();

    float frequencies[kBands];
    for (int b = 0; b < kBands; ++b) {
        // The band's upper edge, half a bin above its last bin: a last bin of 9 gives 9.5 * 48000
        // / 1024, about 445.3 Hz. The fixed rate matches the only one validateConfig accepts.
        frequencies[b] = (static_cast<float>(spacConfig->band_last_bin[static_cast<size_t>(b)]) + 0.5f) * 48000.0f /
                         static_cast<float>(kFftSize);
    }
    published->setBandFrequencies(frequencies);

    // The synthesis curves of this array kind: direct (A) and diffuse (B) equalisers, with the array
    // equaliser (C0 rings, C1 cube) except on the equalised microphones, whose filter already did it.
    // The transport pair uses the same direct curve as the full array (A2 = A).
    float direct[kBands], diffuse[kBands], array[kBands];
    spac_synth_builtin_curves(kind, direct, diffuse, array);
    if (kind != 2) {
        for (int b = 0; b < kBands; ++b) {
            direct[b] *= array[b];
            diffuse[b] *= array[b];
        }
    }
    published->setCurves(direct, diffuse);

    std::vector<float> x, y, z;
    for (int j = 0; j < transportChannels; ++j) {
        // With two transport channels mic_index holds 0 and 6, set in allocate; with eight it is
        // used as the configuration made it.
        const size_t mic = static_cast<size_t>(spacConfig->mic_index[static_cast<size_t>(j)]);
        x.push_back(spacConfig->mic_x[mic]);
        y.push_back(spacConfig->mic_y[mic]);
        z.push_back(spacConfig->mic_z[mic]);
    }
    published->setChannelPositions(x.data(), y.data(), z.data());
}

void SpacAnalysisProcessor::equaliseInputs(const float* const* source, float* const* destination)
{
    // An override must likewise fill kBlock samples for every input, because the transform reads
    // the destination and, with eight outputs, so does the output stage.
    if (micEq) {
        mic_eq_process(micEq.get(), source, destination);
        return;
    }
    for (int m = 0; m < config()->inputs; ++m) {
        std::copy(source[m], source[m] + kBlock, destination[m]);
    }
}

int SpacAnalysisProcessor::processBlock()
{
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    double outputGain = 1.0;
    bool mute = false;
    int mode = 0;
    controls.output->gain(&outputGain);
    controls.output->mute(&mute);
    controls.agc->mode(&mode);
    const float gain = outputScale * static_cast<float>(outputGain);
    const bool limiter = mode != 0;
    spac_buffers* w = buffers.get();
    MetadataFrame* frame = controls.analysisMetadata->metadata();

    equaliseInputs(inputPointers.data(), micPointers.data());
    // Mute is passed to the transform and not folded into gain, so it reaches the transport pair
    // through the spectra that pair is built from.
    stft_analysis_process(analysisStft.get(), w->input_spectra.data(), config()->inputs, mute, nullptr);
    if (!transportStft) {
        direction_table* d = tables[0].get();
        spac_analyser_process(analyser.get(), d, spacConfig.get(), w->input_spectra.data());
        // The microphones themselves are the output; mute only silences their analysis.
        gain_stage_process(gainStage.get(), micPointers.data(), gain, kBlock, limiter);
        // The microphone signals skip the inverse transform and its delay, so this block's own
        // analysis is published with them.
        frame->setParameters(d->azimuth.data(), d->elevation.data(), d->directness.data());
        writeInterleaved(micPointers.data(), config()->inputs);
        return 0;
    }
    direction_table* analysed = tables[current].get();
    spac_analyser_process(analyser.get(), analysed, spacConfig.get(), w->input_spectra.data());
    downmix_process(transportDownmix.get(), analysed, w->input_spectra.data(), transportSpectra.data());
    stft_synthesis_process(transportStft.get(), transportSpectra.data(), transportPointers.data(), 2, nullptr, nullptr,
                           0);
    gain_stage_process(gainStage.get(), transportPointers.data(), gain, kBlock, limiter);
    // Blocks 0, 1 and 2 are analysed into tables 0, 1 and 0. After block 1 current is 0 again, so
    // block 0's table is published. After block 0 itself, table 1 still holds the straight-ahead
    // defaults from allocate.
    current = 1 - current;
    // The transport signals leave one block late: publish the analysis of the block they carry.
    const direction_table* previous = tables[current].get();
    frame->setParameters(previous->azimuth.data(), previous->elevation.data(), previous->directness.data());
    writeInterleaved(transportPointers.data(), 2);
    return 0;
}

void SpacAnalysisProcessor::writeInterleaved(float* const* channels, int count)
{
    float* out = outputs[0];
    for (int n = 0; n < kBlock; ++n) {
        for (int c = 0; c < count; ++c) {
            // Frames follow one another with their channels side by side: with two channels,
            // sample 3 of channel 1 lands at out[7].
            out[n * count + c] = channels[c][n];
        }
    }
}
