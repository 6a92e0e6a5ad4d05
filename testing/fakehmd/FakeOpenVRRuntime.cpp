/*
 * Answers the OpenVR entry points, the system interface and the compositor from one object backed
 * by a FakeHmd. After initInternal the caller asks genericInterface for each interface by its
 * version string and gets a pointer into this same object. In a frame, WaitGetPoses gives the head
 * pose, Submit reads an eye's texture into pending, and PostPresentHandoff joins both eyes into
 * one recorded submission. Eyes submitted without that last call are not recorded.
 */
#include "FakeOpenVRRuntime.h"

#include "FakeHmd.h"

#include <QMatrix4x4>
#include <cstring>

FakeOpenVRRuntime::FakeOpenVRRuntime(std::shared_ptr<FakeHmd> fake)
    : hmd(std::move(fake))
{
}

FakeOpenVRRuntime::~FakeOpenVRRuntime() = default;

bool FakeOpenVRRuntime::isRuntimeInstalled()
{
    return hmd->runtimeInstalled();
}

uint32_t FakeOpenVRRuntime::initInternal(vr::EVRInitError* error, vr::EVRApplicationType)
{
    // Checked first, so that a missing runtime and a missing headset give different errors.
    if (!hmd->runtimeInstalled()) {
        *error = vr::VRInitError_Init_InstallationNotFound;
        return 0;
    }
    if (hmd->failingInit() || !hmd->plugged()) {
        *error = vr::VRInitError_Init_HmdNotFound;
        return 0;
    }
    *error = vr::VRInitError_None;
    initialised = true;
    hmd->recordInit();
    // The first success returns 1 and the next 2, which keeps tokens apart from the 0 of a
    // failure.
    return ++token;
}

void FakeOpenVRRuntime::shutdownInternal()
{
    if (initialised) {
        initialised = false;
        hmd->recordShutdown();
    }
}

bool FakeOpenVRRuntime::isInterfaceVersionValid(const char* version)
{
    return std::strcmp(version, vr::IVRSystem_Version) == 0 || std::strcmp(version, vr::IVRCompositor_Version) == 0;
}

void* FakeOpenVRRuntime::genericInterface(const char* version, vr::EVRInitError* error)
{
    *error = vr::VRInitError_None;
    if (!initialised) {
        *error = vr::VRInitError_Init_InterfaceNotFound;
        return nullptr;
    }
    if (std::strcmp(version, vr::IVRSystem_Version) == 0) {
        // The cast must come before the conversion to void*: each base sits at its own place in
        // the object, and the caller turns the pointer straight back into the interface type.
        return static_cast<vr::IVRSystem_015*>(this);
    }
    if (std::strcmp(version, vr::IVRCompositor_Version) == 0) {
        return static_cast<vr::IVRCompositor_019*>(this);
    }
    *error = vr::VRInitError_Init_InterfaceNotFound;
    return nullptr;
}

void FakeOpenVRRuntime::GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height)
{
    *width = uint32_t(hmd->eyeSize().width());
    *height = uint32_t(hmd->eyeSize().height());
}

vr::HmdMatrix44_t FakeOpenVRRuntime::GetProjectionMatrix(vr::EVREye, float nearZ, float farZ)
{
    const ovrFovPort fov = hmd->eyeFov();
    QMatrix4x4 m;
    // The tangents are positive extents, so left and bottom are negated. With tangents of 1 and
    // nearZ 0.1 the near plane spans -0.1 to 0.1. Both eyes get the same matrix.
    m.frustum(-fov.LeftTan * nearZ, fov.RightTan * nearZ, -fov.DownTan * nearZ, fov.UpTan * nearZ, nearZ, farZ);
    vr::HmdMatrix44_t out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] = m(r, c);
        }
    }
    return out;
}

vr::HmdMatrix34_t FakeOpenVRRuntime::GetEyeToHeadTransform(vr::EVREye eye)
{
    vr::HmdMatrix34_t m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
    // The fourth column holds the translation; the eyes differ only along x.
    m.m[0][3] = hmd->eyeOffset(eye);
    return m;
}

vr::ETrackedDeviceClass FakeOpenVRRuntime::GetTrackedDeviceClass(uint32_t deviceIndex)
{
    if (deviceIndex == HeadsetIndex) {
        return vr::TrackedDeviceClass_HMD;
    }
    // Index 2 was handled above, so 0, 1 and 3 are controllers and 4 upwards is invalid.
    return deviceIndex < 4 ? vr::TrackedDeviceClass_Controller : vr::TrackedDeviceClass_Invalid;
}

vr::HmdMatrix34_t FakeOpenVRRuntime::poseMatrix(const QQuaternion& q)
{
    const QMatrix3x3 r = q.toRotationMatrix();
    vr::HmdMatrix34_t m;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            m.m[row][column] = r(row, column);
        }
    }
    return m;
}

vr::EVRCompositorError FakeOpenVRRuntime::WaitGetPoses(vr::TrackedDevicePose_t* render, uint32_t count,
                                                       vr::TrackedDevicePose_t*, uint32_t)
{
    // Clearing all entries first leaves the headset as the only device whose pose can be valid.
    // The game poses are not written.
    for (uint32_t i = 0; i < count; ++i) {
        render[i] = vr::TrackedDevicePose_t{};
    }
    // An array of two entries or fewer has no room for the headset.
    if (HeadsetIndex < count) {
        render[HeadsetIndex].bPoseIsValid = hmd->tracked();
        render[HeadsetIndex].bDeviceIsConnected = true;
        render[HeadsetIndex].mDeviceToAbsoluteTracking = poseMatrix(hmd->orientation());
    }
    return vr::VRCompositorError_None;
}

vr::EVRCompositorError FakeOpenVRRuntime::Submit(vr::EVREye eye, const vr::Texture_t* texture,
                                                 const vr::VRTextureBounds_t*, vr::EVRSubmitFlags)
{
    if (!texture || texture->eType != vr::TextureType_OpenGL) {
        return vr::VRCompositorError_DoNotHaveFocus;
    }
    // For OpenGL the handle is the texture name itself, carried in a pointer.
    const auto name = unsigned(reinterpret_cast<uintptr_t>(texture->handle));
    // Read back at once, since the caller may redraw the texture later. Submitting an eye twice in
    // a frame keeps the later image.
    pending[eye == vr::Eye_Left ? 0 : 1] = FakeHmd::readTexture(name, hmd->eyeSize());
    return vr::VRCompositorError_None;
}

void FakeOpenVRRuntime::PostPresentHandoff()
{
    FakeHmd::Submission submission;
    // Submit carries no frame index, so frames are numbered here from 0.
    submission.frameIndex = frames++;
    submission.left = pending[0];
    submission.right = pending[1];
    // Without this, an eye left out of the next frame would show the picture of this one.
    pending[0] = pending[1] = QImage();
    hmd->recordSubmission(submission);
}
