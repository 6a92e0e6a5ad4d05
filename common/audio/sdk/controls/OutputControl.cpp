/*
 * Stores master and per-channel gain and mute exactly as given: gains are not range-checked, and
 * master and channel values are kept apart, not combined.
 */
#include "OutputControl.h"

#include <algorithm>

// Unity gain and unmuted until set. A negative count gives no channels, so every indexed call then
// returns 1.
OutputControl::OutputControl(int channels)
    : channelGains(static_cast<size_t>(std::max(channels, 0)), 1.0)
    , channelMutes(static_cast<size_t>(std::max(channels, 0)), false)
{
}

int OutputControl::gain(double* out)
{
    *out = masterGain;
    return 0;
}

int OutputControl::setGain(double gain)
{
    masterGain = gain;
    return 0;
}

int OutputControl::channelGain(int index, double* out)
{
    if (!holds(index)) {
        return 1;
    }
    *out = channelGains[static_cast<size_t>(index)];
    return 0;
}

int OutputControl::setChannelGain(int index, double gain)
{
    if (!holds(index)) {
        return 1;
    }
    channelGains[static_cast<size_t>(index)] = gain;
    return 0;
}

int OutputControl::mute(bool* out)
{
    *out = masterMute;
    return 0;
}

int OutputControl::setMute(bool mute)
{
    masterMute = mute;
    return 0;
}

// The index test looks at channelGains only; it covers channelMutes too because the constructor
// gives both the same size. With 2 channels, index 1 is the last accepted.
int OutputControl::channelMute(int index, bool* out)
{
    if (!holds(index)) {
        return 1;
    }
    *out = channelMutes[static_cast<size_t>(index)];
    return 0;
}

int OutputControl::setChannelMute(int index, bool mute)
{
    if (!holds(index)) {
        return 1;
    }
    channelMutes[static_cast<size_t>(index)] = mute;
    return 0;
}
