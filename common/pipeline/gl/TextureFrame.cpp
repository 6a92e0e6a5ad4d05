/*
 * Picks the GL formats for a four-channel picture from the bytes per sample in the frame's layout.
 */
#include "TextureFrame.h"

TextureFrame::TextureFrame(const std::shared_ptr<FrameRecycler>& pool, const Dimensions& dimensions,
                           const std::string& name, bool persistent)
    : Frame(pool, dimensions, name, persistent)
{
}

int TextureFrame::bytesPerSample() const
{
    return const_cast<TextureFrame*>(this)->Frame::layout()->bytesPerElement;
}

GLint TextureFrame::glInternalFormat() const
{
    switch (bytesPerSample()) {
    case 1:
        return GL_RGBA8;
    case 4:
        return GL_RGBA;
    default:
        return 0;
    }
}

GLenum TextureFrame::glFormat() const
{
    return GL_RGBA;
}

GLenum TextureFrame::glType() const
{
    switch (bytesPerSample()) {
    case 1:
        // Each pixel is one 32-bit word with red in its lowest byte, so on a little-endian host
        // the bytes lie in memory as R, G, B, A.
        return GL_UNSIGNED_INT_8_8_8_8_REV;
    case 4:
        return GL_FLOAT;
    default:
        return 0;
    }
}
