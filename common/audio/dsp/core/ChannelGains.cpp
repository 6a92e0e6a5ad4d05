/*
 * Keeps a gain and an off flag per channel and derives from them the gain that is actually
 * applied. Both setters recompute that third value at once, so readers of the data pointer need
 * not look at the flag. The accessors check state and index first, so a null state or a bad index
 * yields zero or no change.
 */
#include "ChannelGains.h"

#include <memory>

namespace {

bool inRange(const ChannelGains* state, int index)
{
    return channel_gains_is_valid(state) && index >= 0 && index < state->channelCount;
}

} // namespace

void channel_gains_create(ChannelGains** out, int channelCount)
{
    auto state = std::make_unique<ChannelGains>();
    // A negative count becomes zero channels, which still passes the validity check.
    const size_t count = channelCount > 0 ? static_cast<size_t>(channelCount) : 0;
    state->channelCount = static_cast<int32_t>(count);
    state->gain.assign(count, 1.0f);
    state->off.assign(count, 0);
    state->effective.assign(count, 1.0f);
    *out = state.release();
}

int channel_gains_is_valid(const ChannelGains* state)
{
    return state && state->gain.size() == static_cast<size_t>(state->channelCount) &&
                   state->off.size() == static_cast<size_t>(state->channelCount) &&
                   state->effective.size() == static_cast<size_t>(state->channelCount)
               ? 1
               : 0;
}

double channel_gains_get_gain(const ChannelGains* state, int index)
{
    return inRange(state, index) ? static_cast<double>(state->gain[static_cast<size_t>(index)]) : 0.0;
}

void channel_gains_set_gain(ChannelGains* state, int index, double gain)
{
    if (!inRange(state, index)) {
        return;
    }
    const size_t k = static_cast<size_t>(index);
    state->gain[k] = static_cast<float>(gain);
    // The stored gain survives switching off: setting 0.5 while off leaves the effective gain at
    // 0, and clearing the flag brings back 0.5.
    state->effective[k] = state->off[k] ? 0.0f : state->gain[k];
}

int16_t channel_gains_get_flag(const ChannelGains* state, int index)
{
    return inRange(state, index) ? state->off[static_cast<size_t>(index)] : int16_t(0);
}

void channel_gains_set_flag(ChannelGains* state, int index, int16_t flag)
{
    if (!inRange(state, index)) {
        return;
    }
    const size_t k = static_cast<size_t>(index);
    state->off[k] = flag;
    state->effective[k] = flag ? 0.0f : state->gain[k];
}

// The pointer refers to live storage, so later setter calls show through it, and it ends with the
// state.
const float* channel_gains_data(const ChannelGains* state)
{
    return channel_gains_is_valid(state) ? state->effective.data() : nullptr;
}

void channel_gains_free(ChannelGains* state)
{
    delete state;
}
