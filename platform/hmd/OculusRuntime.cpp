/*
 * Forwards the C-style ovr_ calls to whichever runtime object is installed. A call takes its own
 * shared reference under a mutex, releases the mutex and then calls the matching virtual method.
 * With nothing installed, result codes report an error, other return values are default records or
 * zero, and void calls do nothing, except that ovr_GetLastErrorInfo writes a message of its own.
 */
#include "OculusRuntime.h"

#include <cstring>
#include <mutex>

namespace {

// Guards the pointer only; the runtime's own calls are serialised by its caller.
std::mutex runtimeMutex;
std::shared_ptr<OculusRuntime> installedRuntime;

std::shared_ptr<OculusRuntime> runtime()
{
    std::lock_guard<std::mutex> lock(runtimeMutex);
    // The returned reference keeps the runtime alive until the caller is done with it, even if
    // another is installed meanwhile.
    return installedRuntime;
}

} // namespace

void installOculusRuntime(std::shared_ptr<OculusRuntime> newRuntime)
{
    std::lock_guard<std::mutex> lock(runtimeMutex);
    // A runtime whose last reference is dropped here is destroyed with runtimeMutex held, so its
    // destructor must not call an ovr_ function, which would lock the same mutex again.
    installedRuntime = std::move(newRuntime);
}

ovrDetectResult ovr_Detect(int timeoutMilliseconds)
{
    const auto r = runtime();
    return r ? r->detect(timeoutMilliseconds) : ovrDetectResult{};
}

ovrResult ovr_Initialize(const void*)
{
    const auto r = runtime();
    // Starting up has its own error code; the session calls below report ovrError_NotInitialized
    // instead.
    return r ? r->initialize() : ovrError_Initialize;
}

void ovr_Shutdown()
{
    if (const auto r = runtime()) {
        r->shutdown();
    }
}

void ovr_GetLastErrorInfo(ovrErrorInfo* errorInfo)
{
    if (!errorInfo) {
        return;
    }
    if (const auto r = runtime()) {
        r->lastErrorInfo(errorInfo);
        return;
    }
    *errorInfo = ovrErrorInfo{};
    errorInfo->Result = ovrError_Initialize;
    // The record was zeroed above and the copy stops one byte short, so ErrorString stays
    // terminated whatever the message's length.
    std::strncpy(errorInfo->ErrorString, "No Oculus runtime on this platform", sizeof errorInfo->ErrorString - 1);
}

ovrResult ovr_Create(ovrSession* session, ovrGraphicsLuid* luid)
{
    const auto r = runtime();
    // Cleared before the runtime is asked, so a failed call leaves a null handle unless the
    // runtime itself writes one.
    if (session) {
        *session = nullptr;
    }
    return r ? r->create(session, luid) : ovrError_NotInitialized;
}

void ovr_Destroy(ovrSession session)
{
    if (const auto r = runtime()) {
        r->destroy(session);
    }
}

ovrHmdDesc ovr_GetHmdDesc(ovrSession session)
{
    const auto r = runtime();
    // The fallback's resolution is 0 x 0, but its field-of-view tangents are 1, not 0.
    return r ? r->hmdDesc(session) : ovrHmdDesc{};
}

ovrEyeRenderDesc ovr_GetRenderDesc(ovrSession session, ovrEyeType eye, ovrFovPort fov)
{
    const auto r = runtime();
    return r ? r->renderDesc(session, eye, fov) : ovrEyeRenderDesc{};
}

ovrSizei ovr_GetFovTextureSize(ovrSession session, ovrEyeType eye, ovrFovPort fov, float pixelsPerDisplayPixel)
{
    const auto r = runtime();
    return r ? r->fovTextureSize(session, eye, fov, pixelsPerDisplayPixel) : ovrSizei{};
}

ovrResult ovr_CreateTextureSwapChainGL(ovrSession session, const ovrTextureSwapChainDesc* desc,
                                       ovrTextureSwapChain* chain)
{
    const auto r = runtime();
    if (chain) {
        *chain = nullptr;
    }
    return r ? r->createTextureSwapChainGL(session, desc, chain) : ovrError_NotInitialized;
}

ovrResult ovr_GetTextureSwapChainLength(ovrSession session, ovrTextureSwapChain chain, int* length)
{
    const auto r = runtime();
    // Without a runtime *length is left as it was, so the result must be checked before the length
    // is read.
    return r ? r->textureSwapChainLength(session, chain, length) : ovrError_NotInitialized;
}

ovrResult ovr_GetTextureSwapChainBufferGL(ovrSession session, ovrTextureSwapChain chain, int index, unsigned* textureId)
{
    const auto r = runtime();
    return r ? r->textureSwapChainBufferGL(session, chain, index, textureId) : ovrError_NotInitialized;
}

ovrResult ovr_GetTextureSwapChainCurrentIndex(ovrSession session, ovrTextureSwapChain chain, int* index)
{
    const auto r = runtime();
    return r ? r->textureSwapChainCurrentIndex(session, chain, index) : ovrError_NotInitialized;
}

ovrResult ovr_CommitTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    const auto r = runtime();
    return r ? r->commitTextureSwapChain(session, chain) : ovrError_NotInitialized;
}

void ovr_DestroyTextureSwapChain(ovrSession session, ovrTextureSwapChain chain)
{
    if (const auto r = runtime()) {
        r->destroyTextureSwapChain(session, chain);
    }
}

double ovr_GetPredictedDisplayTime(ovrSession session, long long frameIndex)
{
    const auto r = runtime();
    return r ? r->predictedDisplayTime(session, frameIndex) : 0.0;
}

ovrTrackingState ovr_GetTrackingState(ovrSession session, double absTime, ovrBool latencyMarker)
{
    const auto r = runtime();
    // The fallback holds an identity pose with StatusFlags 0, so the orientation-tracked bit, not
    // the pose, shows that nothing was tracked.
    return r ? r->trackingState(session, absTime, latencyMarker) : ovrTrackingState{};
}

ovrResult ovr_RecenterTrackingOrigin(ovrSession session)
{
    const auto r = runtime();
    return r ? r->recenterTrackingOrigin(session) : ovrError_NotInitialized;
}

ovrResult ovr_SubmitFrame(ovrSession session, long long frameIndex, const ovrViewScaleDesc* viewScaleDesc,
                          ovrLayerHeader const* const* layerPtrList, unsigned layerCount)
{
    const auto r = runtime();
    return r ? r->submitFrame(session, frameIndex, viewScaleDesc, layerPtrList, layerCount) : ovrError_NotInitialized;
}
