/*
 * Turns the loudspeaker renderer into an ambisonic encoder by running it on a fixed virtual layout
 * and replacing its output step. allocate sets the base class up for that layout, then reads each
 * loudspeaker's direction back into a gain table; writeOutput uses the table to weight and sum the
 * loudspeaker signals of a block. The table, the channel buffers and the gain stage must therefore
 * exist before the first writeOutput.
 */
#include "LsSpacShProcessor.h"

#include <cmath>

LsSpacShProcessor::LsSpacShProcessor() = default;

LsSpacShProcessor::~LsSpacShProcessor()
{
    deinit();
}

void LsSpacShProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    // releaseState is private and not virtual in both classes, so this call frees only the
    // encoder's own buffers and gain stage.
    releaseState();
    LsSpacProcessor::deinit();
}

void LsSpacShProcessor::releaseState()
{
    speakerGains = {};
    shOutputs.clear();
    shSignals.clear();
    gainStage.reset();
}

int LsSpacShProcessor::validateConfig(const ProcessingConfig& config)
{
    const int layout = config.layoutChannels();
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 &&
                          (config.deviceName == "mk0" || config.deviceName == "mk1") && config.inputs == 8 &&
                          (config.outputs == 1 || config.outputs == 4) && (layout == 0 || layout == config.outputs) &&
                          config.sampleFormat == 1 && config.interleaved == 0;
    return accepted ? 0 : 1;
}

int LsSpacShProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    // The array goes to the 14 virtual loudspeakers; the configured layout is not used.
    ProcessingConfig speakers(config);
    speakers.outputs = kVirtualSpeakers;
    speakers.layout = std::make_unique<SpeakerLayout>(kVirtualSpeakers);
    const int status = LsSpacProcessor::allocate(speakers);
    if (status != 0) {
        return status;
    }
    try {
        for (int k = 0; k < kVirtualSpeakers; ++k) {
            // Needs the base allocate above, since the angles come from the layout it sets up.
            // Azimuth pi/2 at elevation 0 gives the gains 1, 1, 0, 0; azimuth 0 gives 1, 0, 0, 1.
            const float azimuth = speakerAzimuth(k), elevation = speakerElevation(k);
            speakerGains[static_cast<size_t>(k)] = {1.0f, std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                                                    std::cos(elevation) * std::cos(azimuth)};
        }
        shSignals.assign(static_cast<size_t>(config.outputs),
                         std::vector<float>(static_cast<size_t>(config.blockSize), 0.0f));
        // The pointers lead into the vectors of shSignals, which must not be resized while
        // shOutputs is in use.
        for (std::vector<float>& channel : shSignals) {
            shOutputs.push_back(channel.data());
        }
        GainStage* g = nullptr;
        gain_stage_create(&g, config.sampleRate, config.outputs);
        gainStage.reset(g);
        if (!g) {
            deinit();
            return 1;
        }
        return 0;
    } catch (...) {
        deinit();
        throw;
    }
}

void LsSpacShProcessor::writeOutput(float* const* channelSignals)
{
    double gain = 1.0;
    int mode = 0;
    controls.output->gain(&gain);
    controls.agc->mode(&mode);
    const int channels = config()->outputs;
    for (int c = 0; c < channels; ++c) {
        float* sh = shOutputs[static_cast<size_t>(c)];
        for (int n = 0; n < kBlock; ++n) {
            float sum = 0.0f;
            for (int k = 0; k < kVirtualSpeakers; ++k) {
                // With one output only c = 0 is made; its gains are all 1, so W is the plain sum
                // of the signals.
                sum += speakerGains[static_cast<size_t>(k)][static_cast<size_t>(c)] * channelSignals[k][n];
            }
            sh[n] = sum;
        }
    }
    // Mute is not applied here: the muted analysis makes the block silent.
    gain_stage_process(gainStage.get(), shOutputs.data(), outputScale * static_cast<float>(gain), kBlock, mode != 0);
    float* out = outputs[0];
    for (int n = 0; n < kBlock; ++n) {
        for (int c = 0; c < channels; ++c) {
            out[n * channels + c] = shOutputs[static_cast<size_t>(c)][n];
        }
    }
}
