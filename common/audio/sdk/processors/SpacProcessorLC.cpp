/*
 * Estimates a direction per band from one block of microphone signals, then renders two of the
 * microphones to the ears with those directions. allocate picks one of two analysis chains from
 * the device name and records the choice in phone, which setInput and processBlock follow. Both
 * chains fill the same direction table and deliver the same kinds of band edges, microphone angles
 * and equaliser, so the rendering half is shared. setInput must have supplied a pointer for each
 * channel before processBlock can render.
 */
#include "SpacProcessorLC.h"

#include "RendererControlValues.h"
#include "StereoInterleave.h"
#include "encoder/SpacEncoderArrays.h"
#include "spac/SpacSynth.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kPhoneKind = 3;
constexpr int kPhoneBlock = 1024; // the encoder takes 1024 new samples per call
} // namespace

SpacProcessorLC::SpacProcessorLC() = default;

SpacProcessorLC::~SpacProcessorLC()
{
    deinit();
}

void SpacProcessorLC::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

// Empties the processor whichever chain was made, since resetting an empty pointer does nothing.
// allocate runs it first and on each failure, because deinit returns early while the processor is
// not initialised.
void SpacProcessorLC::releaseState()
{
    buffers.reset();
    spacConfig.reset();
    analysisStft.reset();
    directions.reset();
    analyser.reset();
    encoder.reset();
    lcDirections.reset();
    analysis.reset();
    synthesis.reset();
    synth.reset();
    bandConfig.reset();
    gainStage.reset();
    inputPointers.clear();
    ears.clear();
    earPointers.clear();
    phone = false;
}

int SpacProcessorLC::transformSize() const
{
    return analysisStft ? 2 * config()->blockSize : 0;
}

int SpacProcessorLC::analysisBins() const
{
    return analyser ? analyser->bin_count : 0;
}

int SpacProcessorLC::validateConfig(const ProcessingConfig& config)
{
    // Passing this test is not enough: a phone array with blocks of 512 gets through here and is
    // turned down by the last line.
    const bool general = (config.blockSize == 512 || config.blockSize == 1024) && config.sampleRate == 48000 &&
                         !config.deviceName.empty() &&
                         (config.inputs == 3 || config.inputs == 4 || config.inputs == 8) && config.outputs == 2 &&
                         config.sampleFormat == 1 && config.interleaved == 0;
    if (!general) {
        return 1;
    }
    // Only arrays with an analysis stage can be rendered: the camera's with its eight microphones, or a
    // known phone array with its own microphone count at the encoder's block.
    if (microphoneArrayKind(config.deviceName) < kPhoneKind) {
        return config.inputs == 8 ? 0 : 1;
    }
    return mic_array_check(config.deviceName.c_str(), config.inputs) == 0 && config.blockSize == kPhoneBlock ? 0 : 1;
}

void SpacProcessorLC::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    for (int i = 0; i < config()->inputs; ++i) {
        // mic_order says which slot a camera channel belongs in: a value of 5 at index 0 puts
        // channel 0 in slot 5. Only pointers are stored, so the caller's buffers must stay valid
        // until processBlock has read them.
        const size_t slot =
            phone ? static_cast<size_t>(i) : static_cast<size_t>(spacConfig->mic_order[static_cast<size_t>(i)]);
        inputPointers[slot] = channelBuffers[i];
        if (analysisStft) {
            analysisStft->inputs[slot] = channelBuffers[i];
        }
    }
}

int SpacProcessorLC::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 0.7f;
        renderChannels = 36;
        diffuseChannels = 8;
        const int kind = microphoneArrayKind(config.deviceName);
        const int inputs = config.inputs;
        const int block = config.blockSize;
        // Two blocks per transform, hence block + 1 bins from zero to half the sample rate: 1024
        // and 513 for blocks of 512.
        const int fftSize = 2 * block;
        phone = kind == kPhoneKind;

        // Each create call reports through its pointer argument, and the result goes to its owner
        // at once. The raw pointer stays only for the null tests and later calls, so a failure or
        // exception further down leaks nothing.
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        gainStage.reset(g);
        direction_table* d = nullptr;
        direction_table_create(&d, kBands);
        directions.reset(d);
        if (!g || !d) {
            releaseState();
            return 1;
        }
        inputPointers.assign(static_cast<size_t>(inputs), nullptr);
        ears.assign(2, std::vector<float>(static_cast<size_t>(block), 0.0f));
        earPointers = {ears[0].data(), ears[1].data()};

        std::vector<float> frequencies(kBands), eq(kBands), azimuths(static_cast<size_t>(inputs)),
            elevations(azimuths.size());
        if (!phone) {
            StftAnalysis* a = nullptr;
            stft_analysis_create(&a, fftSize, block, inputs);
            analysisStft.reset(a);
            spac_buffers* b = nullptr;
            spac_buffers_create(&b, inputs, renderChannels, fftSize, block, diffuseChannels, kBands);
            buffers.reset(b);
            spac_config* c = nullptr;
            spac_config_create(&c, kBands, inputs, renderChannels, 20, fftSize, kind, config.sampleRate);
            spacConfig.reset(c);
            spac_analyser* an = nullptr;
            spac_analyser_create(&an, inputs, kBands, block + 1, 13, 28, kind, 4);
            analyser.reset(an);
            if (!a || !b || !c || !an || spac_config_compute_directions(c) != 0) {
                releaseState();
                return 1;
            }
            // Angles in radians from Cartesian positions: x = 1, y = 0, z = 1 gives azimuth 0 and
            // elevation pi/4. atan2 also copes with x = 0, where a plain quotient would divide by
            // zero.
            for (size_t m = 0; m < azimuths.size(); ++m) {
                const float x = c->mic_x[m], y = c->mic_y[m], z = c->mic_z[m];
                azimuths[m] = std::atan2(y, x);
                elevations[m] = std::atan2(z, std::sqrt(x * x + y * y));
            }
            // Base curve all 1, times the array equaliser of the SPAC core for this array.
            float direct[kBands], diffuse[kBands];
            spac_synth_builtin_curves(kind, direct, diffuse, eq.data());
            // The upper edge of a band lies half a bin above its last bin, midway to the next
            // band. With a last bin of 10 and a 1024-point transform at 48000 Hz this is 10.5 *
            // 46.875 = 492.2 Hz.
            for (int band = 0; band < kBands; ++band) {
                frequencies[static_cast<size_t>(band)] =
                    (static_cast<float>(c->band_last_bin[static_cast<size_t>(band)]) + 0.5f) *
                    static_cast<float>(config.sampleRate) / static_cast<float>(fftSize);
            }
        } else {
            spac_encoder* e = nullptr;
            spac_encoder_create_for_device(&e, config.deviceName.c_str());
            encoder.reset(e);
            if (!e) {
                releaseState();
                return 1;
            }
            std::vector<float> centres(kBands), radii(azimuths.size());
            spac_encoder_band_upper_edges(e, frequencies.data(), kBands);
            spac_encoder_band_centres(e, centres.data(), kBands);
            spac_encoder_mic_positions(e, azimuths.data(), elevations.data(), radii.data(), inputs);
            spac_encoder_eq_for_frequencies(e, eq.data(), centres.data(), kBands);
        }

        lc_band_config* bc = nullptr;
        lc_band_config_create(&bc, inputs, block, kBands, frequencies.data(), 48000.0f);
        bandConfig.reset(bc);
        if (!bc) {
            releaseState();
            return 1;
        }
        lc_spac_synth* s = nullptr;
        lc_spac_synth_create(&s, bc, eq.data());
        synth.reset(s);
        lc_analysis_filterbank* a = nullptr;
        lc_analysis_filterbank_create(&a, bc, 1);
        analysis.reset(a);
        lc_synthesis_filterbank* f = nullptr;
        lc_synthesis_filterbank_create(&f, bc);
        synthesis.reset(f);
        lc_directions* ld = nullptr;
        lc_directions_create(&ld, inputs, azimuths.data(), elevations.data(), phone ? 1 : 0);
        lcDirections.reset(ld);
        if (!s || !a || !f || !ld) {
            releaseState();
            return 1;
        }
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

int SpacProcessorLC::processBlock()
{
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    const float y = static_cast<float>(values.yaw), p = static_cast<float>(values.pitch),
                r = static_cast<float>(values.roll);
    // Must come before the pair is used, since it picks the two microphones for the current head
    // angles.
    lc_directions_update(lcDirections.get(), y, p, r);
    int pair[2] = {lcDirections->left, lcDirections->right};
    const int inputs = config()->inputs;
    // Both branches write directions, which lc_render_block reads below, so one of them has to run
    // first. For three microphones the fourth encoder pointer is null, because inputPointers then
    // has no index 3.
    if (!phone) {
        stft_analysis_process(analysisStft.get(), buffers->input_spectra.data(), inputs, values.mute, nullptr);
        spac_analyser_process(analyser.get(), directions.get(), spacConfig.get(), buffers->input_spectra.data());
    } else {
        // The encoder's microphone numbering runs the other way round from the device's channels.
        const float* in[kSpacEncoderMaxMics] = {inputPointers[2], inputPointers[1], inputPointers[0],
                                                inputs == 4 ? inputPointers[3] : nullptr};
        spac_encoder_process(encoder.get(), directions.get(), in, inputs);
        // With mirrored set, the left and right microphones trade places: a pair of 0 and 2
        // becomes 2 and 0.
        if (encoder->params.mirrored != 0) {
            std::swap(pair[0], pair[1]);
        }
    }
    lc_render_block(bandConfig.get(), analysis.get(), synth.get(), synthesis.get(), inputPointers.data(),
                    directions.get(), pair, y, p, r, earPointers.data());
    const int block = config()->blockSize;
    // Mute becomes a gain of 0 while the chain above keeps running, so the filter banks still see
    // each block. A user gain of 0.5 is applied as 0.7 * 0.5 = 0.35.
    gain_stage_process(gainStage.get(), earPointers.data(),
                       values.mute ? 0.0f : outputScale * static_cast<float>(values.gain), block, values.agcMode != 0);
    interleaveStereo(ears[0].data(), ears[1].data(), block, outputs[0]);
    return 0;
}
