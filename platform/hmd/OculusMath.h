#pragma once

#include "OculusRuntime.h"

// The two helpers of the Oculus interface library the Rift back end uses: an eye's projection
// from its field of view, and the eye poses of a head pose. Plain math, no runtime needed.

struct ovrMatrix4f
{
    float M[4][4] = {};
};

// For OpenGL's clip range (z from -1 to 1), with a right-handed view space looking down -z.
constexpr unsigned ovrProjection_ClipRangeOpenGL = 0x08;

ovrMatrix4f ovrMatrix4f_Projection(ovrFovPort fov, float znear, float zfar, unsigned projectionModFlags);
// outEyePoses[e] = the head pose moved by the head-to-eye offset e in the head's frame.
void ovr_CalcEyePoses(ovrPosef headPose, const ovrVector3f hmdToEyeOffset[2], ovrPosef outEyePoses[2]);
