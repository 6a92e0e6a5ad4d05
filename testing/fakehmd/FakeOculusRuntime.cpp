/*
 * Answers the Oculus runtime calls from the scripted state of a FakeHmd and reports back to it
 * what the caller did. A frame goes through a swap chain of real GL textures: the caller asks for
 * the current index, draws into that buffer, commits it and submits a layer that names the chains.
 * submitFrame then reads the buffer committed last, so a commit has to come before the submission
 * that should show it. Scripted values are asked for again on each call, except the chain length,
 * which is fixed when a chain is made. No method looks at the session handle passed in.
 */
#include "FakeOculusRuntime.h"

#include "FakeHmd.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstring>
#include <vector>

// A swap chain: its GL textures, the buffer drawn into now and the one committed last.
struct ovrTextureSwapChainData
{
    // Owned by the chain; the number of names stays fixed from creation to
    // destroyTextureSwapChain.
    std::vector<GLuint> textures;
    QSize size;
    // Stays within 0 to textures.size() - 1, as the commit wraps it round.
    int current = 0;
    // -1 until the first commit, which tells submitFrame that there is no picture to read yet.
    int committed = -1;
};

FakeOculusRuntime::FakeOculusRuntime(std::shared_ptr<FakeHmd> fake)
    : hmd(std::move(fake))
{
}

FakeOculusRuntime::~FakeOculusRuntime() = default;

ovrDetectResult FakeOculusRuntime::detect(int)
{
    // The timeout is ignored: the answer comes at once from the script.
    ovrDetectResult result;
    result.IsOculusServiceRunning = hmd->runtimeInstalled() ? 1 : 0;
    // A plugged headset still counts as missing while the runtime is not installed.
    result.IsOculusHMDConnected = hmd->runtimeInstalled() && hmd->plugged() ? 1 : 0;
    return result;
}

ovrResult FakeOculusRuntime::initialize()
{
    if (hmd->failingInit()) {
        lastError = "scripted initialisation failure";
        return ovrError_Initialize;
    }
    return ovrSuccess;
}

// Nothing to undo: initialize() opens nothing, and the end of a session is recorded in destroy().
void FakeOculusRuntime::shutdown() {}

void FakeOculusRuntime::lastErrorInfo(ovrErrorInfo* info)
{
    *info = ovrErrorInfo{};
    // Copying one byte less than the array leaves the last zero from the line above in place, so
    // the text is terminated even when cut.
    std::strncpy(info->ErrorString, lastError, sizeof info->ErrorString - 1);
}

ovrResult FakeOculusRuntime::create(ovrSession* session, ovrGraphicsLuid*)
{
    if (hmd->failingInit() || !hmd->plugged()) {
        // lastError points at string literals, so nothing has to be freed. A scripted failure
        // takes precedence over an unplugged headset.
        lastError = hmd->failingInit() ? "scripted session failure" : "no headset";
        return ovrError_NotInitialized;
    }
    sessionOpen = true;
    *session = reinterpret_cast<ovrSession>(&sessionToken);
    // Counted here and not in initialize(), so the init count is the number of sessions opened.
    hmd->recordInit();
    return ovrSuccess;
}

void FakeOculusRuntime::destroy(ovrSession)
{
    // The flag pairs each recorded shutdown with an open session; a second destroy is not counted.
    if (sessionOpen) {
        sessionOpen = false;
        hmd->recordShutdown();
    }
}

ovrHmdDesc FakeOculusRuntime::hmdDesc(ovrSession)
{
    ovrHmdDesc desc;
    desc.Type = 14;
    // Both eyes side by side: the default 64 x 64 eye gives a 128 x 64 panel.
    desc.Resolution = {hmd->eyeSize().width() * 2, hmd->eyeSize().height()};
    desc.DefaultEyeFov[0] = desc.DefaultEyeFov[1] = hmd->eyeFov();
    desc.MaxEyeFov[0] = desc.MaxEyeFov[1] = hmd->eyeFov();
    return desc;
}

ovrEyeRenderDesc FakeOculusRuntime::renderDesc(ovrSession, ovrEyeType eye, ovrFovPort fov)
{
    ovrEyeRenderDesc desc;
    desc.Eye = eye;
    desc.Fov = fov;
    desc.HmdToEyeOffset = {hmd->eyeOffset(eye), 0, 0};
    return desc;
}

ovrSizei FakeOculusRuntime::fovTextureSize(ovrSession, ovrEyeType, ovrFovPort, float)
{
    return {hmd->eyeSize().width(), hmd->eyeSize().height()};
}

ovrResult FakeOculusRuntime::createTextureSwapChainGL(ovrSession, const ovrTextureSwapChainDesc* desc,
                                                      ovrTextureSwapChain* chain)
{
    // Texture calls need a GL context current on the calling thread, so without one the chain is
    // refused before anything is allocated.
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !desc || desc->Width <= 0 || desc->Height <= 0) {
        lastError = "no GL context or an empty size";
        return ovrError_InvalidParameter;
    }
    QOpenGLFunctions* gl = context->functions();
    auto* data = new ovrTextureSwapChainData;
    data->size = QSize(desc->Width, desc->Height);
    const int length = hmd->swapChainLength();
    for (int i = 0; i < length; ++i) {
        GLuint texture = 0;
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        // The null data pointer reserves storage without filling it; the contents are undefined
        // until the caller draws.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, desc->Format == OVR_FORMAT_R8G8B8A8_UNORM_SRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8,
                         desc->Width, desc->Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        data->textures.push_back(texture);
    }
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    *chain = data;
    return ovrSuccess;
}

ovrResult FakeOculusRuntime::textureSwapChainLength(ovrSession, ovrTextureSwapChain chain, int* length)
{
    *length = chain ? int(chain->textures.size()) : 0;
    return chain ? ovrSuccess : ovrError_InvalidParameter;
}

ovrResult FakeOculusRuntime::textureSwapChainBufferGL(ovrSession, ovrTextureSwapChain chain, int index,
                                                      unsigned* textureId)
{
    if (!chain || index < 0 || index >= int(chain->textures.size())) {
        lastError = "buffer index outside the chain";
        return ovrError_InvalidParameter;
    }
    *textureId = chain->textures[size_t(index)];
    return ovrSuccess;
}

ovrResult FakeOculusRuntime::textureSwapChainCurrentIndex(ovrSession, ovrTextureSwapChain chain, int* index)
{
    if (!chain) {
        return ovrError_InvalidParameter;
    }
    *index = chain->current;
    return ovrSuccess;
}

ovrResult FakeOculusRuntime::commitTextureSwapChain(ovrSession, ovrTextureSwapChain chain)
{
    if (!chain || chain->textures.empty()) {
        return ovrError_InvalidParameter;
    }
    chain->committed = chain->current;
    // With three buffers the commits go 0, 1, 2 and back to 0. The index is saved in committed
    // first, because current now names the next buffer to draw.
    chain->current = (chain->current + 1) % int(chain->textures.size());
    return ovrSuccess;
}

void FakeOculusRuntime::destroyTextureSwapChain(ovrSession, ovrTextureSwapChain chain)
{
    if (!chain) {
        return;
    }
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        context->functions()->glDeleteTextures(GLsizei(chain->textures.size()), chain->textures.data());
    }
    delete chain;
}

double FakeOculusRuntime::predictedDisplayTime(ovrSession, long long frameIndex)
{
    // Time runs from frame 0 at 90 frames a second: frame 45 is due at 0.5 s, frame 90 at 1 s.
    return double(frameIndex) / 90.0;
}

ovrTrackingState FakeOculusRuntime::trackingState(ovrSession, double absTime, ovrBool)
{
    ovrTrackingState state;
    const QQuaternion q = hmd->orientation();
    // The scalar part goes last here, whereas QQuaternion's own constructor takes it first.
    state.HeadPose.ThePose.Orientation = {q.x(), q.y(), q.z(), q.scalar()};
    state.HeadPose.TimeInSeconds = absTime;
    // Losing tracking clears only the flag; the scripted orientation is still delivered.
    state.StatusFlags = hmd->tracked() ? ovrStatus_OrientationTracked : 0;
    return state;
}

ovrResult FakeOculusRuntime::recenterTrackingOrigin(ovrSession)
{
    hmd->recordRecenter();
    return ovrSuccess;
}

ovrResult FakeOculusRuntime::submitFrame(ovrSession, long long frameIndex, const ovrViewScaleDesc*,
                                         ovrLayerHeader const* const* layers, unsigned layerCount)
{
    // Only the first layer is looked at, and its type must be checked before the cast below.
    if (!layers || layerCount < 1 || layers[0]->Type != ovrLayerType_EyeFov) {
        return ovrError_InvalidParameter;
    }
    const auto* layer = reinterpret_cast<const ovrLayerEyeFov*>(layers[0]);
    FakeHmd::Submission submission;
    submission.frameIndex = frameIndex;
    QImage* images[2] = {&submission.left, &submission.right};
    for (int eye = 0; eye < 2; ++eye) {
        const ovrTextureSwapChainData* chain = layer->ColorTexture[eye];
        // An eye without a chain, or with one never committed, keeps a null image; the submission
        // is recorded all the same.
        if (chain && chain->committed >= 0) {
            *images[eye] = FakeHmd::readTexture(chain->textures[size_t(chain->committed)], chain->size);
        }
    }
    hmd->recordSubmission(submission);
    return ovrSuccess;
}
