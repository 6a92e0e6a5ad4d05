#pragma once

#include <QMatrix4x4>

// The head's yaw, pitch and roll (radians) from an orientation matrix, accumulated over updates:
// yaw without wrapping (a turn through its seam steps by a full turn), pitch and roll wrapped, so
// that they stay continuous. A plain value.
class HeadAngles
{
public:
    struct Quaternion
    {
        double w = 1;
        double x = 0;
        double y = 0;
        double z = 0;
    };
    struct Euler
    {
        double yaw = 0;
        double pitch = 0;
        double roll = 0;
    };

    // The rotation of a matrix by the trace method (of the matrix as given).
    static Quaternion quaternionOf(const QMatrix4x4& m);
    static Euler eulerOf(const Quaternion& q);

    // Adds the step from the last angles to those of the orientation matrix.
    void update(const QMatrix4x4& orientation);

    double totalYaw = 0;
    double totalPitch = 0;
    double totalRoll = 0;
    double lastYaw = 0;
    double lastPitch = 0;
    double lastRoll = 0;
};
