#pragma once

#include "Frame.h"
#include "ReadableTextureFrame.h"

// A pool frame whose picture ends in a GL texture. Lent like any Frame; its GL objects are made
// and freed only on the GL thread (createGlResources, releaseGlResources), never by the
// destructor.
class TextureFrame : public ReadableTextureFrame, public Frame
{
public:
    TextureFrame(const std::shared_ptr<FrameRecycler>& pool, const Dimensions& dimensions, const std::string& name,
                 bool persistent);

    // Four-channel pictures of 1-byte or 4-byte samples have GL formats; any other size gives 0.
    GLint glInternalFormat() const override;
    GLenum glFormat() const override;
    GLenum glType() const override;
    void unbindPixelBuffer() override {}
    void unbindAfterUpload() override {}
    bool copiesWithOpenCl() const override { return false; }

    virtual bool createGlResources() = 0;
    virtual bool releaseGlResources() { return true; }

protected:
    int bytesPerSample() const;
};
