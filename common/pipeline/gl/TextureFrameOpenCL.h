#pragma once

#include "TextureFrame.h"

class ClContextRecord;

// A texture frame without host memory: at upload OpenCL copies its image into the OpenCL image
// that shares storage with the GL texture. Needs cl_khr_gl_sharing on the context's device.
// Threads as Frame; copyToTexture runs on the GL thread.
class TextureFrameOpenCL : public TextureFrame
{
public:
    using TextureFrame::TextureFrame;

    void* hostData() override { return nullptr; }
    bool isUnmapped() const override { return true; }
    bool unmapForTexture() override { return true; }
    // A texture without an OpenCL image is left alone. OpenCL failures throw OpenCLException.
    bool copyToTexture(CachedTexture& texture) override;
    bool copiesWithOpenCl() const override { return true; }
    bool createGlResources() override { return true; }

    // Whether the record's device can share objects with OpenGL (cl_khr_gl_sharing).
    static bool isSupported(const ClContextRecord* record);
};
