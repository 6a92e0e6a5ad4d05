#pragma once

#include <CL/cl.h>
#include <array>
#include <cstddef>

class Dimensions;

// The OpenCL image format of an image frame: channel order by channel count, data type by
// sample type, container bits and the unnormalized flag. False when the dimensions name no
// format (channel counts other than 1, 2 and 4 outside the 10-bit packed case, other widths).
bool frameImageFormat(const Dimensions& dimensions, cl_image_format& format);

// The format an image frame is made with in context: frameImageFormat's, except that packed
// 10-bit RGB on devices without it keeps each pixel's 32-bit word in one unsigned 32-bit channel,
// so the frame still exists and holds its words unchanged (consumers that need the packed format
// then refuse it by its actual format). False when the dimensions name no format.
bool deviceFrameImageFormat(cl_context context, const Dimensions& dimensions, cl_image_format& format);

// What an image read or write of a whole frame passes to OpenCL: the region (width and height of
// at least 1, depth 1) and the pitch of one host row, which holds every channel of a packed
// frame and one channel of a planar one.
struct FrameImageRegion
{
    std::array<size_t, 3> region;
    size_t rowPitch;
};
FrameImageRegion frameImageRegion(const Dimensions& dimensions);
