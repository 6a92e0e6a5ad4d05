#pragma once

#include <CL/cl.h>
#include <qopengl.h>

// One GL texture that texture frames are uploaded into, with the OpenCL image made from it when
// the texture is shared with OpenCL. Made and kept by TextureCache on the GL thread.
struct CachedTexture
{
    GLuint texture = 0;
    GLenum format = 0;
    GLenum type = 0;
    int width = 0;
    int height = 0;
    cl_mem clImage = nullptr;
    cl_command_queue clQueue = nullptr;
};
