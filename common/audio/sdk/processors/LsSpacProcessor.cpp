/*
 * Renders eight microphone signals to a loudspeaker layout. Each block goes through an STFT, a
 * per-band direction analysis, parameter smoothing and a synthesis that makes loudspeaker and
 * diffuse spectra, and then back to time signals. The convolver works the diffuse signals into the
 * loudspeaker signals, and writeOutput scales and interleaves the result. core owns the buffers
 * that pass between these stages, and allocate must set up the loudspeaker directions and the
 * tables derived from them before the first block.
 */
#include "LsSpacProcessor.h"

#include "framework/ProcessorTables.h"
#include "layout/SpeakerLayoutRules.h"
#include "tables/DspTables.h"

#include <algorithm>

namespace {
constexpr int kFftSize = 1024;
// 513 bins, the non-redundant half of a real signal's 1024-point spectrum with both end bins.
constexpr int kBins = kFftSize / 2 + 1;
constexpr int kMaxDiffuseChannels = 12;
} // namespace

LsSpacProcessor::LsSpacProcessor() = default;

LsSpacProcessor::~LsSpacProcessor()
{
    deinit();
}

void LsSpacProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void LsSpacProcessor::releaseState()
{
    core.reset();
    directions.reset();
    analyser.reset();
    smoother.reset();
    convolver.reset();
    gainStage.reset();
}

float LsSpacProcessor::speakerAzimuth(int index) const
{
    // Before allocate, or for an index out of range, the result is 0, which can also be a real
    // angle.
    if (!core.spacConfig || index < 0 || index >= core.spacConfig->speaker_count) {
        return 0.0f;
    }
    return core.spacConfig->speaker_azimuth[static_cast<size_t>(index)];
}

float LsSpacProcessor::speakerElevation(int index) const
{
    if (!core.spacConfig || index < 0 || index >= core.spacConfig->speaker_count) {
        return 0.0f;
    }
    return core.spacConfig->speaker_elevation[static_cast<size_t>(index)];
}

int LsSpacProcessor::validateConfig(const ProcessingConfig& config)
{
    if (config.blockSize != kBlock || config.sampleRate != 48000 || config.inputs != 8) {
        return 1;
    }
    // The layout check's own code is passed on unchanged instead of being replaced by 1.
    const int layout = validateSpeakerLayout(config, 1);
    if (layout != 0) {
        return layout;
    }
    return config.sampleFormat == 1 && config.interleaved == 0 ? 0 : 1;
}

void LsSpacProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    const int inputs = config()->inputs;
    for (int i = 0; i < inputs; ++i) {
        // mic_order says which STFT slot the caller's channel i belongs in: if mic_order[0] is 3,
        // the first channel given is stored as input 3. Only pointers are stored, so the samples
        // must stay valid until the block is processed.
        core.analysisStft->inputs[static_cast<size_t>(core.spacConfig->mic_order[static_cast<size_t>(i)])] =
            channelBuffers[i];
    }
}

int LsSpacProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        SpeakerLayout layout;
        // Comes first because the layout's channel count sizes the core, the diffuse channels and
        // the gain stage.
        prepareSpeakerLayout(*this, layout, config);
        const int speakers = layout.channelCount();
        const int inputs = config.inputs;
        outputScale = 0.7f;
        renderChannels = speakers;
        // With the eight inputs that validateConfig demands, 5 loudspeakers give 5 diffuse
        // channels and 12 loudspeakers give 8.
        diffuseChannels = std::min({inputs, speakers, kMaxDiffuseChannels});
        const int kind = microphoneArrayKind(config.deviceName);

        const bool coreMade = core.create(
            {kFftSize, kBlock, inputs, renderChannels, diffuseChannels, kBands, kind, config.sampleRate, false});
        spac_analyser* an = nullptr;
        spac_analyser_create(&an, inputs, kBands, kBins, 13, 28, kind, 4);
        analyser.reset(an);
        spac_param_smoother* sm = nullptr;
        spac_param_smoother_create(&sm, kBands, 0);
        smoother.reset(sm);
        direction_table* d = nullptr;
        direction_table_create(&d, kBands);
        directions.reset(d);
        FirConvolver* fir = nullptr;
        fir_convolver_create(&fir, kBlock, 4096, diffuseChannels, false);
        convolver.reset(fir);
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, speakers);
        gainStage.reset(g);
        // The check waits until every stage has its owner, so releaseState can free any mixture of
        // made and missing stages.
        if (!coreMade || !an || !sm || !d || !fir || !g) {
            releaseState();
            return 1;
        }

        loadDiffuseFilters(convolver->filters.data(), kDiffuseFilterBins, diffuseChannels);
        for (int i = 0; i < speakers; ++i) {
            double azimuth = 0.0, elevation = 0.0;
            layout.channelDirection(i, &azimuth, &elevation);
            spac_ls_layout_set_speaker(core.spacConfig.get(), i, static_cast<float>(azimuth),
                                       static_cast<float>(elevation));
        }
        // The mapping and layout steps work from the configuration that the loop above has just
        // filled with loudspeaker directions, so they must follow it.
        spac_ls_mapping_setup(core.spacConfig.get(), convolver.get(), core.synth.get());
        int code = spac_ls_set_layout(core.synth.get(), core.spacConfig.get());
        if (spac_config_compute_directions(core.spacConfig.get()) != 0) {
            code = 1;
        }
        // Marked initialised so that the failure path below frees through deinit like any other.
        setInitialized(true);
        // deinit returns at once on a processor that is not marked initialised, so the flag has to
        // be set before this check. deinit then clears it again.
        if (code != 0) {
            deinit();
            return 1;
        }
        return 0;
    } catch (...) {
        // An exception can come before the initialised flag is set, when deinit would free
        // nothing, so the state is released directly.
        releaseState();
        throw;
    }
}

int LsSpacProcessor::processBlock()
{
    spac_buffers* w = core.buffers.get();
    // Searches the STFT's own input slots, because that is where setInput puts the pointers. A
    // single null refuses the block.
    if (std::find(core.analysisStft->inputs.begin(), core.analysisStft->inputs.end(), nullptr) !=
        core.analysisStft->inputs.end()) {
        return 1; // no input given yet
    }
    bool mute = false;
    controls.output->mute(&mute);
    // Mute acts here and not as a zero gain in writeOutput, so the later stages go on running
    // while muted.
    stft_analysis_process(core.analysisStft.get(), w->input_spectra.data(), config()->inputs, mute, nullptr);
    spac_analyser_process(analyser.get(), directions.get(), core.spacConfig.get(), w->input_spectra.data());
    // The smoother and the synthesis both take this table next, so the unrotated copy has to be
    // made before them.
    direction_table_copy_unrotated(directions.get(), kBands);
    spac_param_smoother_process(smoother.get(), directions.get(), w->listener_yaw, w->new_gain_weight.data(),
                                w->old_gain_weight.data());
    // Uses the new and old gain weights that the smoother was given to fill just before, so the
    // two calls cannot be swapped.
    spac_synth_process(core.synth.get(), directions.get(), core.spacConfig.get(), w->input_spectra.data(),
                       w->new_gain_weight.data(), w->old_gain_weight.data(), w->output_spectra.data(),
                       w->diffuse_spectra.data(), convolver->targetA.data());
    stft_synthesis_process(core.synthesisStft.get(), w->output_spectra.data(), w->outputSignalPointers.data(),
                           renderChannels, w->diffuse_spectra.data(), w->diffuseSignalPointers.data(), diffuseChannels);
    // writeOutput is given only the loudspeaker signals, so the diffuse signals have to be worked
    // into them before it runs.
    fir_convolver_process(convolver.get(), w->outputSignalPointers.data(), w->diffuseSignalPointers.data());
    writeOutput(w->outputSignalPointers.data());
    return 0;
}

void LsSpacProcessor::writeOutput(float* const* channelSignals)
{
    double gain = 1.0;
    int mode = 0;
    controls.output->gain(&gain);
    controls.agc->mode(&mode);
    // The factor set in allocate multiplies the control's gain, so a gain of 0.5 gives 0.7 * 0.5 =
    // 0.35. Any mode other than 0 switches on the stage's last argument.
    gain_stage_process(gainStage.get(), channelSignals, outputScale * static_cast<float>(gain), kBlock, mode != 0);
    const int channels = config()->outputs;
    float* out = outputs[0];
    for (int n = 0; n < kBlock; ++n) {
        // Counts rendered signals separately from output channels, since the LFE channel uses
        // none. With 6 outputs, 5 rendered signals and lfeChannel 3, outputs 0, 1, 2, 4 and 5 take
        // signals 0 to 4 and output 3 is zero. Outputs left over once the signals run out are zero
        // too.
        int speaker = 0;
        for (int c = 0; c < channels; ++c) {
            out[n * channels + c] = c == lfeChannel || speaker >= renderChannels ? 0.0f : channelSignals[speaker++][n];
        }
    }
}
