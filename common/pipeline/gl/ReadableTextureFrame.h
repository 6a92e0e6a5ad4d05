#pragma once

#include "CachedTexture.h"
#include "ReadableFrame.h"

#include <qopengl.h>

// A finished frame as the uploader on the GL thread sees it: its GL pixel format and how its
// picture gets into a cached texture.
class ReadableTextureFrame : public virtual ReadableFrame
{
public:
    virtual GLint glInternalFormat() const = 0;
    virtual GLenum glFormat() const = 0;
    virtual GLenum glType() const = 0;
    // True while the frame has no mapped host memory.
    virtual bool isUnmapped() const = 0;
    virtual bool unmapForTexture() = 0;
    virtual void unbindPixelBuffer() = 0;
    // Fills the texture from the frame; false leaves the texture as it was.
    virtual bool copyToTexture(CachedTexture& texture) = 0;
    // Called once after the last frame of a set has been uploaded.
    virtual void unbindAfterUpload() = 0;
    virtual bool copiesWithOpenCl() const = 0;
};
