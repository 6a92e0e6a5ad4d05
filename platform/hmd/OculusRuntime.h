/*
 * Declares two matching layers: the free ovr_ functions that callers use, and the abstract
 * OculusRuntime whose methods they forward to. A session starts with ovr_Initialize and
 * ovr_Create, draws into swap chains that are committed and named in a layer for ovr_SubmitFrame,
 * and ends by releasing chains, session and runtime in that order. The structs are plain values
 * with defaults, so a freshly made one has no unset fields.
 */
#pragma once

#include <cstdint>
#include <memory>

// The Oculus PC runtime as the Rift back end calls it: the loader's detection, the session, the
// texture swap chains and frame submission, named as the runtime names them. The types hold what
// the back end passes and reads, nothing more. Which runtime answers is installed through
// installOculusRuntime; without one the runtime is absent (no service, no headset, every call
// fails), which is the case on Linux.

using ovrResult = int32_t;
using ovrBool = char;
constexpr ovrResult ovrSuccess = 0;
constexpr ovrResult ovrError_NotInitialized = -3000;
constexpr ovrResult ovrError_Initialize = -3001;
constexpr ovrResult ovrError_InvalidParameter = -1005;

// Positive codes count as success as well as 0, so a comparison with ovrSuccess would be stricter
// than this test. ovrError_NotInitialized, -3000, fails.
inline bool OVR_SUCCESS(ovrResult result)
{
    return result >= 0;
}

// Left incomplete on purpose of use as a handle: callers hold and pass the pointer, and only a
// runtime knows what is behind it.
struct ovrHmdStruct;
using ovrSession = ovrHmdStruct*;
struct ovrTextureSwapChainData;
using ovrTextureSwapChain = ovrTextureSwapChainData*;

enum ovrEyeType : int32_t
{
    ovrEye_Left = 0,
    ovrEye_Right = 1,
    // Not an eye but the size of the per-eye arrays below, which the two values above index.
    ovrEye_Count = 2,
};

struct ovrDetectResult
{
    ovrBool IsOculusServiceRunning = 0;
    ovrBool IsOculusHMDConnected = 0;
};

struct ovrErrorInfo
{
    ovrResult Result = 0;
    char ErrorString[512] = {};
};

struct ovrGraphicsLuid
{
    char Reserved[8] = {};
};

struct ovrSizei
{
    int w = 0;
    int h = 0;
};

struct ovrRecti
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct ovrVector3f
{
    float x = 0;
    float y = 0;
    float z = 0;
};

struct ovrQuatf
{
    float x = 0;
    float y = 0;
    float z = 0;
    // With x, y and z at 0 this makes the default the identity rotation; an all-zero quaternion
    // would be no rotation at all.
    float w = 1;
};

struct ovrPosef
{
    ovrQuatf Orientation;
    ovrVector3f Position;
};

// Tangents of the half angles of an eye's field of view.
struct ovrFovPort
{
    // The four sides are separate and positive outwards, so a view may be off-centre. A tangent of
    // 1 is 45 degrees, which makes the default 90 degrees across and 90 degrees high.
    float UpTan = 1;
    float DownTan = 1;
    float LeftTan = 1;
    float RightTan = 1;
};

struct ovrHmdDesc
{
    int32_t Type = 0;
    ovrSizei Resolution;
    ovrFovPort DefaultEyeFov[ovrEye_Count];
    ovrFovPort MaxEyeFov[ovrEye_Count];
};

struct ovrEyeRenderDesc
{
    ovrEyeType Eye = ovrEye_Left;
    ovrFovPort Fov;
    // Given in the head's own frame; ovr_CalcEyePoses turns it with the head before adding it to
    // the head position.
    ovrVector3f HmdToEyeOffset;
};

// A single bit of StatusFlags, to be tested with & because other bits may be set beside it.
constexpr unsigned ovrStatus_OrientationTracked = 0x0001;

struct ovrPoseStatef
{
    ovrPosef ThePose;
    double TimeInSeconds = 0;
};

struct ovrTrackingState
{
    ovrPoseStatef HeadPose;
    unsigned StatusFlags = 0;
};

constexpr int32_t ovrTexture_2D = 0;
constexpr int32_t OVR_FORMAT_R8G8B8A8_UNORM_SRGB = 5;

struct ovrTextureSwapChainDesc
{
    int32_t Type = ovrTexture_2D;
    // The default is not the sRGB format above. A caller sets it together with Width and Height,
    // which also start at 0.
    int32_t Format = 0;
    int ArraySize = 1;
    int Width = 0;
    int Height = 0;
    int MipLevels = 1;
    int SampleCount = 1;
    ovrBool StaticImage = 0;
};

constexpr int32_t ovrLayerType_EyeFov = 1;
// For textures drawn by OpenGL, whose first row is the bottom one; without the flag the image
// would be read upside down.
constexpr unsigned ovrLayerFlag_TextureOriginAtBottomLeft = 0x02;

struct ovrLayerHeader
{
    int32_t Type = 0;
    unsigned Flags = 0;
};

struct ovrLayerEyeFov
{
    // Must stay first: ovr_SubmitFrame takes ovrLayerHeader pointers, and a pointer to this struct
    // can stand for one only because its first member has the same address. Header.Type then tells
    // the runtime what the whole record is.
    ovrLayerHeader Header;
    // Null until set. The layer only refers to the chains; ovr_DestroyTextureSwapChain is what
    // releases them.
    ovrTextureSwapChain ColorTexture[ovrEye_Count] = {};
    ovrRecti Viewport[ovrEye_Count];
    ovrFovPort Fov[ovrEye_Count];
    ovrPosef RenderPose[ovrEye_Count];
    double SensorSampleTime = 0;
};

struct ovrViewScaleDesc
{
    ovrVector3f HmdToEyeOffset[ovrEye_Count];
    float HmdSpaceToWorldScaleInMeters = 1;
};

// One installed Oculus runtime. Calls come from the GUI thread (detection) and from the render
// thread with the view's GL context current (everything else); the headset device serialises them.
class OculusRuntime
{
public:
    virtual ~OculusRuntime() = default;

    virtual ovrDetectResult detect(int timeoutMilliseconds) = 0;
    virtual ovrResult initialize() = 0;
    virtual void shutdown() = 0;
    // Through ovr_GetLastErrorInfo, info is never null: that function returns early on null.
    virtual void lastErrorInfo(ovrErrorInfo* info) = 0;
    // Through ovr_Create, *session is already null on entry, but session itself is passed on
    // unchecked and may be null.
    virtual ovrResult create(ovrSession* session, ovrGraphicsLuid* luid) = 0;
    virtual void destroy(ovrSession session) = 0;
    virtual ovrHmdDesc hmdDesc(ovrSession session) = 0;
    virtual ovrEyeRenderDesc renderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov) = 0;
    virtual ovrSizei fovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov,
                                    float pixelsPerDisplayPixel) = 0;
    // The same holds for chain: its target is cleared beforehand, while a null chain still arrives
    // here.
    virtual ovrResult createTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc* desc,
                                               ovrTextureSwapChain* chain) = 0;
    virtual ovrResult textureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int* length) = 0;
    virtual ovrResult textureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                               unsigned* textureId) = 0;
    virtual ovrResult textureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int* index) = 0;
    virtual ovrResult commitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) = 0;
    virtual void destroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain) = 0;
    virtual double predictedDisplayTime(ovrSession session, long long frameIndex) = 0;
    virtual ovrTrackingState trackingState(ovrSession session, double absTime, ovrBool latencyMarker) = 0;
    virtual ovrResult recenterTrackingOrigin(ovrSession session) = 0;
    // layers points to layerCount header pointers; the full layer is reached by casting a header
    // according to its Type.
    virtual ovrResult submitFrame(ovrSession session, long long frameIndex, const ovrViewScaleDesc* viewScaleDesc,
                                  ovrLayerHeader const* const* layers, unsigned layerCount) = 0;
};

// The seam: the runtime the calls below reach from now on; null leaves none. Tests install a fake.
void installOculusRuntime(std::shared_ptr<OculusRuntime> runtime);

ovrDetectResult ovr_Detect(int timeoutMilliseconds);
// The argument is ignored: initialize() takes none, so nothing passed here reaches the runtime.
ovrResult ovr_Initialize(const void* params);
void ovr_Shutdown();
void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo);
ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid);
void ovr_Destroy(ovrSession session);
ovrHmdDesc ovr_GetHmdDesc(ovrSession session);
ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov);
ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov, float pixelsPerDisplayPixel);
ovrResult ovr_CreateTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* chain);
ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int* length);
ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index,
                                          unsigned* textureId);
// The chain is a ring of textures: a frame is drawn into the one at this index, and
// ovr_CommitTextureSwapChain then moves the index on, so it is asked for again each frame.
ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int* index);
ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain);
double ovr_GetPredictedDisplayTime(ovrSession session, long long frameIndex);
ovrTrackingState ovr_GetTrackingState(ovrSession session, double absTime, ovrBool latencyMarker);
ovrResult ovr_RecenterTrackingOrigin(ovrSession session);
ovrResult ovr_SubmitFrame(ovrSession session, long long frameIndex, const ovrViewScaleDesc* viewScaleDesc,
                          ovrLayerHeader const* const* layerPtrList, unsigned layerCount);
