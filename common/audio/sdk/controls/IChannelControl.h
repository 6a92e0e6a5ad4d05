#pragma once

namespace vrprocessor {

// Master and per-channel gain and mute of a processor's inputs or outputs. 0 success, 1 refused.
class IChannelControl
{
public:
    virtual int gain(double* out) = 0;
    virtual int setGain(double gain) = 0;
    virtual int channelGain(int index, double* out) = 0;
    virtual int setChannelGain(int index, double gain) = 0;
    virtual int mute(bool* out) = 0;
    virtual int setMute(bool mute) = 0;
    virtual int channelMute(int index, bool* out) = 0;
    virtual int setChannelMute(int index, bool mute) = 0;
    virtual ~IChannelControl() = default;
};

class IInputChannelControl : public IChannelControl
{
};

class IOutputChannelControl : public IChannelControl
{
};

} // namespace vrprocessor
