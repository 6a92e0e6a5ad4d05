/*
 * Allocates what one eye is drawn into and precomputes the eye's matrix, all in the constructor,
 * so an existing target never changes size. The size and both matrices come from the runtime's
 * system interface. The finished colour texture is then wrapped in the description that
 * textureDescription() hands out. The destructor deletes the GL objects again.
 */
#include "OpenVRRenderTarget.h"

#include <cstdint>

OpenVRRenderTarget::OpenVRRenderTarget(vr::IVRSystem_015* system, vr::EVREye eye)
{
    // Loads the GL entry points for this object; the gl calls below cannot be made before it.
    initializeOpenGLFunctions();
    uint32_t width = 0;
    uint32_t height = 0;
    system->GetRecommendedRenderTargetSize(&width, &height);
    targetSize = QSize(int(width), int(height));
    // The runtime gives eye-to-head, so it is inverted: for an eye 0.03 to the right of the head's
    // centre, points move 0.03 to the left before projection.
    matrix = toMatrix(system->GetProjectionMatrix(eye, 0.2f, 1000.0f)) *
             toMatrix(system->GetEyeToHeadTransform(eye)).inverted();

    glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetSize.width(), targetSize.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter reads mipmaps, and with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, targetSize.width(), targetSize.height());
    glGenFramebuffers(1, &framebufferName);
    glBindFramebuffer(GL_FRAMEBUFFER, framebufferName);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    // Queried for the driver's log only; an incomplete target simply draws nothing.
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The handle carries the GL name itself as a pointer value, not an address: texture 7 becomes
    // the pointer value 7.
    description.handle = reinterpret_cast<void*>(uintptr_t(textureName));
    description.eType = vr::TextureType_OpenGL;
    description.eColorSpace = vr::ColorSpace_Gamma;
}

OpenVRRenderTarget::~OpenVRRenderTarget()
{
    if (framebufferName) {
        glDeleteFramebuffers(1, &framebufferName);
    }
    if (depthStencil) {
        glDeleteRenderbuffers(1, &depthStencil);
    }
    if (textureName) {
        glDeleteTextures(1, &textureName);
    }
}

HmdRenderTarget::GlNames OpenVRRenderTarget::glNames() const
{
    return {{framebufferName}, {depthStencil}, {textureName}};
}

QMatrix4x4 OpenVRRenderTarget::toMatrix(const vr::HmdMatrix44_t& m)
{
    return QMatrix4x4(&m.m[0][0]);
}

// The 3 x 4 form leaves out the last row of an affine transform; 0, 0, 0, 1 completes it so that
// the result can be inverted and multiplied.
QMatrix4x4 OpenVRRenderTarget::toMatrix(const vr::HmdMatrix34_t& m)
{
    return QMatrix4x4(m.m[0][0], m.m[0][1], m.m[0][2], m.m[0][3], m.m[1][0], m.m[1][1], m.m[1][2], m.m[1][3], m.m[2][0],
                      m.m[2][1], m.m[2][2], m.m[2][3], 0, 0, 0, 1);
}
