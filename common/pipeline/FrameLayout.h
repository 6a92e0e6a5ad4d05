#pragma once

#include <CL/cl.h>
#include <cstdint>

// Memory layout of a frame; strides and counts are in elements.
struct FrameLayout
{
    cl_mem deviceMemory = nullptr;
    void* hostData = nullptr;
    int32_t width = 1;
    int32_t height = 1;
    // 3 for a packed four-channel frame, whose strides still count four.
    int32_t channels = 1;
    int32_t depth = 1;
    int32_t xStride = 1;
    int32_t rowStride = 1;
    int32_t planeStride = 1;
    int32_t elementCount = 1;
    uint64_t reserved[2] = {0, 0};
    int32_t bytesPerElement = 0;
    bool uploaded = false;
    bool hostCopy = false;
};
