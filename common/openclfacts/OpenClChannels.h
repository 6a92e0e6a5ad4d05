#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Channel counts and sizes of OpenCL image formats, and the widening of narrower pixels to the RGBA
// form that devices without a two- or three-channel order hold them in. Orders and types outside
// these tables count as 0: each caller decides what an unknown one means to it.

struct OpenClChannelOrder
{
    cl_channel_order order;
    uint32_t channels;
};

inline constexpr OpenClChannelOrder openClChannelOrders[] = {
    {CL_R, 1},   {CL_A, 1},    {CL_INTENSITY, 1}, {CL_LUMINANCE, 1}, {CL_RG, 2},   {CL_RA, 2},
    {CL_RGB, 3}, {CL_RGBA, 4}, {CL_BGRA, 4},      {CL_ARGB, 4},      {CL_RGBx, 4},
};

// bytes of one channel; one: the value that reads as 1 (alpha), the largest value of a normalised type.
struct OpenClChannelType
{
    cl_channel_type type;
    uint32_t bytes;
    uint32_t one;
};

inline constexpr OpenClChannelType openClChannelTypes[] = {
    {CL_SNORM_INT8, 1, 0x7f},    {CL_UNORM_INT8, 1, 0xff},    {CL_SIGNED_INT8, 1, 1},    {CL_UNSIGNED_INT8, 1, 1},
    {CL_SNORM_INT16, 2, 0x7fff}, {CL_UNORM_INT16, 2, 0xffff}, {CL_SIGNED_INT16, 2, 1},   {CL_UNSIGNED_INT16, 2, 1},
    {CL_HALF_FLOAT, 2, 0x3c00},  {CL_SIGNED_INT32, 4, 1},     {CL_UNSIGNED_INT32, 4, 1}, {CL_FLOAT, 4, 0x3f800000},
};

constexpr uint32_t openClChannelCount(cl_channel_order order)
{
    for (const OpenClChannelOrder& entry : openClChannelOrders) {
        if (entry.order == order) {
            return entry.channels;
        }
    }
    return 0;
}

constexpr const OpenClChannelType* openClChannelType(cl_channel_type type)
{
    for (const OpenClChannelType& entry : openClChannelTypes) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

constexpr size_t openClChannelBytes(cl_channel_type type)
{
    const OpenClChannelType* entry = openClChannelType(type);
    return entry != nullptr ? entry->bytes : 0;
}

// Writes the channel value 1 of type to out in the host's byte order; returns the bytes written.
inline size_t writeOpenClOne(cl_channel_type type, uint8_t* out)
{
    const OpenClChannelType* entry = openClChannelType(type);
    if (entry == nullptr) {
        return 0;
    }
    if (entry->bytes == 1) {
        *out = static_cast<uint8_t>(entry->one);
    } else if (entry->bytes == 2) {
        const uint16_t one = static_cast<uint16_t>(entry->one);
        std::memcpy(out, &one, 2);
    } else {
        std::memcpy(out, &entry->one, 4);
    }
    return entry->bytes;
}

// Widens pixels of 1 to 3 channels of channelBytes each to RGBA: the channels they lack read as 0 and
// the fourth as one (channelBytes of it).
class OpenClRgbaWidening
{
public:
    OpenClRgbaWidening(size_t channels, size_t channelBytes, const uint8_t* one)
        : presentBytes(channels * channelBytes)
        , pixelBytes(4 * channelBytes)
    {
        std::memcpy(empty + 3 * channelBytes, one, channelBytes);
    }

    void widen(const uint8_t* pixel, uint8_t* rgba) const
    {
        clear(rgba);
        std::memcpy(rgba, pixel, presentBytes);
    }
    // An RGBA pixel of zeros with one in the fourth channel, for callers that place the channels
    // themselves.
    void clear(uint8_t* rgba) const { std::memcpy(rgba, empty, pixelBytes); }

private:
    size_t presentBytes;
    size_t pixelBytes;
    uint8_t empty[16] = {};
};
