#pragma once

namespace vrprocessor {

// The listener's head orientation in degrees, read by the renderers at the start of every block.
class IListenerControl
{
public:
    virtual int yaw(double* out) = 0;
    virtual int pitch(double* out) = 0;
    virtual int roll(double* out) = 0;
    virtual int setYaw(double yaw) = 0;
    virtual int setPitch(double pitch) = 0;
    virtual int setRoll(double roll) = 0;
    virtual ~IListenerControl() = default;
};

} // namespace vrprocessor
