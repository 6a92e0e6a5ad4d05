/*
 * Hands out textures by camera and picture size, making one on the first request. For frames that
 * copy with OpenCL, the record also gets an OpenCL image over the same texture and the queue to
 * copy with. Textures are removed either all together or, after a set is shown, by size; both ways
 * collect the names first and delete them in one GL call.
 */
#include "TextureCache.h"

#include "ClContextRecord.h"
#include "FrameEvents.h"
#include "GlErrors.h"
#include "OpenCLContext.h"
#include "OpenCLException.h"

#include <CL/cl_gl.h>
#include <QOpenGLFunctions_2_1>
#include <QVector>

CachedTexture& TextureCache::texture(int camera, const std::shared_ptr<ReadableTextureFrame>& frame)
{
    const QPair<int, int> size(frame->width(), frame->height());
    QHash<QPair<int, int>, CachedTexture>& sizes = textures[camera];
    auto found = sizes.find(size);
    if (found == sizes.end()) {
        // makeTexture runs before the insert, so when it throws no record is left under this size.
        found = sizes.insert(size, makeTexture(size.first, size.second, frame));
    }
    return found.value();
}

CachedTexture TextureCache::makeTexture(int width, int height, const std::shared_ptr<ReadableTextureFrame>& frame)
{
    CachedTexture record;
    record.width = width;
    record.height = height;
    record.format = frame->glFormat();
    record.type = frame->glType();

    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    gl->glEnable(GL_TEXTURE_2D);
    gl->glGenTextures(1, &record.texture);
    checkGlError(gl, "glGenTextures");
    gl->glBindTexture(GL_TEXTURE_2D, record.texture);
    checkGlError(gl, "glBindTexture");
    // GL's default minifying filter expects mipmaps; with only level 0 defined, the texture would
    // be incomplete without this setting.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage without filling it. This needs no pixel unpack buffer to
    // be bound, since GL would then read null as offset 0 in that buffer.
    gl->glTexImage2D(GL_TEXTURE_2D, 0, frame->glInternalFormat(), width, height, 0, record.format, record.type,
                     nullptr);
    checkGlError(gl, "glTexImage2D");
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    checkGlError(gl, "glBindTexture 0");

    if (frame->copiesWithOpenCl()) {
        FrameEvents* events = frame->events();
        ClContextRecord* shared = events ? events->handle : nullptr;
        // Starting as a failure makes a frame without events or context take the same error path
        // as a failed call.
        cl_int status = CL_INVALID_CONTEXT;
        if (shared && shared->context) {
            record.clImage =
                clCreateFromGLTexture(shared->context, CL_MEM_READ_WRITE, GL_TEXTURE_2D, 0, record.texture, &status);
        }
        if (status != CL_SUCCESS) {
            // Not stored, so the next call makes the texture again; this one would be lost.
            gl->glDeleteTextures(1, &record.texture);
            checkOpenCLError(status, "clCreateFromGLTexture");
        }
        // Reached only after success, which requires shared to be non-null.
        record.clQueue = shared->queues[0];
    }
    return record;
}

namespace {

// Gives back the OpenCL image made from the record's texture and notes the texture, so that the
// textures going together are deleted in one GL call.
void letGo(const CachedTexture& record, QVector<GLuint>& names)
{
    names.append(record.texture);
    // The image is released before the texture it was made from is deleted.
    if (record.clImage) {
        clReleaseMemObject(record.clImage);
    }
}

void deleteGlTextures(const QVector<GLuint>& names, const char* what)
{
    QOpenGLFunctions_2_1* gl = OpenCLContext::currentGlFunctions();
    // Logs an error left by earlier calls under its own label, so the check after the delete
    // reports on the delete.
    checkGlError(gl, "before delete textures");
    // With an empty cache the count is 0 and GL does nothing.
    gl->glDeleteTextures(names.size(), names.constData());
    checkGlError(gl, what);
}

} // namespace

bool TextureCache::deleteTextures()
{
    QVector<GLuint> names;
    for (const auto& sizes : qAsConst(textures)) {
        for (const CachedTexture& record : sizes) {
            letGo(record, names);
        }
    }
    deleteGlTextures(names, "delete textures");
    textures.clear();
    // The remembered sizes go too, since no texture of the earlier sets remains.
    lastShown.clear();
    return true;
}

int TextureCache::keepShownSizes(const QHash<int, QPair<int, int>>& shown)
{
    QVector<GLuint> names;
    // Cameras missing from shown keep all their textures and their remembered size.
    for (auto camera = shown.begin(); camera != shown.end(); ++camera) {
        const auto before = lastShown.find(camera.key());
        QHash<QPair<int, int>, CachedTexture>& sizes = textures[camera.key()];
        for (auto it = sizes.begin(); it != sizes.end();) {
            // Example: a camera goes from 640x480 to 1920x1080. The first set in the new size
            // keeps both textures, as 640x480 was shown just before; the second one finds
            // 1920x1080 as both sizes and drops 640x480.
            if (it.key() == camera.value() || (before != lastShown.end() && it.key() == before.value())) {
                ++it;
                continue;
            }
            letGo(*it, names);
            // erase returns the next element, so the loop must not advance again.
            it = sizes.erase(it);
        }
        // Must come after the loop: before points into lastShown, and writing earlier would
        // replace the previous size it compares with.
        lastShown[camera.key()] = camera.value();
    }
    if (names.isEmpty()) {
        return 0;
    }
    deleteGlTextures(names, "delete textures of other sizes");
    return names.size();
}

int TextureCache::size() const
{
    int count = 0;
    // Sums the sizes per camera; cameras whose inner table is empty add nothing.
    for (const auto& sizes : textures) {
        count += sizes.size();
    }
    return count;
}
