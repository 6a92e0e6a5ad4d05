/*
 * Runs eight microphone signals to binaural stereo by calling the C stages directly, one block per
 * process call. The constructor makes the stages, loads their tables and prepares the diffuse
 * filters; process then takes a block through spectra, a direction table, gain control, virtual
 * speaker synthesis and convolution. The stages pass their results on through the direction table
 * and the shared work buffers, so the order of the calls matters.
 */
#include "SpacDirectChain.h"

#include "tables/DspTables.h"

#include <stdexcept>

SpacDirectChain::SpacDirectChain(int kind)
{
    spac_config* config = nullptr;
    spac_config_create(&config, 32, 8, kVirtualSpeakerCount, 20, 1024, kind, 48000);
    // Each raw pointer goes straight into its member, so a throw further down releases the stages
    // already made.
    spacConfig.reset(config);
    spac_buffers* buffers = nullptr;
    spac_buffers_create(&buffers, 8, kVirtualSpeakerCount, 1024, kBlock, 8, 32);
    work.reset(buffers);
    direction_table* directions = nullptr;
    direction_table_create(&directions, 32);
    table.reset(directions);
    StftAnalysis* a = nullptr;
    stft_analysis_create(&a, 1024, kBlock, 8);
    analysis.reset(a);
    StftSynthesis* s = nullptr;
    stft_synthesis_create(&s, 1024, kBlock, kVirtualSpeakerCount, 8);
    synthesis.reset(s);
    spac_analyser* spacAnalyser = nullptr;
    // 513 is the bin count of a real transform of 1024 samples, 1024 / 2 + 1, and must agree with
    // the STFT size above.
    spac_analyser_create(&spacAnalyser, 8, 32, 513, 13, 28, kind, 4);
    analyser.reset(spacAnalyser);
    spac_param_smoother* parameterSmoother = nullptr;
    spac_param_smoother_create(&parameterSmoother, 32, 0);
    smoother.reset(parameterSmoother);
    diffuse_filter_selector* filterSelector = nullptr;
    diffuse_filter_selector_create(&filterSelector, 4, 9, kind);
    selector.reset(filterSelector);
    spac_synth* spacSynth = nullptr;
    spac_synth_create(&spacSynth, kVirtualSpeakerCount, 8, 8, 32, 15, 513, 1, 1, kind);
    synth.reset(spacSynth);
    FirConvolver* convolver = nullptr;
    fir_convolver_create(&convolver, kBlock, 4096, 8, true);
    fir.reset(convolver);
    Binauralizer* b = nullptr;
    binauralizer_create(&b, kVirtualSpeakerCount, 1024, kBlock);
    binauralizer.reset(b);
    // Has to come before agc_create, which reads the band edges through config.
    if (!config || !spacAnalyser || !parameterSmoother || !filterSelector || !spacSynth) {
        throw std::runtime_error("a SPAC stage could not be made");
    }
    Agc* control = nullptr;
    agc_create(&control, 1024, kBlock, 48000, 8, 2, 32, config->band_last_bin.data(), 0);
    agcState.reset(control);
    dsp_tables_load_hrtf(binauralizer.get());
    dsp_tables_load_diffuse_filters(fir.get());
    dsp_tables_load_spac_panning_gains(synth.get());
    float azimuths[kVirtualSpeakerCount], elevations[kVirtualSpeakerCount];
    dsp_tables_virtual_speaker_radians(azimuths, elevations);
    // The selector needs the speaker directions before its first update, which gives fir its
    // targets and crossfade before a block is processed.
    diffuse_filter_selector_set_directions(selector.get(), azimuths);
    diffuse_filter_selector_update(selector.get(), work->listener_yaw, fir->targetA.data(), fir->targetB.data(),
                                   fir->crossfade.data());
    diffuse_filter_selector_prepare(selector.get(), config, synth.get());
    if (spac_config_compute_directions(config) != 0) {
        throw std::runtime_error("no microphone panner");
    }
    for (const auto& row : analyser->mic_band_power) {
        // Bare pointers into the analyser's rows: process reads the current band powers through
        // them, so the rows must keep their storage while the chain lives.
        bandPowers.push_back(row.data());
    }
}

// slots holds eight signals of kBlock samples, already in analysis order, since nothing is
// reordered here. interleaved needs room for 2 * kBlock floats.
void SpacDirectChain::process(const float* const* slots, double gain, bool mute, double yaw, int dspAgcMode,
                              float* interleaved)
{
    spac_buffers* w = work.get();
    if (dspAgcMode != agcState->mode || resetEveryBlock) {
        agc_set_mode(agcState.get(), spacConfig->band_last_bin.data(), 0, dspAgcMode);
    }
    for (int c = 0; c < 8; ++c) {
        analysis->inputs[static_cast<size_t>(c)] = slots[c];
    }
    stft_analysis_process(analysis.get(), w->input_spectra.data(), 8, mute, nullptr);
    spac_analyser_process(analyser.get(), table.get(), spacConfig.get(), w->input_spectra.data());
    // Gives the gain control its rotated azimuths and the smoother and selector their
    // listener_yaw, so it stands after the analysis and before those three.
    direction_table_rotate(table.get(), yaw, 0.0, 0.0, 32, &w->listener_yaw);
    agc_process_spectral(agcState.get(), bandPowers.data(), synth->band_weights.data(), table->rotatedAzimuth.data(),
                         synth->band_gains.data(), static_cast<float>(gain), 0.7f);
    spac_param_smoother_process(smoother.get(), table.get(), w->listener_yaw, w->new_gain_weight.data(),
                                w->old_gain_weight.data());
    diffuse_filter_selector_update(selector.get(), w->listener_yaw, fir->targetA.data(), fir->targetB.data(),
                                   fir->crossfade.data());
    spac_synth_process(synth.get(), table.get(), spacConfig.get(), w->input_spectra.data(), w->new_gain_weight.data(),
                       w->old_gain_weight.data(), w->output_spectra.data(), w->diffuse_spectra.data(),
                       fir->targetA.data());
    stft_synthesis_process(synthesis.get(), w->output_spectra.data(), w->outputSignalPointers.data(),
                           kVirtualSpeakerCount, w->diffuse_spectra.data(), w->diffuseSignalPointers.data(), 8);
    // The binauralizer is given the speaker signals alone, so the diffuse signals have to be
    // brought into them here first.
    fir_convolver_process(fir.get(), w->outputSignalPointers.data(), w->diffuseSignalPointers.data());
    binauralizer_process(binauralizer.get(), w->outputSignalPointers.data(), w->left.data(), w->right.data());
    if (dspAgcMode != 3) {
        // The finished stereo block goes back into agcState after its gains were applied, so it
        // can affect the next block at the earliest; mode 3 skips this.
        agc_analyse_output(agcState.get(), w->left.data(), w->right.data(), kBlock);
    }
    for (int n = 0; n < kBlock; ++n) {
        interleaved[2 * n] = w->left[static_cast<size_t>(n)];
        interleaved[2 * n + 1] = w->right[static_cast<size_t>(n)];
    }
}
