/*
 * Renders transport channels to loudspeakers from directions that arrive as metadata. allocate
 * only registers for metadata; the DSP state is built in metadataConfigChanged, which sets
 * configured when build succeeds. processBlock then reads the controls and the latest frame once
 * and calls renderHop for each 512 samples, which runs transform, analysis, smoothing, synthesis,
 * inverse transform, decorrelation and gain in that order. The stages share the buffers in core
 * and the one direction table, so each step depends on the results of those before it.
 */
#include "LsSpacSynthesisProcessor.h"

#include "framework/ProcessorTables.h"
#include "layout/SpeakerLayoutRules.h"
#include "spac/SpacTransportAnalysis.h"
#include "tables/DspTables.h"

#include <algorithm>

namespace {
constexpr int kFftSize = 1024;
constexpr int kBins = kFftSize / 2 + 1;
constexpr int kMaxDiffuseChannels = 12;
constexpr int kBuildFailed = 1;
constexpr int kLayoutRefused = 2;
} // namespace

LsSpacSynthesisProcessor::LsSpacSynthesisProcessor() = default;

LsSpacSynthesisProcessor::~LsSpacSynthesisProcessor()
{
    deinit();
}

void LsSpacSynthesisProcessor::deinit()
{
    // Comes before the check because a refused layout leaves the processor uninitialised with its
    // old controls still held here; after the early return they would stay alive.
    retired = Controls();
    if (!isInitialized()) {
        return;
    }
    // The control must stop pointing at this observer before the controls are released.
    if (controls.synthesisMetadata) {
        controls.synthesisMetadata->removeObserver(this);
    }
    releaseState();
    inputPointers.clear();
    releaseControls();
    setInitialized(false);
}

void LsSpacSynthesisProcessor::releaseState()
{
    // inputPointers is left alone here, so the caller's inputs survive a new metadata
    // configuration.
    configured = false;
    core.reset();
    directions.reset();
    analyser.reset();
    smoother.reset();
    convolver.reset();
    gainStage.reset();
    bands = 0;
    channels = 0;
}

int LsSpacSynthesisProcessor::validateConfig(const ProcessingConfig& config)
{
    if ((config.blockSize != 512 && config.blockSize != 1024) || config.sampleRate != 48000) {
        return 1;
    }
    const int layout = validateSpeakerLayout(config, 1);
    if (layout != 0) {
        return layout;
    }
    return config.sampleFormat == 1 && config.interleaved == 0 ? 0 : 1;
}

int LsSpacSynthesisProcessor::allocate(const ProcessingConfig& config)
{
    retired = Controls();
    releaseState();
    outputScale = 0.7f;
    // A negative input count becomes 0 here instead of a huge size after the cast. The null
    // entries mark channels that have no input yet.
    inputPointers.assign(static_cast<size_t>(std::max(config.inputs, 0)), nullptr);
    if (!controls.synthesisMetadata) {
        return 1;
    }
    controls.synthesisMetadata->setObserver(this);
    return 0;
}

void LsSpacSynthesisProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Only pointers are copied, so the sample buffers must stay valid until the block is
    // processed, and channelBuffers must hold one entry per configured input.
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
}

void LsSpacSynthesisProcessor::metadataConfigChanged(int bandCount, int channelCount)
{
    // Runs before the checks, so a configuration that is turned down also ends the previous one,
    // and processBlock returns -1 until a usable one arrives.
    releaseState();
    // The transport channels are this processor's inputs; another count cannot be rendered.
    if (!isInitialized() || channelCount != config()->inputs) {
        return;
    }
    const int code = build(bandCount, channelCount);
    if (code == 0) {
        configured = true;
        return;
    }
    // Clears what a failed build left half made. After kBuildFailed the processor stays
    // initialised and can take another configuration; after kLayoutRefused it needs a new init.
    releaseState();
    if (code == kLayoutRefused) {
        // De-initialise, but keep the control whose setMetadataConfig is calling us alive until the
        // next init, deinit or destruction.
        controls.synthesisMetadata->removeObserver(this);
        retired = std::move(controls);
        controls = Controls();
        inputPointers.clear();
        setInitialized(false);
    }
}

int LsSpacSynthesisProcessor::build(int bandCount, int channelCount)
{
    const ProcessingConfig& config = *this->config();
    SpeakerLayout layout;
    prepareSpeakerLayout(*this, layout, config);
    const int speakers = layout.channelCount();
    renderChannels = speakers;
    // Two transport channels allow up to 8 decorrelated channels, other counts as many as there
    // are transport channels. Two channels on 5 loudspeakers give min(8, 5, 12) = 5; on 11
    // loudspeakers they give 8.
    diffuseChannels = std::min({channelCount == 2 ? 8 : channelCount, speakers, kMaxDiffuseChannels});
    constexpr int kind = 1;

    const bool coreMade = core.create(
        {kFftSize, kHop, channelCount, speakers, diffuseChannels, bandCount, kind, config.sampleRate, false});
    // Each raw pointer goes to its owner at once, even when null, so a single check after the last
    // create is enough and the caller's releaseState frees the rest.
    spac_analyser* an = nullptr;
    spac_transport_analysis_create(&an, channelCount, bandCount, kBins, 13, 28);
    analyser.reset(an);
    spac_param_smoother* sm = nullptr;
    spac_param_smoother_create(&sm, bandCount, config.blockSize == 1024 ? 1 : 0);
    smoother.reset(sm);
    direction_table* d = nullptr;
    direction_table_create(&d, bandCount);
    directions.reset(d);
    FirConvolver* fir = nullptr;
    fir_convolver_create(&fir, kHop, 4096, diffuseChannels, false);
    convolver.reset(fir);
    GainStage* g = nullptr;
    gain_stage_create(&g, config.sampleRate, speakers);
    gainStage.reset(g);
    if (!coreMade || !an || !sm || !d || !fir || !g) {
        return kBuildFailed;
    }
    bands = bandCount;
    channels = channelCount;

    loadDiffuseFilters(convolver->filters.data(), kDiffuseFilterBins, diffuseChannels);
    const MetadataConfig& received = *controls.synthesisMetadata->metadataConfig();
    received.curves(core.synth->direct_eq.data(), core.synth->diffuse_eq.data());
    received.channelPositions(core.spacConfig->mic_x.data(), core.spacConfig->mic_y.data(),
                              core.spacConfig->mic_z.data());
    // Turns each band's upper frequency into its last FFT bin, cutting off the fraction: 1000 Hz
    // gives 1000 * 1024 / 48000 = 21.3, so bin 21. The last band ignores its frequency and runs to
    // bin 512, the top one of the 513, so no bin is left over.
    for (int band = 0; band < bands - 1; ++band) {
        const float frequency = received.frequencies[static_cast<size_t>(band)];
        core.spacConfig->band_last_bin[static_cast<size_t>(band)] =
            static_cast<int>(frequency * 512.0f * 2.0f / 48000.0f);
    }
    core.spacConfig->band_last_bin[static_cast<size_t>(bands - 1)] = 512;
    // The directions must be in spacConfig before the mapping and layout calls below, which work
    // from it.
    for (int i = 0; i < speakers; ++i) {
        double azimuth = 0.0, elevation = 0.0;
        layout.channelDirection(i, &azimuth, &elevation);
        spac_ls_layout_set_speaker(core.spacConfig.get(), i, static_cast<float>(azimuth),
                                   static_cast<float>(elevation));
    }
    spac_ls_mapping_setup(core.spacConfig.get(), convolver.get(), core.synth.get());
    if (spac_ls_set_layout(core.synth.get(), core.spacConfig.get()) != 0 ||
        spac_config_compute_directions(core.spacConfig.get()) != 0) {
        return kLayoutRefused;
    }
    return 0;
}

int LsSpacSynthesisProcessor::processBlock()
{
    if (!configured) {
        // Distinct from the 1 below: -1 means no usable metadata configuration, 1 means an input
        // is still missing.
        return -1;
    }
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    double gain = 1.0;
    bool mute = false;
    int mode = 0;
    controls.output->gain(&gain);
    controls.output->mute(&mute);
    controls.agc->mode(&mode);
    // One frame of metadata serves the whole block; before the first the directions stay as made.
    if (const MetadataFrame* frame = controls.synthesisMetadata->metadata()) {
        // The table's arrays were made for bands entries, so a frame with another band count is
        // skipped and the previous directions stay in force.
        if (frame->bandCount == bands && frame->directionCount > 0) {
            frame->parameters(directions->azimuth.data(), directions->elevation.data(), directions->directness.data());
        }
    }
    // A block of 512 is one hop and a block of 1024 is two, both using the directions read above.
    for (int hop = 0; hop < config()->blockSize / kHop; ++hop) {
        renderHop(hop, mute, outputScale * static_cast<float>(gain), mode != 0);
    }
    return 0;
}

void LsSpacSynthesisProcessor::renderHop(int hop, bool mute, float gain, bool limiter)
{
    spac_buffers* w = core.buffers.get();
    for (int c = 0; c < channels; ++c) {
        core.analysisStft->inputs[static_cast<size_t>(c)] = inputPointers[static_cast<size_t>(c)] + hop * kHop;
    }
    // Mute acts here on the input spectra; the gain stage at the end is not told of it.
    stft_analysis_process(core.analysisStft.get(), w->input_spectra.data(), channels, mute, nullptr);
    spac_transport_analysis_process(analyser.get(), directions.get(), core.spacConfig.get(), w->input_spectra.data());
    direction_table_copy_unrotated(directions.get(), bands);
    spac_param_smoother_process(smoother.get(), directions.get(), w->listener_yaw, w->new_gain_weight.data(),
                                w->old_gain_weight.data());
    // Besides the output and diffuse spectra this fills the convolver's targetA, so it must run
    // before fir_convolver_process.
    spac_synth_process(core.synth.get(), directions.get(), core.spacConfig.get(), w->input_spectra.data(),
                       w->new_gain_weight.data(), w->old_gain_weight.data(), w->output_spectra.data(),
                       w->diffuse_spectra.data(), convolver->targetA.data());
    stft_synthesis_process(core.synthesisStft.get(), w->output_spectra.data(), w->outputSignalPointers.data(),
                           renderChannels, w->diffuse_spectra.data(), w->diffuseSignalPointers.data(), diffuseChannels);
    fir_convolver_process(convolver.get(), w->outputSignalPointers.data(), w->diffuseSignalPointers.data());
    float* const* signals = w->outputSignalPointers.data();
    // Only the loudspeaker signals go on from here; the diffuse ones had their last use in the
    // convolver.
    gain_stage_process(gainStage.get(), signals, gain, kHop, limiter);

    const int columns = config()->outputs;
    float* out = outputs[0] + static_cast<size_t>(hop) * kHop * static_cast<size_t>(columns);
    for (int n = 0; n < kHop; ++n) {
        int speaker = 0;
        for (int c = 0; c < columns; ++c) {
            // The LFE column takes no signal and does not advance speaker. With 6 columns, 5
            // rendered signals and lfeChannel 3, columns 0 to 2 get signals 0 to 2, column 3 gets
            // zeros, and columns 4 and 5 get signals 3 and 4.
            out[n * columns + c] = c == lfeChannel || speaker >= renderChannels ? 0.0f : signals[speaker++][n];
        }
    }
}
