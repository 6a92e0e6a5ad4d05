#pragma once

#include "TextureFrame.h"

#include <atomic>

// A texture frame whose picture reaches its texture through a GL pixel-unpack buffer. The buffer
// and its mapping change only on the GL thread; the mapped memory is written by the download on
// the dispatcher's threads while the frame is lent to them, never while it is unmapped.
class TextureFramePBO : public TextureFrame
{
public:
    using TextureFrame::TextureFrame;

    bool isUnmapped() const override { return !mapped; }
    bool unmapForTexture() override { return unmap(); }
    bool copyToTexture(CachedTexture& texture) override;
    void unbindAfterUpload() override;

    bool createGlResources() override;
    bool releaseGlResources() override;

    virtual bool mapOnCreate() const { return true; }
    virtual bool mapBuffer() = 0;
    virtual bool unmapBuffer() = 0;
    bool unmap();

    // Maps the buffer again for the next producer, then returns the frame to its pool even when
    // the map fails.
    void readDone() override;
    // The mapped buffer, or null while it is unmapped: plain host memory here would hide the
    // mapping from mapBuffer for good.
    void* hostData() override;

    GLuint pixelBufferName() const { return pixelBuffer; }
    bool isMapped() const { return mapped; }

protected:
    GLuint pixelBuffer = 0;
    // A frame made after its pool's GL set-up is mapped on the GL thread while it may already be
    // lent out; set only after the mapping exists, so a reader that sees it sees the memory too.
    std::atomic<bool> mapped{false};
};
