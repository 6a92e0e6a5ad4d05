#pragma once

#include <cstdint>

class CmptoDecodeJob;

// Where a decoded image's samples go.
enum CmptoOutputMode : int32_t
{
    // The decoder writes into an OpenCL buffer itself; nothing is copied.
    OpenClBuffer = 0,
    // Copied into the frame's host memory.
    HostMemory = 1,
    // Copied into the frame's host memory, which is uploaded after the job's last part.
    HostThenUpload = 2,
};

// The record each decoder image carries as its custom block: which job and plane it is for.
struct CmptoImageTag
{
    CmptoDecodeJob* job = nullptr;
    CmptoOutputMode mode = HostMemory;
    void* destination = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};
static_assert(sizeof(CmptoImageTag) == 40, "the decoder image's custom block holds 40 bytes");
