/*
 * Builds a projection matrix from field-of-view tangents, and places two eyes by turning their
 * offsets with the head before adding the head position.
 */
#include "OculusMath.h"

namespace {

// Rotates v by q without building a matrix; the formula holds only for a unit quaternion.
ovrVector3f rotate(const ovrQuatf& q, const ovrVector3f& v)
{
    // v + 2w (q x v) + 2 q x (q x v)
    const float cx = q.y * v.z - q.z * v.y;
    const float cy = q.z * v.x - q.x * v.z;
    const float cz = q.x * v.y - q.y * v.x;
    const float ccx = q.y * cz - q.z * cy;
    const float ccy = q.z * cx - q.x * cz;
    const float ccz = q.x * cy - q.y * cx;
    return {v.x + 2 * (q.w * cx + ccx), v.y + 2 * (q.w * cy + ccy), v.z + 2 * (q.w * cz + ccz)};
}

} // namespace

ovrMatrix4f ovrMatrix4f_Projection(ovrFovPort fov, float znear, float zfar, unsigned projectionModFlags)
{
    // An asymmetric frustum through the four tangents.
    const float xScale = 2.0f / (fov.LeftTan + fov.RightTan);
    // Shifts an off-centre view: with LeftTan 1 and RightTan 0.5, xScale is 1.333 and xOffset
    // 0.333, so at depth 1 x = -1 lands on -1 and x = 0.5 on 1.
    const float xOffset = (fov.LeftTan - fov.RightTan) * xScale * 0.5f;
    const float yScale = 2.0f / (fov.UpTan + fov.DownTan);
    const float yOffset = (fov.UpTan - fov.DownTan) * yScale * 0.5f;
    ovrMatrix4f m;
    m.M[0][0] = xScale;
    m.M[0][2] = -xOffset;
    m.M[1][1] = yScale;
    m.M[1][2] = yOffset;
    // After the divide by w, the near plane lands on -1 here and on 0 in the other branch; the far
    // plane lands on 1 in both.
    if (projectionModFlags & ovrProjection_ClipRangeOpenGL) {
        m.M[2][2] = -(zfar + znear) / (zfar - znear);
        m.M[2][3] = -2.0f * zfar * znear / (zfar - znear);
    } else {
        m.M[2][2] = -zfar / (zfar - znear);
        m.M[2][3] = -zfar * znear / (zfar - znear);
    }
    // Makes w equal to -z, the distance in front of the eye.
    m.M[3][2] = -1.0f;
    return m;
}

void ovr_CalcEyePoses(ovrPosef headPose, const ovrVector3f hmdToEyeOffset[2], ovrPosef outEyePoses[2])
{
    for (int eye = 0; eye < 2; ++eye) {
        const ovrVector3f moved = rotate(headPose.Orientation, hmdToEyeOffset[eye]);
        outEyePoses[eye].Orientation = headPose.Orientation;
        outEyePoses[eye].Position = {headPose.Position.x + moved.x, headPose.Position.y + moved.y,
                                     headPose.Position.z + moved.z};
    }
}
