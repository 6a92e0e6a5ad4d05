#pragma once

#include "HmdRenderTarget.h"
#include "OpenVRRuntime.h"

#include <QMatrix4x4>
#include <QOpenGLFunctions_3_2_Core>
#include <QSize>

// One eye's target on the OpenVR runtime: a colour texture with a depth-stencil renderbuffer in a
// framebuffer of the runtime's recommended size, and the eye's projection matrix. Made, used and
// deleted on the render thread with the GL context current.
class OpenVRRenderTarget : public HmdRenderTarget, public QOpenGLFunctions_3_2_Core
{
public:
    OpenVRRenderTarget(vr::IVRSystem_015* system, vr::EVREye eye);
    ~OpenVRRenderTarget() override;
    OpenVRRenderTarget(const OpenVRRenderTarget&) = delete;
    OpenVRRenderTarget& operator=(const OpenVRRenderTarget&) = delete;

    QSize size() const { return targetSize; }
    GLuint framebuffer() const { return framebufferName; }
    GLuint colorTexture() const { return textureName; }
    const vr::Texture_t& textureDescription() const { return description; }
    // The runtime's projection times the head-to-eye transform.
    QMatrix4x4 eyeMatrix() const { return matrix; }
    GlNames glNames() const override;

    static QMatrix4x4 toMatrix(const vr::HmdMatrix44_t& m);
    static QMatrix4x4 toMatrix(const vr::HmdMatrix34_t& m);

private:
    QSize targetSize;
    GLuint framebufferName = 0;
    GLuint depthStencil = 0;
    GLuint textureName = 0;
    vr::Texture_t description;
    QMatrix4x4 matrix;
};
