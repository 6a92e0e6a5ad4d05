#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One gain and one switch-off flag per input channel, with the effective gain (0 while off) kept ready
// for the renderers. No lock: each setter updates its entries with single aligned stores, and the
// renderers read the effective gains once per block.
struct ChannelGains
{
    std::vector<float> gain;
    std::vector<int16_t> off;
    std::vector<float> effective;
    int32_t channelCount;
};

void channel_gains_create(ChannelGains** out, int channelCount);
int channel_gains_is_valid(const ChannelGains* state);
double channel_gains_get_gain(const ChannelGains* state, int index);
void channel_gains_set_gain(ChannelGains* state, int index, double gain);
int16_t channel_gains_get_flag(const ChannelGains* state, int index);
void channel_gains_set_flag(ChannelGains* state, int index, int16_t flag);
// The effective gains, or null for an invalid state.
const float* channel_gains_data(const ChannelGains* state);
void channel_gains_free(ChannelGains* state);

struct ChannelGainsDeleter
{
    void operator()(ChannelGains* state) const { channel_gains_free(state); }
};
using ChannelGainsPtr = std::unique_ptr<ChannelGains, ChannelGainsDeleter>;
