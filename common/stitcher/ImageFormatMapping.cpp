/*
 * Chooses the image format a context can make in place of the one asked for, and converts host
 * pixels between the two layouts. madeFormat looks the wanted format up in the context's supported
 * list, which is queried through OpenCL and cached under a mutex, and falls back to an RGBA
 * mapping. pack then rewrites pixels for upload and unpack reverses it after a read. Both must be
 * given the same pair of formats that madeFormat related, since they derive pixel sizes and
 * channel positions from it.
 */
#include "ImageFormatMapping.h"

#include "OpenClChannels.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

bool sameFormat(const cl_image_format& a, const cl_image_format& b)
{
    return a.image_channel_order == b.image_channel_order && a.image_channel_data_type == b.image_channel_data_type;
}

// The packed type is tested before the channel order: by order alone, CL_RGB would become CL_RGBA
// with the packed type kept, which is no 16-bit layout. A format without a mapping comes back
// unchanged.
cl_image_format mappingOf(const cl_image_format& format)
{
    if (format.image_channel_data_type == CL_UNORM_INT_101010) {
        return {CL_RGBA, CL_UNORM_INT16};
    }
    switch (format.image_channel_order) {
    case CL_RG:
    case CL_RA:
    case CL_RGB:
    case CL_INTENSITY:
    case CL_LUMINANCE:
        return {CL_RGBA, format.image_channel_data_type};
    default:
        return format;
    }
}

} // namespace

uint32_t ImageFormatMapping::channelCount(cl_channel_order order)
{
    // An order for which the lookup gives 0 counts as four channels.
    const uint32_t channels = openClChannelCount(order);
    return channels != 0 ? channels : 4;
}

size_t ImageFormatMapping::pixelBytes(const cl_image_format& format)
{
    // All three values share one 32-bit word, so channels times bytes per channel does not apply.
    if (format.image_channel_data_type == CL_UNORM_INT_101010) {
        return 4;
    }
    return channelCount(format.image_channel_order) * openClChannelBytes(format.image_channel_data_type);
}

bool ImageFormatMapping::isSupported(const std::vector<cl_image_format>& supported, const cl_image_format& format)
{
    for (const cl_image_format& entry : supported) {
        if (sameFormat(entry, format)) {
            return true;
        }
    }
    return false;
}

const std::vector<cl_image_format>& ImageFormatMapping::supportedFormats(cl_context context)
{
    static const std::vector<cl_image_format> none;
    static std::mutex mutex;
    static std::map<cl_context, std::vector<cl_image_format>> known;
    // The lock is held through the query as well, so two threads asking for a new context do not
    // both query it.
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = known.find(context);
    if (found != known.end()) {
        return found->second;
    }
    cl_uint count = 0;
    std::vector<cl_image_format> formats;
    if (clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count) ==
            CL_SUCCESS &&
        count > 0) {
        formats.resize(count);
        if (clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count, formats.data(),
                                       nullptr) != CL_SUCCESS) {
            // The failed second call may leave the resized entries meaningless; clearing them
            // turns it into the same empty result as a failed count.
            formats.clear();
        }
    }
    // A failed query is not kept, so that the next call asks again.
    if (formats.empty()) {
        return none;
    }
    // Map nodes do not move when others are added, so the returned reference outlives the lock.
    return known.emplace(context, std::move(formats)).first->second;
}

cl_image_format ImageFormatMapping::madeFormat(const std::vector<cl_image_format>& supported,
                                               const cl_image_format& format)
{
    // An empty list means the query gave nothing, so there is no ground for replacing the format.
    if (supported.empty() || isSupported(supported, format)) {
        return format;
    }
    const cl_image_format mapped = mappingOf(format);
    return isSupported(supported, mapped) ? mapped : format;
}

cl_image_format ImageFormatMapping::madeFormat(cl_context context, const cl_image_format& format)
{
    return madeFormat(supportedFormats(context), format);
}

std::vector<uint8_t> ImageFormatMapping::pack(const cl_image_format& format, const cl_image_format& made, size_t width,
                                              size_t height, size_t rowPitch, const void* pixels)
{
    const size_t inPixel = pixelBytes(format);
    const size_t outPixel = pixelBytes(made);
    // Only the input rows may be padded. With 3 pixels of 4 bytes and a pitch of 16, row 1 is read
    // at byte 16 and written at byte 12.
    const size_t inRow = rowPitch != 0 ? rowPitch : width * inPixel;
    std::vector<uint8_t> out(width * height * outPixel);
    const auto* in = static_cast<const uint8_t*>(pixels);
    if (sameFormat(format, made)) {
        for (size_t y = 0; y < height; ++y) {
            std::memcpy(out.data() + y * width * outPixel, in + y * inRow, width * outPixel);
        }
        return out;
    }
    // Apart from the packed type, which has its own branch below, the mapping keeps the data type,
    // so this channel size holds for source and target alike.
    const size_t channel = openClChannelBytes(made.image_channel_data_type);
    const cl_channel_order order = format.image_channel_order;
    uint8_t one[4] = {};
    writeOpenClOne(made.image_channel_data_type, one);
    const OpenClRgbaWidening widening(channelCount(order), channel, one);
    uint8_t unormOne[4] = {};
    writeOpenClOne(CL_UNORM_INT16, unormOne);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* source = in + y * inRow + x * inPixel;
            uint8_t* target = out.data() + (y * width + x) * outPixel;
            // Comes before the tests on order, because a packed pixel whose order is CL_RGB would
            // otherwise be widened as if its channels were separate.
            if (format.image_channel_data_type == CL_UNORM_INT_101010) {
                uint32_t packed = 0;
                std::memcpy(&packed, source, 4);
                // Each 10-bit value scaled to 16 bits exactly: v / 1023 == w / 65535.
                const uint32_t values[3] = {(packed >> 20) & 0x3ff, (packed >> 10) & 0x3ff, packed & 0x3ff};
                // Adding 511, half the divisor, rounds to nearest: 1023 becomes 65535 and 512
                // becomes 32800. The largest product is about 67 million, well within 32 bits.
                for (int c = 0; c < 3; ++c) {
                    const uint16_t wide = static_cast<uint16_t>((values[c] * 65535u + 511u) / 1023u);
                    std::memcpy(target + c * 2, &wide, 2);
                }
                // Alpha is the fourth 16-bit channel, at byte 6 of the 8-byte pixel.
                std::memcpy(target + 6, unormOne, 2);
                continue;
            }
            if (order == CL_RG || order == CL_RGB) {
                widening.widen(source, target);
                continue;
            }
            // The cases below may write only some channels: CL_RA leaves the second and third, and
            // CL_LUMINANCE the fourth, as set here.
            widening.clear(target);
            switch (order) {
            case CL_RA:
                std::memcpy(target, source, channel);
                std::memcpy(target + 3 * channel, source + channel, channel);
                break;
            case CL_INTENSITY:
                for (int c = 0; c < 4; ++c) {
                    std::memcpy(target + c * channel, source, channel);
                }
                break;
            case CL_LUMINANCE:
                for (int c = 0; c < 3; ++c) {
                    std::memcpy(target + c * channel, source, channel);
                }
                break;
            default:
                std::memcpy(target, source, std::min(inPixel, outPixel));
                break;
            }
        }
    }
    return out;
}

std::vector<uint8_t> ImageFormatMapping::unpack(const cl_image_format& format, const cl_image_format& made,
                                                size_t width, size_t height, const void* pixels)
{
    const size_t outPixel = pixelBytes(format);
    const size_t inPixel = pixelBytes(made);
    std::vector<uint8_t> out(width * height * outPixel);
    const auto* in = static_cast<const uint8_t*>(pixels);
    // Neither side has row padding here, so one copy covers the whole image.
    if (sameFormat(format, made)) {
        std::memcpy(out.data(), in, out.size());
        return out;
    }
    const size_t channel = openClChannelBytes(made.image_channel_data_type);
    for (size_t i = 0; i < width * height; ++i) {
        const uint8_t* source = in + i * inPixel;
        uint8_t* target = out.data() + i * outPixel;
        if (format.image_channel_data_type == CL_UNORM_INT_101010) {
            uint32_t packed = 0;
            for (int c = 0; c < 3; ++c) {
                uint16_t wide = 0;
                std::memcpy(&wide, source + c * 2, 2);
                // Rounds back to 10 bits and undoes pack: 32800 returns to 512. The shifts are 20,
                // 10 and 0, putting the first channel in the highest bits as pack reads it.
                packed |= ((static_cast<uint32_t>(wide) * 1023u + 32767u) / 65535u) << (20 - 10 * c);
            }
            std::memcpy(target, &packed, 4);
            continue;
        }
        switch (format.image_channel_order) {
        // Alpha was moved to the fourth channel by pack, so it is fetched from there to follow red
        // directly.
        case CL_RA:
            std::memcpy(target, source, channel);
            std::memcpy(target + channel, source + 3 * channel, channel);
            break;
        default:
            // The wanted channels lead the RGBA pixel, so its first outPixel bytes are the result;
            // for CL_RG that is the first two channels.
            std::memcpy(target, source, outPixel);
            break;
        }
    }
    return out;
}
