#pragma once

#include <CL/cl.h>
#include <cstddef>

class Dimensions;
class FrameEvents;

// What every side of a frame may ask of it.
class BaseFrameInterface
{
public:
    virtual ~BaseFrameInterface() = default;

    // Host memory beside the device memory, obtained on the first call and kept.
    virtual void* hostData() = 0;
    // Whether the host memory is (or, before it exists, will be) a mapped pinned buffer.
    virtual bool hasPinnedHostMemory() const = 0;
    virtual size_t byteSize() const = 0;
    virtual size_t planeByteSize() const = 0;
    virtual const char* name() const = 0;
    virtual cl_mem deviceMemory() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const Dimensions& dimensions() const = 0;
    virtual FrameEvents* events() const = 0;
};
