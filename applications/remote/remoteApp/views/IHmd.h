#pragma once

#include <QMatrix4x4>

// A headset back end: one headset runtime, its session and one render target per eye. Presence
// and installation are asked on the GUI thread; everything else runs on the render thread with the
// view's GL context current. The headset device serialises all calls with its recursive mutex.
class IHmd
{
public:
    virtual ~IHmd() = default;

    virtual bool isRuntimeInstalled() = 0;
    virtual bool isHmdPresent() = 0;
    // Opens the runtime session and makes the eye targets.
    virtual void init() = 0;
    // Eye 0 left, 1 right.
    virtual QMatrix4x4 eyeProjection(int eye) = 0;
    // Releases the eye targets and closes the runtime.
    virtual void shutdown() = 0;
    virtual void recenterPose() = 0;
    // Makes the eye's target the GL draw framebuffer with a matching viewport.
    virtual void bindEyeTarget(int eye) = 0;
    // Hands both eye images to the runtime.
    virtual void submitFrame() = 0;
    // Reads the head pose and rebuilds the orientation matrix.
    virtual void updateTracking() = 0;
    virtual QMatrix4x4 headOrientation() = 0;
};
