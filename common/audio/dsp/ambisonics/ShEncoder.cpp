/*
 * Mixes every input into one or four spherical-harmonic channels through a gain matrix held twice,
 * as current and target gains. sh_encoder_set_direction rewrites one input's row of the target
 * only; sh_encoder_process mixes with both matrices, cross-fades the two sums and then makes the
 * target current. Several changes to an input between two blocks therefore collapse into the last
 * one.
 */
#include "ShEncoder.h"

#include "ambisonics/ShCommon.h"
#include "core/ChannelGains.h"
#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>

void sh_encoder_create(sh_encoder** out, int inputs, int order, int blockSize, const float* azimuths,
                       const float* elevations)
{
    *out = nullptr;
    const int channels = sh_channel_count(order);
    if (channels == 0 || inputs < 1 || blockSize < 1) {
        return;
    }
    // The unique_ptr owns the encoder until it is complete, so an allocation that throws below
    // frees it and leaves *out null.
    auto encoder = std::make_unique<sh_encoder>();
    encoder->inputs = inputs;
    encoder->channels = channels;
    encoder->blockSize = blockSize;
    const size_t gainCount = static_cast<size_t>(inputs) * static_cast<size_t>(channels);
    encoder->currentGains.assign(gainCount, 0.0f);
    for (int i = 0; i < inputs; ++i) {
        sh_sn3d_gains(1.0f, azimuths[i], elevations[i], channels,
                      encoder->currentGains.data() + static_cast<size_t>(i) * static_cast<size_t>(channels));
    }
    encoder->targetGains = encoder->currentGains;
    const size_t block = static_cast<size_t>(blockSize);
    encoder->currentSum.assign(static_cast<size_t>(channels), std::vector<float>(block, 0.0f));
    encoder->targetSum.assign(static_cast<size_t>(channels), std::vector<float>(block, 0.0f));
    sh_fade_tables(blockSize, encoder->fadeIn, encoder->fadeOut);
    encoder->distanceSwitch.assign(static_cast<size_t>(inputs), 0);
    *out = encoder.release();
}

void sh_encoder_set_direction(sh_encoder* encoder, const ChannelGains* channelGains, int index, float azimuthDeg,
                              float elevationDeg, float distance)
{
    float g = static_cast<float>(channel_gains_get_gain(channelGains, index));
    if (encoder->distanceSwitch[static_cast<size_t>(index)] > 0) {
        // The floor limits the boost to 4 times: distance 0.1 divides by 0.25, distance 2 halves
        // the gain.
        g /= std::max(0.25f, distance);
    }
    if (channel_gains_get_flag(channelGains, index) != 0) {
        // Muting only zeroes the target, so the input fades out over the next block.
        g = 0.0f;
    }
    const float toRadians = 3.1415927f / 180.0f;
    sh_sn3d_gains(g, azimuthDeg * toRadians, elevationDeg * toRadians, encoder->channels,
                  encoder->targetGains.data() + static_cast<size_t>(index) * static_cast<size_t>(encoder->channels));
}

void sh_encoder_process(sh_encoder* encoder, const float* const* inputs, float* const* outputs)
{
    const int n = encoder->blockSize;
    const int channels = encoder->channels;
    for (int c = 0; c < channels; ++c) {
        float* current = encoder->currentSum[static_cast<size_t>(c)].data();
        float* target = encoder->targetSum[static_cast<size_t>(c)].data();
        std::fill(current, current + n, 0.0f);
        std::fill(target, target + n, 0.0f);
        for (int i = 0; i < encoder->inputs; ++i) {
            const size_t g = static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c);
            vec_scale_add(inputs[i], current, current, encoder->currentGains[g], n);
            vec_scale_add(inputs[i], target, target, encoder->targetGains[g], n);
        }
        vec_mul(current, encoder->fadeOut.data(), current, n);
        vec_mul(target, encoder->fadeIn.data(), target, n);
        // With four channels, outputs[0] is written before the inputs are read for channel 1, so
        // outputs must not overlap inputs.
        vec_add(current, target, outputs[c], n);
    }
    // Both vectors have the same size, so this copy reuses the storage and allocates nothing on
    // the audio thread.
    encoder->currentGains = encoder->targetGains;
}

void sh_encoder_free(sh_encoder* encoder)
{
    delete encoder;
}
