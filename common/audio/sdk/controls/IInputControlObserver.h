#pragma once

// The owner of an input control's per-channel state (the processor), asked by the control.
class IInputControlObserver
{
public:
    virtual ~IInputControlObserver() = default;
    virtual void channelGain(int index, double* out) = 0;
    virtual void setChannelGain(int index, double gain) = 0;
    virtual void channelMute(int index, bool* out) = 0;
    virtual void setChannelMute(int index, bool mute) = 0;
};

class IInputControlObservable
{
public:
    virtual ~IInputControlObservable() = default;
    // One observer at a time; removeObserver clears it only when it is the current one.
    virtual void setObserver(IInputControlObserver* observer) = 0;
    virtual void removeObserver(IInputControlObserver* observer) = 0;
};
