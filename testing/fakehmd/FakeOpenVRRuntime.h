#pragma once

#include "OpenVRRuntime.h"

#include <QImage>
#include <memory>

class FakeHmd;

// The OpenVR shape of a fake headset: the API entry points, the system interface (a headset at
// index 2 among 16 tracked devices, a scripted eye size and symmetric eye projections with the
// scripted eye offsets) and the compositor (poses from the scripted head, submissions read back).
// Called from the GUI thread (installation) and the render thread (everything else).
class FakeOpenVRRuntime : public vr::OpenVRRuntime, public vr::IVRSystem_015, public vr::IVRCompositor_019
{
public:
    static constexpr uint32_t HeadsetIndex = 2;

    explicit FakeOpenVRRuntime(std::shared_ptr<FakeHmd> hmd);
    ~FakeOpenVRRuntime() override;

    bool isRuntimeInstalled() override;
    uint32_t initInternal(vr::EVRInitError* error, vr::EVRApplicationType type) override;
    void shutdownInternal() override;
    bool isInterfaceVersionValid(const char* version) override;
    void* genericInterface(const char* version, vr::EVRInitError* error) override;

    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) override;
    vr::HmdMatrix44_t GetProjectionMatrix(vr::EVREye eye, float nearZ, float farZ) override;
    vr::HmdMatrix34_t GetEyeToHeadTransform(vr::EVREye eye) override;
    vr::ETrackedDeviceClass GetTrackedDeviceClass(uint32_t deviceIndex) override;

    vr::EVRCompositorError WaitGetPoses(vr::TrackedDevicePose_t* renderPoseArray, uint32_t renderPoseArrayCount,
                                        vr::TrackedDevicePose_t* gamePoseArray, uint32_t gamePoseArrayCount) override;
    vr::EVRCompositorError Submit(vr::EVREye eye, const vr::Texture_t* texture, const vr::VRTextureBounds_t* bounds,
                                  vr::EVRSubmitFlags flags) override;
    void PostPresentHandoff() override;

    // The device-to-absolute matrix of a head rotation.
    static vr::HmdMatrix34_t poseMatrix(const QQuaternion& q);

private:
    std::shared_ptr<FakeHmd> hmd;
    uint32_t token = 0;
    bool initialised = false;
    QImage pending[2];
    long long frames = 0;
};
