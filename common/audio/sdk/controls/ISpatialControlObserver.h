#pragma once

// The owner of an input spatial control's per-channel directions (the processor), asked by the control.
class ISpatialControlObserver
{
public:
    virtual ~ISpatialControlObserver() = default;
    virtual void setChannelDirection(int index, double azimuth, double elevation, double distance) = 0;
    virtual void channelDirection(int index, double* azimuth, double* elevation, double* distance) = 0;
    virtual void setChannelType(int index, int type) = 0;
};

class ISpatialControlObservable
{
public:
    virtual ~ISpatialControlObservable() = default;
    // One observer at a time; removeObserver clears it only when it is the current one.
    virtual void setObserver(ISpatialControlObserver* observer) = 0;
    virtual void removeObserver(ISpatialControlObserver* observer) = 0;
};
