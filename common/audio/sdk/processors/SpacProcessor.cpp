/*
 * Renders eight microphones to interleaved binaural stereo by way of virtual loudspeakers. Each
 * block is transformed, analysed into band directions and turned with the listener; the synthesis
 * then makes loudspeaker and diffuse spectra, which return to time signals, are convolved and
 * binauralised. The stages pass data through the shared buffers, the direction table and the
 * convolver's arrays, so their order in processBlock matters. setInput binds the caller's channels
 * directly to the transform, so they must stay readable while process runs.
 */
#include "SpacProcessor.h"

#include "BinauralSpacStages.h"
#include "DirectionTraces.h"
#include "RendererControlValues.h"
#include "StereoInterleave.h"
#include "framework/ProcessorTables.h"
#include "gain/AgcTraces.h"
#include "tables/DspTables.h"
#include "trace/TraceRegistry.h"

#include <algorithm>

namespace {

constexpr int kFftSize = 1024;
constexpr int kAgcOff = 3;

} // namespace

SpacProcessor::SpacProcessor() = default;

SpacProcessor::~SpacProcessor()
{
    deinit();
}

void SpacProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void SpacProcessor::releaseState()
{
    core.reset();
    stages.reset();
    agc.reset();
    micBandPowers.clear();
}

int SpacProcessor::dspAgcMode(int controlMode)
{
    // The control and the DSP number their modes differently: 1 becomes 2, 2 becomes 1, 3 becomes
    // 0, and everything else, including the control's 0, becomes 3, which is off.
    switch (controlMode) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 0;
    default:
        return kAgcOff;
    }
}

int SpacProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 &&
                          (config.deviceName == "mk0" || config.deviceName == "mk1") && config.inputs == 8 &&
                          config.outputs == 2 && config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

void SpacProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    const int inputs = config()->inputs;
    for (int i = 0; i < inputs; ++i) {
        core.analysisStft->inputs[static_cast<size_t>(core.spacConfig->mic_order[static_cast<size_t>(i)])] =
            channelBuffers[i];
    }
}

int SpacProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 0.7f;
        renderChannels = kVirtualSpeakerCount;
        diffuseChannels = kDiffuseChannels;
        const int kind = microphoneArrayKind(config.deviceName);
        const int inputs = config.inputs;

        const SpacCoreStages::Shape shape{
            kFftSize, kBlock, inputs, renderChannels, diffuseChannels, kBands, kind, config.sampleRate, true};
        // Both groups are attempted before either result is checked, so one releaseState covers a
        // failure in either.
        const bool coreMade = core.create(shape);
        const bool stagesMade = stages.create(shape);
        if (!coreMade || !stagesMade) {
            releaseState();
            return 1;
        }
        Agc* g = nullptr;
        // The band layout comes from spacConfig, so the gain control can be made only once the
        // core exists.
        agc_create(&g, kFftSize, kBlock, config.sampleRate, inputs, config.outputs, kBands,
                   core.spacConfig->band_last_bin.data(), 0);
        agc.reset(g);
        if (!g) {
            releaseState();
            return 1;
        }

        stages.loadTables(core);
        if (spac_config_compute_directions(core.spacConfig.get()) != 0) {
            releaseState();
            return 1;
        }
        for (const std::vector<float>& row : stages.analyser->mic_band_power) {
            // These point into the analyser's own rows and are valid only while it lives, which is
            // why releaseState clears them along with the stages.
            micBandPowers.push_back(row.data());
        }
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

int SpacProcessor::processBlock()
{
    spac_buffers* w = core.buffers.get();
    // A null in even one slot ends the block here, before the transform would read through it.
    if (std::find(core.analysisStft->inputs.begin(), core.analysisStft->inputs.end(), nullptr) !=
        core.analysisStft->inputs.end()) {
        return 1; // no input given yet
    }
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    const int mode = dspAgcMode(values.agcMode);
    // agc_set_mode runs only on a change, and ahead of the stages below, so a block is processed
    // in one mode throughout.
    if (mode != agc->mode) {
        agc_set_mode(agc.get(), core.spacConfig->band_last_bin.data(), 0, mode);
    }
    const int inputs = config()->inputs;

    stft_analysis_process(core.analysisStft.get(), w->input_spectra.data(), inputs, values.mute, nullptr);
    spac_analyser_process(stages.analyser.get(), stages.directions.get(), core.spacConfig.get(),
                          w->input_spectra.data());
    // Sets listener_yaw, which the smoother and the filter selector read below, so it must come
    // before them and after the analysis that fills the directions.
    direction_table_rotate(stages.directions.get(), values.yaw, values.pitch, values.roll, kBands, &w->listener_yaw);
    // The client's gain and outputScale enter the signal path only here, so this call is made even
    // when the mode is off. It works on the synthesis's band_gains and therefore has to precede
    // spac_synth_process.
    agc_process_spectral(agc.get(), micBandPowers.data(), core.synth->band_weights.data(),
                         stages.directions->rotatedAzimuth.data(), core.synth->band_gains.data(),
                         static_cast<float>(values.gain), outputScale);
    spac_param_smoother_process(stages.smoother.get(), stages.directions.get(), w->listener_yaw,
                                w->new_gain_weight.data(), w->old_gain_weight.data());
    // The selector works on the convolver's own arrays, so it runs before the synthesis, which
    // takes targetA, and before the convolution.
    diffuse_filter_selector_update(stages.filterSelector.get(), w->listener_yaw, stages.convolver->targetA.data(),
                                   stages.convolver->targetB.data(), stages.convolver->crossfade.data());
    spac_synth_process(core.synth.get(), stages.directions.get(), core.spacConfig.get(), w->input_spectra.data(),
                       w->new_gain_weight.data(), w->old_gain_weight.data(), w->output_spectra.data(),
                       w->diffuse_spectra.data(), stages.convolver->targetA.data());
    stft_synthesis_process(core.synthesisStft.get(), w->output_spectra.data(), w->outputSignalPointers.data(),
                           renderChannels, w->diffuse_spectra.data(), w->diffuseSignalPointers.data(), diffuseChannels);
    fir_convolver_process(stages.convolver.get(), w->outputSignalPointers.data(), w->diffuseSignalPointers.data());
    binauralizer_process(stages.binauralizer.get(), w->outputSignalPointers.data(), w->left.data(), w->right.data());
    // This takes the finished ear signals, so it follows the binauraliser; with the gain control
    // off it is skipped.
    if (mode != kAgcOff) {
        agc_analyse_output(agc.get(), w->left.data(), w->right.data(), kBlock);
    }
    interleaveStereo(w->left.data(), w->right.data(), kBlock, outputs[0]);
    return 0;
}

void SpacProcessor::registerTraces(TraceRegistry* registry)
{
    // The gain control and the direction table exist only after a successful allocate.
    if (!isInitialized() || !registry) {
        return;
    }
    agc_register_traces(agc.get(), registry);
    trace_register(registry, ".meta", 'M', openDirectionTraces, {stages.directions.get()}, 0);
}
