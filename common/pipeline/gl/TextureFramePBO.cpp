/*
 * Moves pictures to GL through a pixel unpack buffer. The buffer is created and mapped so that the
 * picture can be written into it, unmapped for the upload into a texture, and mapped again by
 * readDone before the frame returns to its pool. The mapped flag follows these steps and decides
 * whether hostData gives out a pointer.
 */
#include "TextureFramePBO.h"

#include "GlErrors.h"
#include "OpenCLContext.h"
#include "PipelineGlLogging.h"

#include <QDebug>
#include <QOpenGLFunctions_2_1>
#include <stdexcept>

bool TextureFramePBO::createGlResources()
{
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    gl->glGenBuffers(1, &pixelBuffer);
    checkGlError(gl, "glGenBuffers");
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    checkGlError(gl, "glBindBuffer");
    // Null data reserves the storage without filling it.
    gl->glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(byteSize()), nullptr, GL_STREAM_DRAW);
    if (!checkGlError(gl, "pbo creation")) {
        return false;
    }
    labelGlBuffer(pixelBuffer, QString("pbo %1").arg(QString::fromStdString(name())));
    if (!mapOnCreate()) {
        return false;
    }
    if (!mapped) {
        if (!mapBuffer()) {
            return false;
        }
        mapped = true;
    }
    // The mapping outlives the unbinding. A buffer left bound would make later texture calls take
    // their data pointer as an offset into it.
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return checkGlError(gl, "glBindBuffer 0");
}

bool TextureFramePBO::unmap()
{
    if (!mapped) {
        return true;
    }
    checkGlError(OpenCLContext::currentGlFunctions(), "unmap pre");
    const bool unmapped = unmapBuffer();
    // After a failed unmap the flag stays set, so hostData and later calls still treat the frame
    // as mapped.
    if (unmapped) {
        mapped = false;
    }
    return unmapped;
}

bool TextureFramePBO::copyToTexture(CachedTexture& texture)
{
    // Without a buffer the upload would read the picture from client address 0.
    if (pixelBuffer == 0 || !unmapForTexture()) {
        return false;
    }
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    checkGlError(gl, "copyToTexture pre");
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer);
    if (!checkGlError(gl, "copyToTexture 1")) {
        return false;
    }
    gl->glBindTexture(GL_TEXTURE_2D, texture.texture);
    if (!checkGlError(gl, "copyToTexture 2")) {
        return false;
    }
    // With the buffer bound, the null pointer means offset 0 in it. GL refuses to read from a
    // mapped buffer, hence the unmap before.
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, texture.format, texture.type, nullptr);
    return checkGlError(gl, "copyToTexture 3");
}

void TextureFramePBO::unbindAfterUpload()
{
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

bool TextureFramePBO::releaseGlResources()
{
    // The result is ignored because deleting a buffer also ends its mapping.
    unmap();
    if (pixelBuffer == 0) {
        return true;
    }
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    gl->glDeleteBuffers(1, &pixelBuffer);
    if (!checkGlError(gl, "delete pbo")) {
        return false;
    }
    // Zero makes a second release return early and keeps readDone from mapping a deleted buffer.
    pixelBuffer = 0;
    return true;
}

void TextureFramePBO::readDone()
{
    // Mapped here so that the next user finds host memory ready; frames that were never uploaded
    // are still mapped and skip this.
    if (!mapped && pixelBuffer != 0) {
        try {
            if (mapBuffer()) {
                mapped = true;
            }
        } catch (const std::runtime_error& error) {
            // Returned off the GL thread after an upload: the frame goes back unmapped.
            qCDebug(lcPipelineGl) << "readDone without GL context:" << error.what() << name();
        }
    }
    // Comes last, since the frame may be lent out again once it is returned.
    Frame::readDone();
}

void* TextureFramePBO::hostData()
{
    // Null while unmapped, so nobody writes to the buffer while GL may be reading it.
    return mapped ? Frame::layout()->hostData : nullptr;
}
