/*
 * Translates a frame's dimensions into the values OpenCL needs to create and transfer its image.
 * The format is worked out from the dimensions alone, and a second step asks the context whether
 * it has the packed 10-bit case, substituting a plain 32-bit channel if not. The transfer region
 * and row pitch are computed separately, without looking at the chosen format. Nothing is kept
 * between calls.
 */
#include "FrameImageFormat.h"

#include "Dimensions.h"

#include <algorithm>
#include <vector>

namespace {

bool channelOrder(int channels, cl_channel_order& order)
{
    switch (channels) {
    case 1:
        order = CL_R;
        return true;
    case 2:
        order = CL_RG;
        return true;
    case 4:
        order = CL_RGBA;
        return true;
    default:
        return false;
    }
}

} // namespace

bool frameImageFormat(const Dimensions& d, cl_image_format& format)
{
    // Values other than 0 and 1 are refused rather than read as true.
    if (d.unnormalized != 0 && d.unnormalized != 1) {
        return false;
    }
    const bool normalized = d.unnormalized == 0;
    // Ten bits in a 32-bit container is the packed RGB format, whatever the channel count says.
    if (d.sampleType == Dimensions::UInt && d.containerBits == 32 && normalized && d.bitDepth == 10) {
        format.image_channel_order = CL_RGB;
        format.image_channel_data_type = CL_UNORM_INT_101010;
        return true;
    }
    // This writes the order into format before the data type is known, so a later false can leave
    // format half filled; callers must use it only after true.
    if (!channelOrder(d.channels, format.image_channel_order)) {
        return false;
    }
    switch (d.sampleType) {
    case Dimensions::UInt:
        if (d.containerBits == 8) {
            format.image_channel_data_type = normalized ? CL_UNORM_INT8 : CL_UNSIGNED_INT8;
        } else if (d.containerBits == 16) {
            format.image_channel_data_type = normalized ? CL_UNORM_INT16 : CL_UNSIGNED_INT16;
        } else if (d.containerBits == 32) {
            // OpenCL has no normalized type for 32-bit channels, so the flag makes no difference
            // here or for signed samples.
            format.image_channel_data_type = CL_UNSIGNED_INT32;
        } else {
            return false;
        }
        return true;
    case Dimensions::Int:
        if (d.containerBits == 8) {
            format.image_channel_data_type = normalized ? CL_SNORM_INT8 : CL_SIGNED_INT8;
        } else if (d.containerBits == 16) {
            format.image_channel_data_type = normalized ? CL_SNORM_INT16 : CL_SIGNED_INT16;
        } else if (d.containerBits == 32) {
            format.image_channel_data_type = CL_SIGNED_INT32;
        } else {
            return false;
        }
        return true;
    case Dimensions::Float:
        if (d.containerBits == 16) {
            format.image_channel_data_type = CL_HALF_FLOAT;
        } else if (d.containerBits == 32) {
            format.image_channel_data_type = CL_FLOAT;
        } else {
            return false;
        }
        return true;
    default:
        return false;
    }
}

bool deviceFrameImageFormat(cl_context context, const Dimensions& dimensions, cl_image_format& format)
{
    if (!frameImageFormat(dimensions, format)) {
        return false;
    }
    // Only the packed format is checked against the device; every other one is returned without a
    // query.
    if (format.image_channel_data_type != CL_UNORM_INT_101010) {
        return true;
    }
    cl_uint count = 0;
    // The first call fetches only the count, to size the list for the second. If either fails,
    // support stays unknown and the packed format is kept.
    if (clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count) !=
        CL_SUCCESS) {
        return true;
    }
    std::vector<cl_image_format> supported(count);
    // A count of zero skips the second call, and the empty list then leads to the fallback below.
    if (count > 0 && clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count,
                                                supported.data(), nullptr) != CL_SUCCESS) {
        return true;
    }
    for (const cl_image_format& entry : supported) {
        if (entry.image_channel_order == format.image_channel_order &&
            entry.image_channel_data_type == format.image_channel_data_type) {
            return true;
        }
    }
    format.image_channel_order = CL_R;
    format.image_channel_data_type = CL_UNSIGNED_INT32;
    return true;
}

FrameImageRegion frameImageRegion(const Dimensions& dimensions)
{
    FrameImageRegion image;
    image.region = {static_cast<size_t>(std::max(dimensions.width, 1)),
                    static_cast<size_t>(std::max(dimensions.height, 1)), 1};
    // Planar rows count one channel: at width 1920 with 8-bit containers the pitch is 1920 bytes,
    // against 8 * 1920 * 4 / 8 = 7680 for four packed channels.
    const size_t channels =
        dimensions.layout == Dimensions::Packed ? static_cast<size_t>(std::max(dimensions.channels, 1)) : 1;
    image.rowPitch = static_cast<size_t>(dimensions.containerBits) * image.region[0] * channels / 8;
    return image;
}
