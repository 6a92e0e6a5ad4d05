#pragma once

#include "HmdRenderTarget.h"
#include "OculusRuntime.h"

#include <QOpenGLFunctions_3_2_Core>
#include <QSize>
#include <vector>

// One eye's target on the Oculus runtime: the runtime's texture swap chain with a framebuffer and
// a depth-stencil renderbuffer per buffer of the chain, however long the chain is. Made, used and
// deleted on the render thread with the GL context current.
class RiftRenderTarget : public HmdRenderTarget, public QOpenGLFunctions_3_2_Core
{
public:
    RiftRenderTarget(ovrSession session, ovrEyeType eye, ovrFovPort fov);
    ~RiftRenderTarget() override;
    RiftRenderTarget(const RiftRenderTarget&) = delete;
    RiftRenderTarget& operator=(const RiftRenderTarget&) = delete;

    ovrTextureSwapChain swapChain() const { return chain; }
    QSize size() const { return targetSize; }
    GLuint currentFramebuffer() const { return framebuffer; }
    int chainLength() const { return length; }
    int framebufferCount() const { return int(framebuffers.size()); }
    // Makes the framebuffer of that buffer index current; an index outside the chain is ignored.
    void setCurrentIndex(int index);
    // The framebuffers and renderbuffers made here, and the chain's textures.
    GlNames glNames() const override;

private:
    ovrTextureSwapChain chain = nullptr;
    QSize targetSize;
    ovrSession session;
    // The first buffer's from creation on, so that a frame drawn before the first submission
    // lands in the chain and never in the window's framebuffer.
    GLuint framebuffer = 0;
    std::vector<GLuint> renderbuffers;
    std::vector<GLuint> framebuffers;
    std::vector<GLuint> textures;
    int length = 0;
};
