#pragma once

#include "TextureFramePBO.h"

// The texture frame of the live preview: its mapped pixel-unpack buffer is its host memory, so
// the download from the device writes straight into the buffer. Threads as TextureFramePBO.
class TextureFrameHost : public TextureFramePBO
{
public:
    using TextureFramePBO::TextureFramePBO;

    void unbindPixelBuffer() override;
    bool mapBuffer() override;
    bool unmapBuffer() override;
};
