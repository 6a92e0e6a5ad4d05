#pragma once

#include <cstdint>

namespace IxaIsp {

// Host form of the kernel vector types that pins and parameters carry.
struct float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

namespace ParamKind {
enum Value : int32_t
{
    Unset = 0,
    InputPin = 1,
    OutputPin = 2,
    Parameter = 3,
    CoordinatePin = 4
};
} // namespace ParamKind

// The type codes of generated kernel code; kernelTypeName gives the name it uses for each.
namespace ParamType {
enum Value : int32_t
{
    Bool = 1,
    Float = 2,
    Float2 = 3,
    Float3 = 4,
    Float4 = 5,
    Int = 6,
    Int2 = 7,
    Int3 = 8,
    Int4 = 9,
    Image1d = 10,
    Image2d = 11,
    Image3d = 12,
    // A table held as a read-only float buffer on the device (its image's storage is a buffer),
    // which kernels filter by hand. Codes 13 to 15 are left to further image kinds.
    Buffer = 16,
    // A pin's value in a kernel that works through eight pixels of a row a work item: one float8
    // per channel, lane i being the pixel i to the right of the item's first.
    Pixels8 = 17,
    // A frame's planar 16-bit samples as a read-only buffer, three planes, read by the kernel
    // itself in place of an image the frame was copied into.
    Planar16 = 18
};
} // namespace ParamType

// The kernel type name of a type code; NotSupported "Unsupported data type" for any other code.
const char* kernelTypeName(int32_t type);

} // namespace IxaIsp
