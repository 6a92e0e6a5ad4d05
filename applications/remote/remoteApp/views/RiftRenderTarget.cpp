/*
 * Wraps a swap chain owned by the runtime in GL framebuffers, one for each texture in it. The
 * constructor creates the chain, then attaches each texture and a depth-stencil buffer of its own
 * to a framebuffer. The three name lists grow together, so position i in each belongs to chain
 * buffer i. After a commit, setCurrentIndex() selects the framebuffer that matches the chain's new
 * position. The session must outlive this object, because the destructor returns the chain to it.
 */
#include "RiftRenderTarget.h"

#include "ViewsLogging.h"

#include <QDebug>

namespace {

void logFailure(const char* call)
{
    ovrErrorInfo info;
    ovr_GetLastErrorInfo(&info);
    qCCritical(lcViews, "%s failed: %s", call, info.ErrorString);
}

} // namespace

RiftRenderTarget::RiftRenderTarget(ovrSession ovrSessionHandle, ovrEyeType eye, ovrFovPort fov)
    : session(ovrSessionHandle)
{
    initializeOpenGLFunctions();
    ovr_GetRenderDesc(session, eye, fov);
    // The last argument is the pixel density: 1.0 gives one texture pixel per display pixel at the
    // centre of the view.
    const ovrSizei size = ovr_GetFovTextureSize(session, eye, fov, 1.0f);
    targetSize = QSize(size.w, size.h);

    ovrTextureSwapChainDesc desc;
    desc.Type = ovrTexture_2D;
    desc.Format = OVR_FORMAT_R8G8B8A8_UNORM_SRGB;
    desc.ArraySize = 1;
    desc.Width = size.w;
    desc.Height = size.h;
    desc.MipLevels = 1;
    desc.SampleCount = 1;
    // A static image would get a single buffer and could be committed only once; this chain is
    // redrawn for every frame.
    desc.StaticImage = 0;
    if (!OVR_SUCCESS(ovr_CreateTextureSwapChainGL(session, &desc, &chain))) {
        logFailure("ovr_CreateTextureSwapChainGL");
        chain = nullptr;
        // The target then has no framebuffers and currentFramebuffer() stays 0.
        return;
    }
    if (!OVR_SUCCESS(ovr_GetTextureSwapChainLength(session, chain, &length))) {
        logFailure("ovr_GetTextureSwapChainLength");
        length = 0;
    }
    // A chain shorter than one buffer leaves the target without any.
    for (int i = 0; i < length; ++i) {
        unsigned texture = 0;
        if (!OVR_SUCCESS(ovr_GetTextureSwapChainBufferGL(session, chain, i, &texture))) {
            logFailure("ovr_GetTextureSwapChainBufferGL");
            // Keeps the length equal to the number of complete entries: if buffer 2 of three
            // fails, buffers 0 and 1 remain usable and the length becomes 2.
            length = i;
            break;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.w, size.h);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        renderbuffers.push_back(renderbuffer);
        framebuffers.push_back(fbo);
        textures.push_back(texture);
    }
    if (!framebuffers.empty()) {
        framebuffer = framebuffers.front();
    }
}

// The textures belong to the chain and go with it, so only the framebuffers and renderbuffers are
// deleted by name, before the chain.
RiftRenderTarget::~RiftRenderTarget()
{
    if (!framebuffers.empty()) {
        glDeleteFramebuffers(GLsizei(framebuffers.size()), framebuffers.data());
        glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
    }
    if (chain) {
        ovr_DestroyTextureSwapChain(session, chain);
    }
}

HmdRenderTarget::GlNames RiftRenderTarget::glNames() const
{
    return {framebuffers, renderbuffers, textures};
}

void RiftRenderTarget::setCurrentIndex(int index)
{
    // With three framebuffers, 0 to 2 are accepted; any other index keeps the previous
    // framebuffer.
    if (index >= 0 && index < int(framebuffers.size())) {
        framebuffer = framebuffers[size_t(index)];
    }
}
