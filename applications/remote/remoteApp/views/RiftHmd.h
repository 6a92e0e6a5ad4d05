#pragma once

#include "IHmd.h"
#include "OculusRuntime.h"

#include <memory>

class RiftRenderTarget;

// The back end on the Oculus PC runtime. State 0 closed, 1 open, 2 open and tracking: binding
// needs 1 or 2, submission and recentring need 2. Runs on the threads IHmd names, serialised by
// the headset device.
class RiftHmd : public IHmd
{
public:
    RiftHmd();
    ~RiftHmd() override;

    bool isRuntimeInstalled() override;
    bool isHmdPresent() override;
    void init() override;
    QMatrix4x4 eyeProjection(int eye) override;
    std::unique_ptr<RetiredEyeTargets> shutdown() override;
    void recenterPose() override;
    void bindEyeTarget(int eye) override;
    void submitFrame() override;
    void updateTracking() override;
    QMatrix4x4 headOrientation() override;

    int state() const { return currentState; }
    long long frameIndex() const { return frame; }
    const RiftRenderTarget* eyeTarget(int eye) const;

private:
    ovrSession session = nullptr;
    ovrHmdDesc hmdDesc;
    ovrEyeRenderDesc eyeRenderDesc[2];
    std::unique_ptr<RiftRenderTarget> eyeTargets[2];
    QMatrix4x4 projections[2];
    long long frame = 0;
    QMatrix4x4 orientation;
    ovrPosef eyePoses[2];
    double sensorSampleTime = 0;
    int currentState = 0;
    // Sessions of this back end not destroyed yet: one closes only after its swap chains, on the
    // render thread, so a new one may open first. The runtime is shut down with the last.
    std::shared_ptr<int> openSessions = std::make_shared<int>(0);
};
