#pragma once

#include <CL/cl.h>
#include <cstdint>

// An 8-byte value whose meaning the caller gives (two floats, two ints, a handle that may be null).
union Any8 {
    cl_mem mem;
    cl_float2 floats;
    cl_int2 ints;
    uint64_t bits;
};
static_assert(sizeof(Any8) == 8, "kernels take 8 bytes");

// A 32-byte record whose fields the caller gives.
struct Record32
{
    float values[8];
};
