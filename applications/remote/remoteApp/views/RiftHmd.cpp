/*
 * Drives a headset session from opening to deferred closing. init() opens the session and builds
 * the eye targets and projections. For each frame, updateTracking() predicts the head pose,
 * bindEyeTarget() directs drawing into an eye's current buffer, and submitFrame() hands both eyes
 * over with the poses of that prediction. The frame counter links the steps, since prediction and
 * submission use the same index. shutdown() detaches the session at once but leaves its
 * destruction to the returned object.
 */
#include "RiftHmd.h"

#include "OculusMath.h"
#include "RiftRenderTarget.h"
#include "ViewsLogging.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuaternion>
#include <exception>

namespace {

// The runtime keeps only the latest error, so this is called straight after the failing call.
void logFailure(const char* call)
{
    ovrErrorInfo info;
    ovr_GetLastErrorInfo(&info);
    qCCritical(lcViews, "%s failed: %s", call, info.ErrorString);
}

} // namespace

RiftHmd::RiftHmd() = default;

RiftHmd::~RiftHmd()
{
    // Dropping the result at once deletes the eye targets and closes the session here, not later.
    shutdown().reset();
}

bool RiftHmd::isRuntimeInstalled()
{
    // A timeout of 0 asks without waiting, and detection works before the runtime is initialised.
    return ovr_Detect(0).IsOculusServiceRunning != 0;
}

bool RiftHmd::isHmdPresent()
{
    return ovr_Detect(0).IsOculusHMDConnected != 0;
}

void RiftHmd::init()
{
    if (!isHmdPresent() || currentState != 0) {
        return;
    }
    if (!OVR_SUCCESS(ovr_Initialize(nullptr))) {
        logFailure("ovr_Initialize");
    }
    ovrGraphicsLuid luid;
    if (!OVR_SUCCESS(ovr_Create(&session, &luid))) {
        logFailure("ovr_Create");
        session = nullptr;
        return;
    }
    // Counted only once a session exists, which matches the single decrement in the closing
    // callback from shutdown().
    ++*openSessions;
    hmdDesc = ovr_GetHmdDesc(session);
    for (int eye = 0; eye < 2; ++eye) {
        eyeRenderDesc[eye] = ovr_GetRenderDesc(session, ovrEyeType(eye), hmdDesc.DefaultEyeFov[eye]);
    }
    for (int eye = 0; eye < 2; ++eye) {
        eyeTargets[eye] = std::make_unique<RiftRenderTarget>(session, ovrEyeType(eye), hmdDesc.DefaultEyeFov[eye]);
    }
    for (int eye = 0; eye < 2; ++eye) {
        const ovrMatrix4f p =
            ovrMatrix4f_Projection(hmdDesc.DefaultEyeFov[eye], 0.2f, 1000.0f, ovrProjection_ClipRangeOpenGL);
        // Both matrix types take their elements row by row, so the 16 floats are copied without
        // transposing.
        projections[eye] = QMatrix4x4(&p.M[0][0]);
    }
    currentState = 1;
    qCDebug(lcViews) << "Oculus init ok!";
}

QMatrix4x4 RiftHmd::eyeProjection(int eye)
{
    return projections[eye == 0 ? 0 : 1];
}

// State and session are cleared first, so the other methods see a closed back end and a second
// call returns null. The closing callback captures the session and the shared counter by value and
// not this object, so it can run after the back end is gone. With two sessions open, the first
// close takes the counter from 2 to 1 and the runtime stays up; the second takes it to 0 and shuts
// it down.
std::unique_ptr<RetiredEyeTargets> RiftHmd::shutdown()
{
    currentState = 0;
    if (!session) {
        return nullptr;
    }
    // The swap chains belong to the session, so it is destroyed after them.
    const ovrSession closing = session;
    session = nullptr;
    std::shared_ptr<int> sessions = openSessions;
    return std::make_unique<RetiredEyeTargets>(std::move(eyeTargets[0]), std::move(eyeTargets[1]), [closing, sessions] {
        ovr_Destroy(closing);
        if (--*sessions == 0) {
            ovr_Shutdown();
        }
    });
}

void RiftHmd::recenterPose()
{
    if (currentState == 2) {
        ovr_RecenterTrackingOrigin(session);
    }
}

void RiftHmd::bindEyeTarget(int eye)
{
    const RiftRenderTarget* target = eyeTarget(eye);
    if (currentState == 0 || !target) {
        return;
    }
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target->currentFramebuffer());
    gl->glViewport(0, 0, target->size().width(), target->size().height());
}

void RiftHmd::submitFrame()
{
    if (currentState != 2 || !eyeTargets[0] || !eyeTargets[1]) {
        return;
    }
    ovrLayerEyeFov layer;
    layer.Header.Type = ovrLayerType_EyeFov;
    // OpenGL textures start at the bottom left; without the flag the runtime would take the image
    // as upside down.
    layer.Header.Flags = ovrLayerFlag_TextureOriginAtBottomLeft;
    for (int eye = 0; eye < 2; ++eye) {
        const RiftRenderTarget& target = *eyeTargets[eye];
        layer.ColorTexture[eye] = target.swapChain();
        layer.Viewport[eye] = ovrRecti{0, 0, target.size().width(), target.size().height()};
        layer.Fov[eye] = eyeRenderDesc[eye].Fov;
        // These are the poses the eyes were drawn for; the compositor corrects for head movement
        // since then relative to them.
        layer.RenderPose[eye] = eyePoses[eye];
    }
    layer.SensorSampleTime = sensorSampleTime;
    // A commit releases the drawn buffer to the runtime and advances the chain, so the index read
    // afterwards names the buffer for the next frame. In a chain of three, drawing into 0 is
    // followed by 1, 2 and 0 again. If the index cannot be read, the framebuffer stays as it was.
    for (int eye = 0; eye < 2; ++eye) {
        ovr_CommitTextureSwapChain(session, eyeTargets[eye]->swapChain());
    }
    for (int eye = 0; eye < 2; ++eye) {
        int index = 0;
        if (OVR_SUCCESS(ovr_GetTextureSwapChainCurrentIndex(session, eyeTargets[eye]->swapChain(), &index))) {
            eyeTargets[eye]->setCurrentIndex(index);
        }
    }
    ovrViewScaleDesc viewScale;
    viewScale.HmdToEyeOffset[0] = eyeRenderDesc[0].HmdToEyeOffset;
    viewScale.HmdToEyeOffset[1] = eyeRenderDesc[1].HmdToEyeOffset;
    viewScale.HmdSpaceToWorldScaleInMeters = 1.0f;
    const ovrLayerHeader* layers = &layer.Header;
    ovr_SubmitFrame(session, frame, &viewScale, &layers, 1);
    ++frame;
}

void RiftHmd::updateTracking()
{
    if (currentState == 0) {
        return;
    }
    try {
        const double time = ovr_GetPredictedDisplayTime(session, frame);
        const ovrTrackingState tracking = ovr_GetTrackingState(session, time, 1);
        sensorSampleTime = time;
        if (tracking.StatusFlags & ovrStatus_OrientationTracked) {
            const ovrQuatf& q = tracking.HeadPose.ThePose.Orientation;
            QMatrix4x4 m;
            // Negating x, y and z inverts a unit quaternion: the scene turns against the head, so
            // a head turn of 30 degrees to the left rotates the view by 30 degrees to the right.
            m.rotate(QQuaternion(q.w, -q.x, -q.y, -q.z));
            const ovrVector3f offsets[2] = {eyeRenderDesc[0].HmdToEyeOffset, eyeRenderDesc[1].HmdToEyeOffset};
            ovrPosef poses[2];
            ovr_CalcEyePoses(tracking.HeadPose.ThePose, offsets, poses);
            orientation = m;
            eyePoses[0] = poses[0];
            eyePoses[1] = poses[1];
            currentState = 2;
        } else {
            // Without orientation tracking the last orientation and eye poses stay, but state 1
            // stops submission and recentring until tracking returns.
            currentState = 1;
        }
    } catch (const std::exception& e) {
        qCWarning(lcViews) << "Oculus tracking update failed:" << e.what();
    }
}

QMatrix4x4 RiftHmd::headOrientation()
{
    return orientation;
}

const RiftRenderTarget* RiftHmd::eyeTarget(int eye) const
{
    return eyeTargets[eye == 0 ? 0 : 1].get();
}
