#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct ChannelGains;

// Pans positioned input channels into first-order spherical-harmonic channels (ACN order W, Y, Z, X,
// SN3D). A change of direction, gain or mute fades linearly over exactly one block and reaches the
// new gains on the block's last sample. Owned by one processor and used on its audio thread only;
// sh_encoder_set_direction must not overlap sh_encoder_process on the same encoder.
struct sh_encoder
{
    int32_t inputs;
    int32_t channels; // (order + 1)^2: 1 or 4
    int32_t blockSize;
    std::vector<float> currentGains;            // [input x channels + channel]
    std::vector<float> targetGains;             // [input x channels + channel]
    std::vector<std::vector<float>> currentSum; // per channel, blockSize samples
    std::vector<std::vector<float>> targetSum;  // per channel, blockSize samples
    std::vector<float> fadeIn;                  // (k + 1) / blockSize
    std::vector<float> fadeOut;                 // 1 - fadeIn
    // Per input: above 0 divides the input's gain by its distance (at least 0.25). Written directly by
    // the owner before it sets the input's direction.
    std::vector<int32_t> distanceSwitch;
};

// Angles in radians; every input starts at the SN3D gains of its direction with gain 1. Leaves out
// null for an order other than 0 or 1, no inputs or a block size below 1.
void sh_encoder_create(sh_encoder** out, int inputs, int order, int blockSize, const float* azimuths,
                       const float* elevations);
// New target gains of one input from its channel gain, mute flag and, with the distance switch set,
// its distance.
void sh_encoder_set_direction(sh_encoder* encoder, const ChannelGains* channelGains, int index, float azimuthDeg,
                              float elevationDeg, float distance);
// One block: inputs[inputs] of blockSize samples in, outputs[channels] of blockSize samples out.
void sh_encoder_process(sh_encoder* encoder, const float* const* inputs, float* const* outputs);
void sh_encoder_free(sh_encoder* encoder);

struct ShEncoderDeleter
{
    void operator()(sh_encoder* encoder) const { sh_encoder_free(encoder); }
};
using ShEncoderPtr = std::unique_ptr<sh_encoder, ShEncoderDeleter>;
