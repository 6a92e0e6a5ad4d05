/*
 * Renders received microphone channels to two ears, but makes its DSP objects only once the stream
 * has described itself. allocate just prepares the input pointers and registers as an observer;
 * metadataConfigChanged then has build create the chain for the announced bands, curves and
 * microphone angles. configured is the gate between the two: it is true only while a complete
 * chain exists, and processBlock and registerTraces check it first. Each new configuration throws
 * the old chain away, whereas the input pointers outlive it.
 */
#include "SpacSynthesisProcessorLC.h"

#include "RendererControlValues.h"
#include "StereoInterleave.h"
#include "gain/AgcTraces.h"

#include <algorithm>

SpacSynthesisProcessorLC::SpacSynthesisProcessorLC() = default;

SpacSynthesisProcessorLC::~SpacSynthesisProcessorLC()
{
    deinit();
}

void SpacSynthesisProcessorLC::deinit()
{
    if (!isInitialized()) {
        return;
    }
    if (controls.synthesisMetadata) {
        controls.synthesisMetadata->removeObserver(this);
    }
    releaseState();
    // Cleared here and not in releaseState, which also runs on each configuration change and must
    // leave the pointers from setInput alone.
    inputPointers.clear();
    releaseControls();
    setInitialized(false);
}

void SpacSynthesisProcessorLC::releaseState()
{
    configured = false;
    spacConfig.reset();
    directions.reset();
    lcDirections.reset();
    analysis.reset();
    synthesis.reset();
    synth.reset();
    bandConfig.reset();
    gainStage.reset();
    ears.clear();
    earPointers.clear();
}

int SpacSynthesisProcessorLC::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = (config.blockSize == 512 || config.blockSize == 1024) && config.sampleRate == 48000 &&
                          config.deviceName.empty() &&
                          (config.inputs == 2 || config.inputs == 4 || config.inputs == 8) && config.outputs == 2 &&
                          config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

int SpacSynthesisProcessorLC::allocate(const ProcessingConfig& config)
{
    releaseState();
    outputScale = 0.7f;
    inputPointers.assign(static_cast<size_t>(config.inputs), nullptr);
    if (!controls.synthesisMetadata) {
        return 1;
    }
    controls.synthesisMetadata->setObserver(this);
    return 0;
}

void SpacSynthesisProcessorLC::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Works before the first configuration too, since the list is sized in allocate. The caller
    // must pass at least as many channels as were configured.
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
}

void SpacSynthesisProcessorLC::metadataConfigChanged(int bandCount, int channelCount)
{
    // Runs before the checks, so even a rejected configuration ends the old chain: an
    // eight-channel processor told of four channels returns -1 from processBlock until a fitting
    // one arrives.
    releaseState();
    // Only 32 bands of this processor's own channel count can be rendered.
    if (!isInitialized() || bandCount != kBands || channelCount != config()->inputs) {
        return;
    }
    // An exception from build ends here and counts as a failed configuration; it does not reach
    // the metadata control.
    try {
        configured = build(channelCount);
    } catch (...) {
        configured = false;
    }
    if (!configured) {
        releaseState();
    }
}

bool SpacSynthesisProcessorLC::build(int channels)
{
    // The this-> is needed because the reference has the same name as the method and hides it.
    const ProcessingConfig& config = *this->config();
    renderChannels = 36;
    spac_config* c = nullptr;
    spac_config_create(&c, kBands, channels, renderChannels, 20, 1024, 1, config.sampleRate);
    spacConfig.reset(c);
    if (!c) {
        return false;
    }
    const MetadataConfig& received = *controls.synthesisMetadata->metadataConfig();
    std::vector<float> frequencies(kBands), direct(kBands), diffuse(kBands);
    std::vector<float> azimuths(static_cast<size_t>(channels)), elevations(azimuths.size()), radii(azimuths.size());
    // These calls fill plain arrays sized by kBands and channels. metadataConfigChanged has
    // compared both with the announced counts, and that check must stay ahead of build.
    received.bandFrequencies(frequencies.data());
    received.curves(direct.data(), diffuse.data());
    received.channelDirections(azimuths.data(), elevations.data(), radii.data());

    lc_band_config* bc = nullptr;
    lc_band_config_create(&bc, channels, config.blockSize, kBands, frequencies.data(),
                          static_cast<float>(config.sampleRate));
    bandConfig.reset(bc);
    if (!bc) {
        return false;
    }
    // Curve 2 of the stream is the renderer's band equaliser.
    lc_spac_synth* s = nullptr;
    lc_spac_synth_create(&s, bc, diffuse.data());
    synth.reset(s);
    lc_analysis_filterbank* a = nullptr;
    lc_analysis_filterbank_create(&a, bc, 1);
    analysis.reset(a);
    lc_synthesis_filterbank* f = nullptr;
    lc_synthesis_filterbank_create(&f, bc);
    synthesis.reset(f);
    lc_directions* ld = nullptr;
    lc_directions_create(&ld, channels, azimuths.data(), elevations.data(), 0);
    lcDirections.reset(ld);
    direction_table* d = nullptr;
    direction_table_create(&d, kBands);
    directions.reset(d);
    GainStage* g = nullptr;
    gain_stage_create(&g, config.sampleRate, config.outputs);
    gainStage.reset(g);
    if (!s || !a || !f || !ld || !d || !g) {
        return false;
    }
    ears.assign(2, std::vector<float>(static_cast<size_t>(config.blockSize), 0.0f));
    earPointers = {ears[0].data(), ears[1].data()};
    return true;
}

void SpacSynthesisProcessorLC::registerTraces(TraceRegistry* registry)
{
    // Without a configuration gainStage is empty, so a call that early registers nothing.
    if (!configured || !registry) {
        return;
    }
    agc_register_trace(gainStage.get(), registry);
}

int SpacSynthesisProcessorLC::processBlock()
{
    if (!configured) {
        return -1;
    }
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    if (const MetadataFrame* frame = controls.synthesisMetadata->metadata()) {
        // Only a frame with 32 bands fits the table; otherwise no parameters are written to it for
        // this block.
        if (frame->bandCount == kBands && frame->directionCount > 0) {
            frame->parameters(directions->azimuth.data(), directions->elevation.data(), directions->directness.data());
        }
    }
    const float y = static_cast<float>(values.yaw), p = static_cast<float>(values.pitch),
                r = static_cast<float>(values.roll);
    // Chooses the left and right microphones for these head angles, so pair is read after it.
    lc_directions_update(lcDirections.get(), y, p, r);
    const int pair[2] = {lcDirections->left, lcDirections->right};
    lc_render_block(bandConfig.get(), analysis.get(), synth.get(), synthesis.get(), inputPointers.data(),
                    directions.get(), pair, y, p, r, earPointers.data());
    const int block = config()->blockSize;
    // Muting only sets the gain to 0; the filter banks have run by then and stay in step with the
    // input.
    gain_stage_process(gainStage.get(), earPointers.data(),
                       values.mute ? 0.0f : outputScale * static_cast<float>(values.gain), block, values.agcMode != 0);
    interleaveStereo(ears[0].data(), ears[1].data(), block, outputs[0]);
    return 0;
}
