/*
 * Chooses the OpenCL image format for a library data type and converts pixels when the device
 * holds them in four channels instead of one or two. forDevice picks the form for an image about
 * to be created, while ofImage checks an existing image; both start from toClImageFormat. The
 * resulting object then gives the staging block's size and pitches, and widen and narrow repack
 * between host rows and that block. Combinations without a usable form end in NotSupported.
 */
#include "OpenClImageFormat.h"

#include "Exception.h"
#include "Format.h"
#include "OpenClChannels.h"

#include <cstring>
#include <string>
#include <vector>

namespace IxaIsp {

namespace {

cl_channel_type channelType(uint32_t dataType)
{
    // The packed types must be matched first, because the three-channel test below would reject
    // them.
    switch (dataType) {
    case DataType::RGB565_UNORM:
        return CL_UNORM_SHORT_565;
    case DataType::RGB555_UNORM:
        return CL_UNORM_SHORT_555;
    case DataType::RGB101010_UNORM:
        return CL_UNORM_INT_101010;
    default:
        break;
    }
    // The other three-channel types have no OpenCL image format at all.
    if (dataTypeChannels(dataType) == 3) {
        throw Exceptions::NotSupported("Unsupported OpenCL data type");
    }
    const uint32_t bits = dataTypeBitsPerChannel(dataType);
    const uint32_t kind = dataTypeKind(dataType);
    struct Entry
    {
        uint32_t bits;
        uint32_t kind;
        cl_channel_type type;
    };
    // Bit width and kind must both match one row. A pair without a row, such as 32-bit UNORM,
    // falls out of the loop and throws.
    static constexpr Entry table[] = {
        {8, DataKind::UNORM, CL_UNORM_INT8},         {8, DataKind::SIGNED, CL_SIGNED_INT8},
        {8, DataKind::UNSIGNED, CL_UNSIGNED_INT8},   {8, DataKind::SNORM, CL_SNORM_INT8},
        {16, DataKind::UNORM, CL_UNORM_INT16},       {16, DataKind::SIGNED, CL_SIGNED_INT16},
        {16, DataKind::UNSIGNED, CL_UNSIGNED_INT16}, {16, DataKind::FLOAT, CL_HALF_FLOAT},
        {16, DataKind::SNORM, CL_SNORM_INT16},       {32, DataKind::SIGNED, CL_SIGNED_INT32},
        {32, DataKind::UNSIGNED, CL_UNSIGNED_INT32}, {32, DataKind::FLOAT, CL_FLOAT},
    };
    for (const Entry& entry : table) {
        if (entry.bits == bits && entry.kind == kind) {
            return entry.type;
        }
    }
    throw Exceptions::NotSupported("Unsupported OpenCL data type");
}

cl_mem_object_type imageType(uint32_t dimensions)
{
    switch (dimensions) {
    case 1:
        return CL_MEM_OBJECT_IMAGE1D;
    case 2:
        return CL_MEM_OBJECT_IMAGE2D;
    case 3:
        return CL_MEM_OBJECT_IMAGE3D;
    default:
        throw Exceptions::InternalError("Unsupported dimensions");
    }
}

size_t channelCount(cl_channel_order order)
{
    // The padded orders count their padding channel.
    if (order == CL_Rx) {
        return 2;
    }
    if (order == CL_RGx) {
        return 3;
    }
    const uint32_t channels = openClChannelCount(order);
    // An order the lookup reports as 0 counts as one channel, so elementSize never becomes zero
    // through it.
    return channels != 0 ? channels : 1;
}

size_t channelTypeSize(cl_channel_type type)
{
    const size_t bytes = openClChannelBytes(type);
    return bytes != 0 ? bytes : 2;
}

// The bytes of 1 in the channel type, for the fourth channel that a narrower order reads as 1; a type
// outside the table is two bytes wide here, as channelTypeSize counts it.
void writeOne(cl_channel_type type, uint8_t* target)
{
    if (writeOpenClOne(type, target) == 0) {
        const uint16_t one = 1;
        std::memcpy(target, &one, sizeof(one));
    }
}

} // namespace

OpenClImageFormat::OpenClImageFormat(const cl_image_format& format, bool widened, uint32_t hostChannels)
    : format(format)
    , widened(widened)
    , hostChannels(hostChannels)
{
}

bool writesOneChannelHalfWrongly(const cl::Context& context)
{
    // One matching device is enough to answer true for the whole context, since an image belongs
    // to the context and may be used on each of its devices.
    for (const cl::Device& device : context.getInfo<CL_CONTEXT_DEVICES>()) {
        const cl::Platform platform(device.getInfo<CL_DEVICE_PLATFORM>(), true);
        if (platform.getInfo<CL_PLATFORM_NAME>().find("Portable Computing Language") != std::string::npos) {
            return true;
        }
    }
    return false;
}

cl_image_format OpenClImageFormat::toClImageFormat(uint32_t dataType)
{
    cl_image_format result{};
    switch (dataTypeChannels(dataType)) {
    case 1:
        result.image_channel_order = CL_R;
        break;
    case 2:
        result.image_channel_order = CL_RG;
        break;
    case 3:
        result.image_channel_order = CL_RGB;
        break;
    case 4:
        result.image_channel_order = CL_RGBA;
        break;
    default:
        throw Exceptions::NotSupported("Unsupported OpenCL component count");
    }
    // Reached only for one to four channels; channelType can still throw, for instance for a
    // three-channel type that is not packed.
    result.image_channel_data_type = channelType(dataType);
    return result;
}

OpenClImageFormat OpenClImageFormat::forDevice(const cl::Context& context, uint32_t dataType, uint32_t dimensions)
{
    const cl_image_format wanted = toClImageFormat(dataType);
    std::vector<cl::ImageFormat> supported;
    context.getSupportedImageFormats(CL_MEM_READ_WRITE, imageType(dimensions), &supported);
    auto isSupported = [&supported](cl_channel_order order, cl_channel_type type) {
        for (const cl::ImageFormat& entry : supported) {
            if (entry.image_channel_order == order && entry.image_channel_data_type == type) {
                return true;
            }
        }
        return false;
    };
    const bool oneChannelHalf = wanted.image_channel_order == CL_R && wanted.image_channel_data_type == CL_HALF_FLOAT;
    // The platform is queried only for a listed one-channel half format; for other types the
    // device's list alone decides.
    const bool usable = isSupported(wanted.image_channel_order, wanted.image_channel_data_type) &&
                        !(oneChannelHalf && writesOneChannelHalfWrongly(context));
    if (usable) {
        return OpenClImageFormat(wanted, false);
    }
    // Only the order changes, never the channel type, so values need no conversion. Two-channel
    // half floats without CL_RG support become CL_RGBA with 2 host channels; one-channel half
    // floats on PoCL become CL_RGBA with 1. A missing one-channel format of another type gets no
    // substitute and throws.
    if ((wanted.image_channel_order == CL_RG || oneChannelHalf) &&
        isSupported(CL_RGBA, wanted.image_channel_data_type)) {
        cl_image_format wider = wanted;
        wider.image_channel_order = CL_RGBA;
        return OpenClImageFormat(wider, true, wanted.image_channel_order == CL_RG ? 2 : 1);
    }
    throw Exceptions::NotSupported("Unsupported OpenCL image format");
}

OpenClImageFormat OpenClImageFormat::ofImage(const cl::Image& image, uint32_t dataType)
{
    const cl_image_format actual = image.getImageInfo<CL_IMAGE_FORMAT>();
    const cl_image_format wanted = toClImageFormat(dataType);
    const uint32_t channels = dataTypeChannels(dataType);
    const bool sameType = actual.image_channel_data_type == wanted.image_channel_data_type;
    const bool plain = sameType && actual.image_channel_order == wanted.image_channel_order;
    // Unlike forDevice, this accepts a four-channel image for one channel of any type, because the
    // image already exists and its layout has to be taken as it is.
    const bool wider = sameType && (channels == 1 || channels == 2) && actual.image_channel_order == CL_RGBA;
    // Kernels would read and write the pixels through a format that does not hold them.
    if (!plain && !wider) {
        throw Exceptions::NotSupported("Unsupported OpenCL image format");
    }
    return OpenClImageFormat(actual, wider, channels);
}

size_t OpenClImageFormat::elementSize() const
{
    // Packed types keep all three channels in one 2- or 4-byte word, so multiplying channels by
    // channel size would be wrong for them. Other formats multiply: CL_RGBA with CL_HALF_FLOAT
    // gives 4 * 2 = 8 bytes.
    switch (format.image_channel_data_type) {
    case CL_UNORM_SHORT_565:
    case CL_UNORM_SHORT_555:
        return 2;
    case CL_UNORM_INT_101010:
        return 4;
    default:
        return channelCount(format.image_channel_order) * channelTypeSize(format.image_channel_data_type);
    }
}

size_t OpenClImageFormat::stagingRowPitch(const Format& pixels) const
{
    // Uses the device's pixel size, not the host's pixel stride, and leaves no padding. The cast
    // makes the product size_t. For two-channel half floats held as four, a 5 x 4 x 2 image has a
    // row pitch of 40 bytes, a slice pitch of 160 and a size of 320.
    return static_cast<size_t>(pixels.width()) * elementSize();
}

size_t OpenClImageFormat::stagingSlicePitch(const Format& pixels) const
{
    return stagingRowPitch(pixels) * pixels.height();
}

size_t OpenClImageFormat::stagingSize(const Format& pixels) const
{
    return stagingSlicePitch(pixels) * pixels.depth();
}

// Walks the host pixels by their strides while the target pointer simply advances, which yields
// the tight layout the staging pitches describe. The staging block must hold stagingSize bytes;
// nothing here checks it.
void OpenClImageFormat::widen(const Format& pixels, const uint8_t* source, uint8_t* staging) const
{
    const size_t channelSize = channelTypeSize(format.image_channel_data_type);
    // Four bytes hold a 1 in the widest type channelType returns, which is 32 bits. It is prepared
    // once, as it is the same for every pixel.
    uint8_t fourth[4] = {};
    writeOne(format.image_channel_data_type, fourth);
    const OpenClRgbaWidening widening(hostChannels, channelSize, fourth);
    uint8_t* target = staging;
    for (uint32_t z = 0; z < pixels.depth(); ++z) {
        for (uint32_t y = 0; y < pixels.height(); ++y) {
            const uint8_t* row =
                source + static_cast<size_t>(z) * pixels.sliceStride() + static_cast<size_t>(y) * pixels.rowStride();
            for (uint32_t x = 0; x < pixels.width(); ++x) {
                widening.widen(row + static_cast<size_t>(x) * pixels.pixelStride(), target);
                // A staging pixel is always four channels wide, whatever the host has: two half
                // floats take 4 bytes on the host and 8 here.
                target += 4 * channelSize;
            }
        }
    }
}

// The reverse of widen, visiting pixels in the same z, y, x order so that the running source
// pointer stays in step.
void OpenClImageFormat::narrow(const Format& pixels, const uint8_t* staging, uint8_t* target) const
{
    const size_t channelSize = channelTypeSize(format.image_channel_data_type);
    // Only the channels the host format has are copied back; the filler channels are dropped. For
    // one half float, 2 bytes are copied and the source moves on by 8.
    const size_t hostBytes = hostChannels * channelSize;
    const uint8_t* source = staging;
    for (uint32_t z = 0; z < pixels.depth(); ++z) {
        for (uint32_t y = 0; y < pixels.height(); ++y) {
            uint8_t* row =
                target + static_cast<size_t>(z) * pixels.sliceStride() + static_cast<size_t>(y) * pixels.rowStride();
            for (uint32_t x = 0; x < pixels.width(); ++x) {
                // Bytes between host pixels and at the ends of rows are left untouched, so padding
                // in the target keeps its earlier content.
                std::memcpy(row + static_cast<size_t>(x) * pixels.pixelStride(), source, hostBytes);
                source += 4 * channelSize;
            }
        }
    }
}

} // namespace IxaIsp
