/*
 * Flattens a lookup table image into a plain float array and caches the buffer made from it. Each
 * request flattens the table again and compares the result with the last content, so a table
 * changed in place is noticed even though its pointer is the same. The cached content and buffer
 * always change as a pair.
 */
#include "TableBuffer.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ImageContext_OpenCl.h"

#include <cstring>

namespace IxaIsp {

TableBuffer::TableBuffer() = default;
TableBuffer::~TableBuffer() = default;

std::vector<float> TableBuffer::contentOf(const std::shared_ptr<Image>& table)
{
    if (!table) {
        throw Exceptions::InvalidArg("No table image");
    }
    // The host copy is current after this, downloaded first when the table lives on a device.
    const std::shared_ptr<ImageContext_Cpu> host = table->getContext<ImageContext_Cpu>();
    const Format& format = host->getFormat();
    const uint32_t channels = format.channels();
    if (format.dataKind() != DataKind::FLOAT || format.bitsPerChannel() != 32 || (channels != 1 && channels != 4)) {
        throw Exceptions::NotSupported("Table of type %s cannot be filtered", dataTypeName(format.dataType()).c_str());
    }
    // Missing dimensions count as 1, so one loop serves all shapes. A one-channel 1-D table of 256
    // texels gets the head 256, 1, 1, 1 and 260 floats in all.
    const uint32_t width = format.width();
    const uint32_t height = format.dimensions() >= 2 ? format.height() : 1;
    const uint32_t depth = format.dimensions() == 3 ? format.depth() : 1;
    const bool planar = format.dataLayout() == DataLayout::Planar;
    // Widened before multiplying so that the product is not formed in 32 bits.
    const size_t texels = size_t(width) * height * depth;
    std::vector<float> values(HeadSize + texels * channels);
    values[0] = float(width);
    values[1] = float(height);
    values[2] = float(depth);
    values[3] = float(channels);
    const uint8_t* bytes = host->getData();
    float* out = values.data() + HeadSize;
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Source rows and slices are found by their strides, which may include padding;
                // the output is written without gaps.
                const size_t at = size_t(z) * format.sliceStride() + size_t(y) * format.rowStride() +
                                  size_t(x) * format.pixelStride();
                for (uint32_t c = 0; c < channels; ++c) {
                    // Planar channels lie a whole plane apart, packed ones side by side. With a
                    // 16-byte pixel stride, channel 1 of texel 2 in the first row is at 2 * 16 + 4
                    // = 36.
                    const size_t offset = planar ? c * size_t(format.planeSize()) + at : at + c * sizeof(float);
                    std::memcpy(out++, bytes + offset, sizeof(float));
                }
            }
        }
    }
    return values;
}

std::shared_ptr<Image> TableBuffer::bufferOf(Handle& handle, const std::shared_ptr<Image>& table)
{
    // Runs on every call, so an unchanged table saves the new buffer but not the flattening.
    std::vector<float> values = contentOf(table);
    // Same bits, same buffer (a NaN texel included); the compare costs far less than an upload.
    if (buffer && values.size() == content.size() &&
        std::memcmp(values.data(), content.data(), values.size() * sizeof(float)) == 0) {
        return buffer;
    }
    // A new image replaces the old one instead of overwriting it, so a holder of the earlier
    // buffer keeps its texels.
    buffer = handle.getContext(Context_Cpu::typeName())
                 ->createImage(Format::packed1d(uint32_t(values.size()), DataType::R32_FLOAT), values.data(),
                               ImageContext_OpenCl::BufferFlag);
    // Stored only after the image exists: if creating it throws, the old buffer and content still
    // match.
    content = std::move(values);
    return buffer;
}

} // namespace IxaIsp
