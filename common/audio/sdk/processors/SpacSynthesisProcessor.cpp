/*
 * Renders received microphone signals in the transform domain, taking the directions from metadata
 * frames. allocate makes a complete chain on a built-in geometry, and metadataConfigChanged later
 * overwrites the curves and positions inside the same objects, so the chain itself is not remade.
 * processBlock passes one set of buffers and one direction table from stage to stage, and later
 * stages read what earlier ones wrote, so the calls cannot be freely reordered. The microphone
 * panner tells whether the geometry is usable: without it nothing is rendered.
 */
#include "SpacSynthesisProcessor.h"

#include "BinauralSpacStages.h"
#include "RendererControlValues.h"
#include "StereoInterleave.h"
#include "framework/ProcessorTables.h"
#include "spac/SpacTransportAnalysis.h"
#include "tables/DspTables.h"

#include <algorithm>

namespace {
constexpr int kFftSize = 1024;
constexpr int kVirtualSpeakers = 36;
// The received microphones are taken for the cube's.
constexpr int kArrayKind = 1;
} // namespace

SpacSynthesisProcessor::SpacSynthesisProcessor() = default;

SpacSynthesisProcessor::~SpacSynthesisProcessor()
{
    deinit();
}

void SpacSynthesisProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    // Unregisters first, while the control is still held, so that no configuration notice arrives
    // for objects that releaseState has dropped.
    if (controls.synthesisMetadata) {
        controls.synthesisMetadata->removeObserver(this);
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void SpacSynthesisProcessor::releaseState()
{
    core.reset();
    stages.reset();
    gainStage.reset();
}

int SpacSynthesisProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 && config.deviceName.empty() &&
                          config.inputs == 8 && config.outputs == 2 && config.sampleFormat == 1 &&
                          config.interleaved == 0;
    return accepted ? 0 : 1;
}

void SpacSynthesisProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Channels arrive in analysis order already, so no reordering is done. Only the pointers are
    // kept, and they must still be valid when processBlock runs.
    for (int i = 0; i < config()->inputs; ++i) {
        core.analysisStft->inputs[static_cast<size_t>(i)] = channelBuffers[i];
    }
}

int SpacSynthesisProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 0.7f;
        renderChannels = kVirtualSpeakers;
        diffuseChannels = kDiffuseChannels;
        const int inputs = config.inputs;

        const SpacCoreStages::Shape shape{
            kFftSize, kBlock, inputs, renderChannels, diffuseChannels, kBands, kArrayKind, config.sampleRate, true};
        const bool coreMade = core.create(shape);
        const bool stagesMade = stages.create(shape);
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        gainStage.reset(g);
        if (!coreMade || !stagesMade || !g) {
            releaseState();
            return 1;
        }

        stages.loadTables(core);
        spac_config_free_panner(core.spacConfig.get());
        if (spac_config_compute_directions(core.spacConfig.get()) != 0 || !controls.synthesisMetadata) {
            releaseState();
            return 1;
        }
        // Registered last, so the failures tested above leave no observer behind.
        controls.synthesisMetadata->setObserver(this);
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

void SpacSynthesisProcessor::metadataConfigChanged(int bandCount, int channelCount)
{
    // A configuration of another size is ignored and the previous curves and positions stay in
    // force; 32 bands with four channels changes nothing, for example.
    if (!isInitialized() || bandCount != kBands || channelCount != config()->inputs) {
        return;
    }
    const MetadataConfig& received = *controls.synthesisMetadata->metadataConfig();
    received.curves(core.synth->direct_eq.data(), core.synth->diffuse_eq.data());
    received.channelPositions(core.spacConfig->mic_x.data(), core.spacConfig->mic_y.data(),
                              core.spacConfig->mic_z.data());
    // Takes the new curves and positions, so it follows both writes above.
    diffuse_filter_selector_prepare(stages.filterSelector.get(), core.spacConfig.get(), core.synth.get());
    // Without a panner over the new positions process refuses to render (-1) until a usable configuration.
    spac_config_free_panner(core.spacConfig.get());
    spac_config_compute_directions(core.spacConfig.get());
}

int SpacSynthesisProcessor::processBlock()
{
    // -1 means that there is no usable geometry; the 1 further down means only that input pointers
    // are missing.
    if (!core.spacConfig->mic_panner) {
        return -1;
    }
    spac_buffers* w = core.buffers.get();
    if (std::find(core.analysisStft->inputs.begin(), core.analysisStft->inputs.end(), nullptr) !=
        core.analysisStft->inputs.end()) {
        return 1; // no input given yet
    }
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    if (const MetadataFrame* frame = controls.synthesisMetadata->metadata()) {
        // The table is made for kBands bands and parameters writes straight into it, so a frame of
        // another band count is passed over, as is one without directions.
        if (frame->bandCount == kBands && frame->directionCount > 0) {
            frame->parameters(stages.directions->azimuth.data(), stages.directions->elevation.data(),
                              stages.directions->directness.data());
        }
    }

    // Mute acts here, on the analysis; the gain stage at the end gets the plain gain.
    stft_analysis_process(core.analysisStft.get(), w->input_spectra.data(), config()->inputs, values.mute, nullptr);
    spac_transport_analysis_process(stages.analyser.get(), stages.directions.get(), core.spacConfig.get(),
                                    w->input_spectra.data());
    // Turning the table also yields listener_yaw, which the smoother and the filter selector need
    // next.
    direction_table_rotate(stages.directions.get(), values.yaw, values.pitch, values.roll, kBands, &w->listener_yaw);
    spac_param_smoother_process(stages.smoother.get(), stages.directions.get(), w->listener_yaw,
                                w->new_gain_weight.data(), w->old_gain_weight.data());
    // Sets the convolver's targets and crossfade, so it must precede fir_convolver_process;
    // targetA goes to the synthesiser as well.
    diffuse_filter_selector_update(stages.filterSelector.get(), w->listener_yaw, stages.convolver->targetA.data(),
                                   stages.convolver->targetB.data(), stages.convolver->crossfade.data());
    spac_synth_process(core.synth.get(), stages.directions.get(), core.spacConfig.get(), w->input_spectra.data(),
                       w->new_gain_weight.data(), w->old_gain_weight.data(), w->output_spectra.data(),
                       w->diffuse_spectra.data(), stages.convolver->targetA.data());
    stft_synthesis_process(core.synthesisStft.get(), w->output_spectra.data(), w->outputSignalPointers.data(),
                           renderChannels, w->diffuse_spectra.data(), w->diffuseSignalPointers.data(), diffuseChannels);
    fir_convolver_process(stages.convolver.get(), w->outputSignalPointers.data(), w->diffuseSignalPointers.data());
    // Folds the 36 loudspeaker signals into two ears, which the gain stage then scales in place.
    binauralizer_process(stages.binauralizer.get(), w->outputSignalPointers.data(), w->left.data(), w->right.data());
    float* ears[2] = {w->left.data(), w->right.data()};
    gain_stage_process(gainStage.get(), ears, outputScale * static_cast<float>(values.gain), kBlock,
                       values.agcMode != 0);
    interleaveStereo(w->left.data(), w->right.data(), kBlock, outputs[0]);
    return 0;
}
