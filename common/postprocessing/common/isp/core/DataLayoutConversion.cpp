/*
 * Rearranges planar host pixels into packed order within the same buffer. convertToPacked() checks
 * layout, sample width, channel count and strides before it writes anything, then picks a row
 * routine for the sample size and channel count and runs it over the rows of each slice into a
 * scratch buffer, which is copied back at the end. The opposite direction throws NotImplemented.
 */
#include "DataLayoutConversion.h"

#include "Exception.h"
#include "Format.h"

#include <cstring>
#include <vector>

namespace IxaIsp {

namespace {

template <class Sample, uint32_t Channels>
void interleaveRow(uint8_t* target, const uint8_t* const* planeRows, uint32_t width)
{
    // Fixed-size copies: rows given by explicit strides need not be aligned to the sample width.
    for (uint32_t x = 0; x < width; ++x) {
        for (uint32_t k = 0; k < Channels; ++k) {
            // With 3 channels of 16 bits, sample x = 2 of channel 1 goes from byte 4 of its plane
            // row to byte (2 * 3 + 1) * 2 = 14 of the packed row.
            std::memcpy(target + (static_cast<size_t>(x) * Channels + k) * sizeof(Sample),
                        planeRows[k] + static_cast<size_t>(x) * sizeof(Sample), sizeof(Sample));
        }
    }
}

using RowFunction = void (*)(uint8_t*, const uint8_t* const*, uint32_t);

// The caller must have limited channels to 2..4 and sampleBytes to 1, 2 or 4, as neither is
// checked here: channels - 2 picks the table row.
RowFunction rowFunction(uint32_t channels, uint32_t sampleBytes)
{
    // Samples are copied as bit patterns, so float and integer types of one width share a routine.
    static const RowFunction table[3][3] = {
        {interleaveRow<uint8_t, 2>, interleaveRow<uint16_t, 2>, interleaveRow<uint32_t, 2>},
        {interleaveRow<uint8_t, 3>, interleaveRow<uint16_t, 3>, interleaveRow<uint32_t, 3>},
        {interleaveRow<uint8_t, 4>, interleaveRow<uint16_t, 4>, interleaveRow<uint32_t, 4>},
    };
    const uint32_t column = sampleBytes == 1 ? 0 : sampleBytes == 2 ? 1 : 2;
    return table[channels - 2][column];
}

// Offset one past the last sample a row walk touches, to keep strides given by a document from
// reaching outside the storage.
uint64_t extentOf(const Format& format, uint32_t rowBytes)
{
    return static_cast<uint64_t>(format.depth() - 1) * format.sliceStride() +
           static_cast<uint64_t>(format.height() - 1) * format.rowStride() + rowBytes;
}

} // namespace

void convertToPacked(uint8_t* data, const Format& format)
{
    // Single-channel formats report packed from dataLayout() even when stored as planar, so they
    // are rejected here too.
    if (format.dataLayout() != DataLayout::Planar) {
        throw Exceptions::InvalidArg();
    }
    Format target = format;
    // Also multiplies explicit strides by the channel count, so packed offsets come from target
    // and plane offsets from format.
    target.setDataLayout(DataLayout::Packed);

    const uint32_t bits = format.bitsPerChannel();
    if (bits != 8 && bits != 16 && bits != 32) {
        throw Exceptions::NotSupported("Unsupported bit depth");
    }
    const uint32_t channels = format.channels();
    if (channels < 2 || channels > 4) {
        throw Exceptions::NotSupported("Not supported");
    }
    const uint32_t sampleBytes = bits / 8;
    const uint32_t planeSize = format.planeSize();
    const uint32_t byteSize = format.byteSize();
    const uint32_t width = format.width();
    // For a 4x2 RGB8 image without padding the planar extent is 4 + 4 = 8 of 8 plane bytes, and
    // the packed one 12 + 12 = 24 of 24.
    if (extentOf(format, width * sampleBytes) > planeSize ||
        extentOf(target, width * sampleBytes * channels) > byteSize) {
        throw Exceptions::InvalidArg("Strides exceed the image size");
    }

    // Interleaving straight into data would overwrite plane samples not yet read; the zero fill
    // clears any padding between rows.
    std::vector<uint8_t> scratch(byteSize, 0);
    const RowFunction interleave = rowFunction(channels, sampleBytes);
    const uint8_t* rows[4] = {};
    for (uint32_t z = 0; z < format.depth(); ++z) {
        for (uint32_t y = 0; y < format.height(); ++y) {
            const size_t sourceOffset =
                static_cast<size_t>(z) * format.sliceStride() + static_cast<size_t>(y) * format.rowStride();
            for (uint32_t k = 0; k < channels; ++k) {
                rows[k] = data + static_cast<size_t>(k) * planeSize + sourceOffset;
            }
            const size_t targetOffset =
                static_cast<size_t>(z) * target.sliceStride() + static_cast<size_t>(y) * target.rowStride();
            interleave(scratch.data() + targetOffset, rows, width);
        }
    }
    std::memcpy(data, scratch.data(), byteSize);
}

void convertToPlanar(uint8_t*, const Format&)
{
    throw Exceptions::NotImplemented();
}

} // namespace IxaIsp
