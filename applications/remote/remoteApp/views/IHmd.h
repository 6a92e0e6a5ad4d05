#pragma once

#include "HmdRenderTarget.h"

#include <QMatrix4x4>
#include <functional>
#include <memory>

// The eye targets of a back end that has shut down, and what of its runtime must close after them.
// Deleting it deletes the targets' GL objects, then runs the closing step, so it is deleted on the
// render thread with the GL context that made the targets current.
class RetiredEyeTargets
{
public:
    RetiredEyeTargets(std::unique_ptr<HmdRenderTarget> left, std::unique_ptr<HmdRenderTarget> right,
                      std::function<void()> closeAfterwards = {})
        : eyes{std::move(left), std::move(right)}
        , afterwards(std::move(closeAfterwards))
    {
    }
    ~RetiredEyeTargets()
    {
        eyes[0].reset();
        eyes[1].reset();
        if (afterwards) {
            afterwards();
        }
    }
    RetiredEyeTargets(const RetiredEyeTargets&) = delete;
    RetiredEyeTargets& operator=(const RetiredEyeTargets&) = delete;

private:
    std::unique_ptr<HmdRenderTarget> eyes[2];
    std::function<void()> afterwards;
};

// A headset back end: one headset runtime, its session and one render target per eye. Presence
// and installation are asked on the GUI thread, and so may shutdown be (a poll, a view or the
// device going away); everything else runs on the render thread with the view's GL context
// current. The headset device serialises all calls with its recursive mutex.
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
    // Closes the back end and hands back its eye targets (null when it has none) with whatever of
    // the runtime must close after them, since the caller may not have their GL context current.
    [[nodiscard]] virtual std::unique_ptr<RetiredEyeTargets> shutdown() = 0;
    virtual void recenterPose() = 0;
    // Makes the eye's target the GL draw framebuffer with a matching viewport.
    virtual void bindEyeTarget(int eye) = 0;
    // Hands both eye images to the runtime.
    virtual void submitFrame() = 0;
    // Reads the head pose and rebuilds the orientation matrix.
    virtual void updateTracking() = 0;
    virtual QMatrix4x4 headOrientation() = 0;
};
