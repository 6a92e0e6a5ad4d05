/*
 * Maps the pixel unpack buffer into host memory and unmaps it again. The layout's hostData doubles
 * as the state: non-null means mapped. Mapping and unmapping need a current GL context.
 */
#include "TextureFrameHost.h"

#include "GlErrors.h"
#include "OpenCLContext.h"

#include <QOpenGLFunctions_2_1>

void TextureFrameHost::unbindPixelBuffer()
{
    OpenCLContext::currentGlFunctions()->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

bool TextureFrameHost::mapBuffer()
{
    FrameLayout* frameLayout = Frame::layout();
    // Mapping a mapped buffer is a GL error; this early return also needs no context.
    if (frameLayout->hostData) {
        return true;
    }
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    checkGlError(gl, "map pre");
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    if (!checkGlError(gl, "map 1")) {
        return false;
    }
    frameLayout->hostData = gl->glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    if (!checkGlError(gl, "map 2")) {
        return false;
    }
    return frameLayout->hostData != nullptr;
}

bool TextureFrameHost::unmapBuffer()
{
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    if (!checkGlError(gl, "glBindBuffer")) {
        return false;
    }
    const GLboolean unmapped = gl->glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    if (!checkGlError(gl, "unmap")) {
        return false;
    }
    // Cleared even when GL returned GL_FALSE: the buffer is unmapped then too, but its contents
    // were lost, which the result reports.
    Frame::layout()->hostData = nullptr;
    return unmapped == GL_TRUE;
}
