/*
 * Forwards the OpenVR entry points to whichever runtime object is installed. Each VR_ function
 * takes its own shared_ptr copy under the lock and calls the runtime after the lock is released,
 * so a runtime replaced meanwhile lives until that call returns. With none installed the queries
 * answer false, and initialisation and interface lookup report an error.
 */
#include "OpenVRRuntime.h"

#include <mutex>

namespace vr {

namespace {

// Guards the pointer only; the runtime's own calls are serialised by its caller.
std::mutex runtimeMutex;
std::shared_ptr<OpenVRRuntime> installedRuntime;

std::shared_ptr<OpenVRRuntime> runtime()
{
    std::lock_guard<std::mutex> lock(runtimeMutex);
    return installedRuntime;
}

} // namespace

void installOpenVRRuntime(std::shared_ptr<OpenVRRuntime> newRuntime)
{
    std::lock_guard<std::mutex> lock(runtimeMutex);
    installedRuntime = std::move(newRuntime);
}

bool VR_IsRuntimeInstalled()
{
    const auto r = runtime();
    return r && r->isRuntimeInstalled();
}

uint32_t VR_InitInternal(EVRInitError* error, EVRApplicationType type)
{
    EVRInitError local = VRInitError_None;
    // The runtime is handed a non-null error pointer even when the caller passed none.
    EVRInitError* out = error ? error : &local;
    if (const auto r = runtime()) {
        return r->initInternal(out, type);
    }
    *out = VRInitError_Init_InstallationNotFound;
    return 0;
}

void VR_ShutdownInternal()
{
    if (const auto r = runtime()) {
        r->shutdownInternal();
    }
}

bool VR_IsInterfaceVersionValid(const char* interfaceVersion)
{
    const auto r = runtime();
    return r && interfaceVersion && r->isInterfaceVersionValid(interfaceVersion);
}

void* VR_GetGenericInterface(const char* interfaceVersion, EVRInitError* error)
{
    EVRInitError local = VRInitError_None;
    EVRInitError* out = error ? error : &local;
    const auto r = runtime();
    // A null name is answered here and does not reach the runtime.
    if (!r || !interfaceVersion) {
        *out = VRInitError_Init_InterfaceNotFound;
        return nullptr;
    }
    return r->genericInterface(interfaceVersion, out);
}

} // namespace vr
