#pragma once

#include <cstdint>
#include <memory>

// The OpenVR runtime as the OpenVR back end calls it: the API library's entry points and the two
// interface versions it asks for by name, "IVRSystem_015" and "IVRCompositor_019", as our own
// abstract classes. Which runtime answers is installed through installOpenVRRuntime; without one
// no runtime is installed and initialisation fails, which is the case on Linux.
namespace vr {

enum EVREye : int32_t
{
    Eye_Left = 0,
    Eye_Right = 1,
};

enum EVRInitError : int32_t
{
    VRInitError_None = 0,
    VRInitError_Init_InstallationNotFound = 100,
    VRInitError_Init_InterfaceNotFound = 105,
    VRInitError_Init_HmdNotFound = 108,
};

enum EVRApplicationType : int32_t
{
    VRApplication_Scene = 1,
};

enum ETrackedDeviceClass : int32_t
{
    TrackedDeviceClass_Invalid = 0,
    TrackedDeviceClass_HMD = 1,
    TrackedDeviceClass_Controller = 2,
};

enum ETextureType : int32_t
{
    TextureType_OpenGL = 1,
};

enum EColorSpace : int32_t
{
    ColorSpace_Auto = 0,
    ColorSpace_Gamma = 1,
};

enum EVRSubmitFlags : int32_t
{
    Submit_Default = 0,
};

enum EVRCompositorError : int32_t
{
    VRCompositorError_None = 0,
    VRCompositorError_DoNotHaveFocus = 101,
};

constexpr uint32_t k_unMaxTrackedDeviceCount = 16;

struct HmdMatrix34_t
{
    float m[3][4] = {};
};

struct HmdMatrix44_t
{
    float m[4][4] = {};
};

struct HmdVector3_t
{
    float v[3] = {};
};

struct TrackedDevicePose_t
{
    HmdMatrix34_t mDeviceToAbsoluteTracking;
    HmdVector3_t vVelocity;
    HmdVector3_t vAngularVelocity;
    int32_t eTrackingResult = 0;
    bool bPoseIsValid = false;
    bool bDeviceIsConnected = false;
};

struct Texture_t
{
    void* handle = nullptr;
    ETextureType eType = TextureType_OpenGL;
    EColorSpace eColorSpace = ColorSpace_Auto;
};

struct VRTextureBounds_t
{
    float uMin = 0;
    float vMin = 0;
    float uMax = 1;
    float vMax = 1;
};

// The system interface of version 015, the part the back end uses.
class IVRSystem_015
{
public:
    virtual void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) = 0;
    virtual HmdMatrix44_t GetProjectionMatrix(EVREye eye, float nearZ, float farZ) = 0;
    virtual HmdMatrix34_t GetEyeToHeadTransform(EVREye eye) = 0;
    virtual ETrackedDeviceClass GetTrackedDeviceClass(uint32_t deviceIndex) = 0;

protected:
    ~IVRSystem_015() = default;
};

// The compositor interface of version 019, the part the back end uses.
class IVRCompositor_019
{
public:
    virtual EVRCompositorError WaitGetPoses(TrackedDevicePose_t* renderPoseArray, uint32_t renderPoseArrayCount,
                                            TrackedDevicePose_t* gamePoseArray, uint32_t gamePoseArrayCount) = 0;
    virtual EVRCompositorError Submit(EVREye eye, const Texture_t* texture, const VRTextureBounds_t* bounds,
                                      EVRSubmitFlags flags) = 0;
    virtual void PostPresentHandoff() = 0;

protected:
    ~IVRCompositor_019() = default;
};

constexpr const char* IVRSystem_Version = "IVRSystem_015";
constexpr const char* IVRCompositor_Version = "IVRCompositor_019";

// One installed OpenVR runtime; the API entry points below forward to it. Called from the GUI
// thread (installation check) and the render thread (everything else), serialised by the caller.
class OpenVRRuntime
{
public:
    virtual ~OpenVRRuntime() = default;

    virtual bool isRuntimeInstalled() = 0;
    // A token that changes with every successful initialisation; 0 on failure.
    virtual uint32_t initInternal(EVRInitError* error, EVRApplicationType type) = 0;
    virtual void shutdownInternal() = 0;
    virtual bool isInterfaceVersionValid(const char* version) = 0;
    // The interface of that version, or null with the error set.
    virtual void* genericInterface(const char* version, EVRInitError* error) = 0;
};

// The seam: the runtime the entry points reach from now on; null leaves none. Tests install a fake.
void installOpenVRRuntime(std::shared_ptr<OpenVRRuntime> runtime);

bool VR_IsRuntimeInstalled();
uint32_t VR_InitInternal(EVRInitError* error, EVRApplicationType type);
void VR_ShutdownInternal();
bool VR_IsInterfaceVersionValid(const char* interfaceVersion);
void* VR_GetGenericInterface(const char* interfaceVersion, EVRInitError* error);

} // namespace vr
