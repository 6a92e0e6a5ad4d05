/*
 * Stores the three head angles independently and unchanged, without wrapping or clamping, so 370
 * degrees reads back as 370; each call returns 0.
 */
#include "ListenerControl.h"

int ListenerControl::yaw(double* out)
{
    *out = yawDeg;
    return 0;
}

int ListenerControl::pitch(double* out)
{
    *out = pitchDeg;
    return 0;
}

int ListenerControl::roll(double* out)
{
    *out = rollDeg;
    return 0;
}

int ListenerControl::setYaw(double value)
{
    yawDeg = value;
    return 0;
}

int ListenerControl::setPitch(double value)
{
    pitchDeg = value;
    return 0;
}

int ListenerControl::setRoll(double value)
{
    rollDeg = value;
    return 0;
}
