/*
 * Drives one headset through the OpenVR runtime: init opens the session and makes an eye target
 * per eye, then each frame reads the pose, draws into the bound targets and submits both textures
 * to the compositor. The initialised flag gates the frame calls, so before init or after shutdown
 * they do nothing or return an identity matrix. A failed init starts a back-off period during
 * which the headset counts as absent.
 */
#include "OpenVRHmd.h"

#include "OpenVRRenderTarget.h"

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cmath>

OpenVRHmd::OpenVRHmd()
{
    setClock({});
}

OpenVRHmd::~OpenVRHmd()
{
    vr::VR_ShutdownInternal();
    eyeTargets[0].reset();
    eyeTargets[1].reset();
}

// An empty clock selects the default one, milliseconds since this call.
void OpenVRHmd::setClock(Clock newClock)
{
    if (newClock) {
        clock = std::move(newClock);
        return;
    }
    // Shared, because std::function needs a copyable callable; copies of the clock keep the same
    // timer alive.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock = [timer] { return timer->elapsed(); };
}

bool OpenVRHmd::isRuntimeInstalled()
{
    return vr::VR_IsRuntimeInstalled();
}

// Does not ask the runtime: the headset counts as present until an init fails. After a failure at
// clock value 5000 it counts as absent until the clock reaches 5000 + BackOffMilliseconds, and
// then init may try again.
bool OpenVRHmd::isHmdPresent()
{
    return !(backOffStarted && clock() - backOffStart < BackOffMilliseconds);
}

void OpenVRHmd::init()
{
    if (!isHmdPresent() || initialised) {
        return;
    }
    vr::EVRInitError error = vr::VRInitError_None;
    initToken = vr::VR_InitInternal(&error, vr::VRApplication_Scene);
    cachedCompositor = nullptr;
    compositorToken = 0;
    if (error == vr::VRInitError_None) {
        if (vr::VR_IsInterfaceVersionValid(vr::IVRSystem_Version)) {
            system = static_cast<vr::IVRSystem_015*>(vr::VR_GetGenericInterface(vr::IVRSystem_Version, &error));
            // A null interface without an error code is turned into a failure, since the code
            // below dereferences system.
            if (!system && error == vr::VRInitError_None) {
                error = vr::VRInitError_Init_InterfaceNotFound;
            }
        } else {
            // The session did open, so it has to be closed before this is reported as a failure.
            vr::VR_ShutdownInternal();
            error = vr::VRInitError_Init_InterfaceNotFound;
        }
    }
    if (error != vr::VRInitError_None) {
        system = nullptr;
        backOffStarted = true;
        backOffStart = clock();
        return;
    }
    eyeTargets[0] = std::make_unique<OpenVRRenderTarget>(system, vr::Eye_Left);
    eyeTargets[1] = std::make_unique<OpenVRRenderTarget>(system, vr::Eye_Right);
    // Poses are indexed by tracked device, so updateTracking needs the headset's slot. If several
    // devices report this class, the last one is used.
    for (uint32_t i = 0; i < vr::k_unMaxTrackedDeviceCount; ++i) {
        if (system->GetTrackedDeviceClass(i) == vr::TrackedDeviceClass_HMD) {
            hmdIndex = int(i);
        }
    }
    initialised = true;
}

QMatrix4x4 OpenVRHmd::eyeProjection(int eye)
{
    const OpenVRRenderTarget* target = eyeTarget(eye);
    return initialised && target ? target->eyeMatrix() : QMatrix4x4();
}

// A repeated call returns null and leaves the runtime alone. The targets are moved out undeleted
// because their GL context may not be current here.
std::unique_ptr<RetiredEyeTargets> OpenVRHmd::shutdown()
{
    if (!initialised) {
        return nullptr;
    }
    // The compositor only ever saw the textures by name: they may go after the runtime.
    auto retired = std::make_unique<RetiredEyeTargets>(std::move(eyeTargets[0]), std::move(eyeTargets[1]));
    system = nullptr;
    cachedCompositor = nullptr;
    initialised = false;
    vr::VR_ShutdownInternal();
    return retired;
}

void OpenVRHmd::recenterPose()
{
    // Works from the last valid pose; orientation itself changes with the next successful
    // updateTracking.
    recentre = recentreFor(lastHead);
}

void OpenVRHmd::bindEyeTarget(int eye)
{
    const OpenVRRenderTarget* target = eyeTarget(eye);
    if (!initialised || !target) {
        return;
    }
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
    gl->glViewport(0, 0, target->size().width(), target->size().height());
}

// Looks the compositor up once per session, comparing the token of the lookup with that of the
// current init. A failed lookup stays null, so the next call tries again.
vr::IVRCompositor_019* OpenVRHmd::compositor()
{
    // The runtime's interfaces stay valid until it is initialised again.
    if (!cachedCompositor || compositorToken != initToken) {
        vr::EVRInitError error = vr::VRInitError_None;
        cachedCompositor =
            static_cast<vr::IVRCompositor_019*>(vr::VR_GetGenericInterface(vr::IVRCompositor_Version, &error));
        compositorToken = initToken;
        if (error != vr::VRInitError_None) {
            cachedCompositor = nullptr;
        }
    }
    return cachedCompositor;
}

void OpenVRHmd::submitFrame()
{
    if (!initialised) {
        return;
    }
    vr::IVRCompositor_019* c = compositor();
    if (!c) {
        return;
    }
    c->Submit(vr::Eye_Left, &eyeTargets[0]->textureDescription(), nullptr, vr::Submit_Default);
    c->Submit(vr::Eye_Right, &eyeTargets[1]->textureDescription(), nullptr, vr::Submit_Default);
    // Waits for GL to complete its work before the compositor is told that the frame is handed
    // over.
    QOpenGLContext::currentContext()->functions()->glFinish();
    c->PostPresentHandoff();
}

void OpenVRHmd::updateTracking()
{
    if (!initialised) {
        return;
    }
    vr::IVRCompositor_019* c = compositor();
    if (!c) {
        return;
    }
    vr::TrackedDevicePose_t poses[vr::k_unMaxTrackedDeviceCount];
    // Blocks until the compositor is ready for the next frame, so this call paces the render
    // thread.
    c->WaitGetPoses(poses, vr::k_unMaxTrackedDeviceCount, nullptr, 0);
    const vr::TrackedDevicePose_t& pose = poses[hmdIndex];
    // When tracking is lost, the previous head pose and orientation stay in force.
    if (!pose.bPoseIsValid) {
        return;
    }
    lastHead = quaternionOf(pose.mDeviceToAbsoluteTracking);
    orientation = orientationFor(recentre, lastHead);
}

QMatrix4x4 OpenVRHmd::headOrientation()
{
    return orientation;
}

const OpenVRRenderTarget* OpenVRHmd::eyeTarget(int eye) const
{
    // Any eye number other than 0 selects the right target; the result is null until init has made
    // it.
    return eyeTargets[eye == 0 ? 0 : 1].get();
}

// Takes w from the trace and x, y, z from the differences of opposite elements. A quarter turn
// about y has trace 1, so w = sqrt(2) / 2 = 0.707 and y = (1 + 1) / (4 * 0.707) = 0.707. The max
// keeps rounding from putting a negative number under the root.
QQuaternion OpenVRHmd::quaternionOf(const vr::HmdMatrix34_t& m)
{
    const float w = std::sqrt(std::max(0.0f, 1.0f + m.m[0][0] + m.m[1][1] + m.m[2][2])) / 2.0f;
    const float x = (m.m[2][1] - m.m[1][2]) / (4.0f * w);
    const float y = (m.m[0][2] - m.m[2][0]) / (4.0f * w);
    const float z = (m.m[1][0] - m.m[0][1]) / (4.0f * w);
    return QQuaternion(w, x, y, z);
}

QMatrix4x4 OpenVRHmd::orientationFor(const QQuaternion& recentreRotation, const QQuaternion& head)
{
    QMatrix4x4 m;
    // Conjugating inverts the rotation, as a view matrix needs: with an identity recentre, a head
    // turned 30 degrees left turns the scene 30 degrees right.
    m.rotate((recentreRotation * head).conjugated().normalized());
    return m;
}

QQuaternion OpenVRHmd::recentreFor(const QQuaternion& head)
{
    return QQuaternion(head.scalar(), head.x(), head.y(), -head.z()).normalized();
}
