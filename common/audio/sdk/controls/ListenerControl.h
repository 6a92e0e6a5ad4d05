#pragma once

#include "IListenerControl.h"

// The listener's yaw, pitch and roll in degrees; a plain store the renderer reads once per block. Set on
// the processing thread between blocks.
class ListenerControl : public vrprocessor::IListenerControl
{
public:
    int yaw(double* out) override;
    int pitch(double* out) override;
    int roll(double* out) override;
    int setYaw(double value) override;
    int setPitch(double value) override;
    int setRoll(double value) override;

private:
    double yawDeg = 0.0;
    double pitchDeg = 0.0;
    double rollDeg = 0.0;
};
