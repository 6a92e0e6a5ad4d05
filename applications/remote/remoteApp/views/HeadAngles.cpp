/*
 * Turns an orientation matrix into a quaternion and then into angles, and adds each angle's step
 * since the previous update to a running total. The last angles start at zero, so the first update
 * adds the whole pose.
 */
#include "HeadAngles.h"

#include <cmath>

HeadAngles::Quaternion HeadAngles::quaternionOf(const QMatrix4x4& m)
{
    const double m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const double m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
    const double m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);
    Quaternion q;
    const double trace = m00 + m11 + m22;
    // Each branch first computes a component that is not small, because the other three are
    // divided by it. Identity has trace 3, so s = 2 and w = 1; a half turn about y has trace -1
    // and takes the m11 branch, where s = 4 and y = 1.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1);
        q.w = s / 2;
        q.x = (m21 - m12) / (2 * s);
        q.y = (m02 - m20) / (2 * s);
        q.z = (m10 - m01) / (2 * s);
    } else if (m00 > m11 && m00 > m22) {
        const double s = 2 * std::sqrt(1 + m00 - m11 - m22);
        q.x = s / 4;
        q.w = (m21 - m12) / s;
        q.y = (m01 + m10) / s;
        q.z = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = 2 * std::sqrt(1 + m11 - m00 - m22);
        q.y = s / 4;
        q.w = (m02 - m20) / s;
        q.x = (m01 + m10) / s;
        q.z = (m12 + m21) / s;
    } else {
        const double s = 2 * std::sqrt(1 + m22 - m00 - m11);
        q.z = s / 4;
        q.w = (m10 - m01) / s;
        q.x = (m02 + m20) / s;
        q.y = (m12 + m21) / s;
    }
    return q;
}

HeadAngles::Euler HeadAngles::eulerOf(const Quaternion& q)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    Euler e;
    // The sine of the pitch. A value that rounding takes past 1 lands in the first branch, which
    // keeps asin within its domain.
    const double p = 2 * (w * x - y * z);
    if (p < -0.999999999999 || p > 0.999999999999) {
        // Looking straight down or up: yaw and roll turn about the same axis, so roll takes it all.
        e.pitch = p < 0 ? -1.5707963267948966 : 1.5707963267948966;
        e.yaw = 0;
        e.roll = std::atan2(2 * (z * w - y * x), x * x + w * w - y * y - z * z);
    } else {
        e.yaw = -std::atan2(-2 * (y * w + x * z), z * z + w * w - y * y - x * x);
        e.pitch = std::asin(p);
        e.roll = std::atan2(2 * (z * w + y * x), y * y + w * w - x * x - z * z);
    }
    return e;
}

void HeadAngles::update(const QMatrix4x4& orientation)
{
    // Transposing a rotation inverts it, so these are the angles of the inverse turn.
    const Euler e = eulerOf(quaternionOf(orientation.transposed()));
    totalYaw += e.yaw - lastYaw;
    // Angles within half a turn of zero differ by at most a full turn, so one correction is
    // enough: roll going from 3.1 to -3.1 steps by -6.2 + 6.28318 = 0.08318.
    auto wrapped = [](double d) {
        if (d < -3.14159) {
            d += 6.28318;
        }
        if (d > 3.14159) {
            d -= 6.28318;
        }
        return d;
    };
    totalPitch += wrapped(e.pitch - lastPitch);
    totalRoll += wrapped(e.roll - lastRoll);
    lastYaw = e.yaw;
    lastPitch = e.pitch;
    lastRoll = e.roll;
}
