/*
 * Holds the half samples of one image between OpenEXR's decoding and the frame. The calls have an
 * order: setupFrameBuffer shapes the buffer and describes it to OpenEXR, the caller reads the
 * pixels, and convert writes them to the frame's host memory. Equal sizes and whole steps are
 * copied directly, while other sizes go to a nearest-pixel copy for 4-byte samples or to swscale
 * for the rest. The buffer, the lookup table, the intermediate picture and the scaler are kept
 * from frame to frame, so two threads must not use one converter at the same time.
 */
#include "HalfConverter.h"

#include "Dimensions.h"
#include "ErrorMessage.h"
#include "FrameLayout.h"
#include "OpenedClip.h"
#include "WritableFrame.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <QCoreApplication>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ExrReader", text);
}

// The frame must take channelCount samples per pixel of its own size, or the copy would leave it.
QString checkFrameChannels(const WritableFrame& frame, int channelCount)
{
    if (frame.dimensions().channels != channelCount) {
        return ErrorMessage(translated("EXR image of %1 channels does not fit a frame of %2 channels"))
            .arg(channelCount)
            .arg(frame.dimensions().channels)
            .warning();
    }
    return QString();
}

} // namespace

HalfConverter::HalfConverter() = default;

HalfConverter::~HalfConverter()
{
    // Both calls accept null, which is what they get if no image was ever scaled through swscale.
    sws_freeContext(scaler);
    av_frame_free(&picture);
}

// Reallocates, and zeroes, only when the shape changes. For an image of the same shape the old
// samples stay until readPixels overwrites them. A change of shape may move the storage, so the
// pointer and slices made from it are good only until then.
half* HalfConverter::buffer(int width, int height, int channels)
{
    if (width != imageWidth || height != imageHeight || channels != channelCount) {
        samples.assign(size_t(width) * size_t(height) * size_t(channels), half(0.0f));
        imageWidth = width;
        imageHeight = height;
        channelCount = channels;
    }
    return samples.data();
}

// Lays the channels out interleaved, in the order of the list. For R, G, B at 1920 pixels a half
// takes 2 bytes, so xStride is 6 and yStride 11520, and G starts one half after R. On an error the
// frame buffer may already hold some slices, so the caller must not read with it.
QString HalfConverter::setupFrameBuffer(Imf::InputFile& file, Imf::FrameBuffer& frameBuffer, int width, int height,
                                        const std::vector<std::string>& channels)
{
    half* base = buffer(width, height, int(channels.size()));
    const Imf::ChannelList& list = file.header().channels();
    const size_t xStride = sizeof(half) * channels.size();
    const size_t yStride = xStride * size_t(width);
    for (size_t i = 0; i < channels.size(); ++i) {
        const Imf::Channel* channel = list.findChannel(channels[i]);
        if (!channel) {
            return ErrorMessage(translated("Channel %1 is missing from %2."))
                .arg(QString::fromStdString(channels[i]))
                .arg(QString::fromUtf8(file.fileName()))
                .warning();
        }
        if (channel->type != Imf::HALF) {
            return ErrorMessage(translated("Currently only EXR with half values are supported")).warning();
        }
        frameBuffer.insert(channels[i], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(base + i), xStride, yStride,
                                                   channel->xSampling, channel->ySampling, 0.0));
    }
    return QString();
}

// Scales, rounds to nearest and clamps. With a scale of 65535, 0.5 gives 32767.5 and is stored as
// 32768, while 1.0 and above, infinity included, give 65535. The clamps come before the cast
// because the result must fit 16 bits.
void HalfConverter::halfToUInt16(uint16_t* destination, const half* source, size_t count, float scale)
{
    for (size_t i = 0; i < count; ++i) {
        const float value = float(source[i]) * scale;
        // Negative values (and NaN, which fails every comparison) are below the range.
        if (!(value > 0.0f)) {
            destination[i] = 0;
        } else if (value >= 65535.0f) {
            destination[i] = 65535;
        } else {
            destination[i] = uint16_t(std::lroundf(value));
        }
    }
}

// Returns a table indexed by the bit pattern of a half. With a scale of 65535, the value 1.0 has
// the bits 15360 and that entry is 65535. The table is rebuilt when the scale changes, which also
// changes what an earlier pointer shows.
const uint16_t* HalfConverter::uint16Table(float scale)
{
    // A frame has millions of samples and a half only 65536 values: convert each value once.
    if (table.empty() || tableScale != scale) {
        std::vector<half> all(65536);
        for (size_t bits = 0; bits < all.size(); ++bits) {
            all[bits].setBits(uint16_t(bits));
        }
        table.resize(all.size());
        // Built by the same function that converts single samples, so the table inherits its
        // rounding and its treatment of NaN and negative values.
        halfToUInt16(table.data(), all.data(), all.size(), scale);
        tableScale = scale;
    }
    return table.data();
}

QString HalfConverter::convert(const std::shared_ptr<WritableFrame>& frame, int step, bool scaling, float scale)
{
    const int bytesPerSample = frame->layout()->bytesPerElement;
    if (scaling) {
        return bytesPerSample == 4 ? resampleToFloat(frame) : scaleToUInt16(frame, scale);
    }
    QString error = checkFrameChannels(*frame, channelCount);
    if (!error.isEmpty()) {
        return error;
    }
    const int width = frame->width();
    const int height = frame->height();
    // The last pixel read in a row is (width - 1) * step. For a 1024 frame from a 2048 image at
    // step 2 that is 2046, which is inside. An image larger than needed passes too and is cropped
    // to its top left part.
    if (step < 1 || (width - 1) * step >= imageWidth || (height - 1) * step >= imageHeight) {
        return ErrorMessage(translated("EXR image of %1x%2 does not cover the frame of %3x%4"))
            .arg(imageWidth)
            .arg(imageHeight)
            .arg(width)
            .arg(height)
            .warning();
    }
    // The copy below treats samples that are not 2 bytes wide as floats, so other widths have to
    // be stopped here.
    if (bytesPerSample != 2 && bytesPerSample != 4) {
        return ErrorMessage(translated("Can't read exr input into a pool of %1-byte samples"))
            .arg(bytesPerSample)
            .warning();
    }
    void* host = frame->hostData();
    const uint16_t* toUInt16 = bytesPerSample == 2 ? uint16Table(scale) : nullptr;
    const size_t rowSamples = size_t(width) * channelCount;
    // Sample c of frame pixel x is sample c of image pixel step * x.
    const size_t sourceAdvance = size_t(step - 1) * channelCount;
    for (int y = 0; y < height; ++y) {
        // Whole image rows are skipped too: frame row y comes from image row y * step.
        const half* in = samples.data() + size_t(y) * step * size_t(imageWidth) * channelCount;
        if (toUInt16) {
            uint16_t* out = static_cast<uint16_t*>(host) + size_t(y) * rowSamples;
            for (int x = 0; x < width; ++x, in += sourceAdvance) {
                for (int c = 0; c < channelCount; ++c) {
                    *out++ = toUInt16[(in++)->bits()];
                }
            }
        } else {
            float* out = static_cast<float*>(host) + size_t(y) * rowSamples;
            for (int x = 0; x < width; ++x, in += sourceAdvance) {
                for (int c = 0; c < channelCount; ++c) {
                    *out++ = float(*in++) * scale;
                }
            }
        }
    }
    return QString();
}

QString HalfConverter::resampleToFloat(const std::shared_ptr<WritableFrame>& frame)
{
    const QString error = checkFrameChannels(*frame, channelCount);
    if (!error.isEmpty()) {
        return error;
    }
    const int width = frame->width();
    const int height = frame->height();
    auto* host = static_cast<float*>(frame->hostData());
    for (int i = 0; i < height; ++i) {
        // Rounds down to the nearest earlier row, so the result stays below imageHeight: 1500 rows
        // into 1000 map row 999 to 1498. The product is taken in 64 bits so that it cannot
        // overflow.
        const int64_t sourceRow = int64_t(i) * imageHeight / height;
        for (int j = 0; j < width; ++j) {
            const int64_t sourceColumn = int64_t(j) * imageWidth / width;
            const half* in = samples.data() + (size_t(sourceRow) * imageWidth + size_t(sourceColumn)) * channelCount;
            float* out = host + (size_t(i) * width + j) * channelCount;
            for (int c = 0; c < channelCount; ++c) {
                out[c] = float(in[c]);
            }
        }
    }
    return QString();
}

// Works in two stages: the halves become 16-bit RGB at the image's own size in picture, then
// swscale resizes that picture bicubically into the frame's host memory. Values are therefore
// scaled and clamped before they are interpolated.
QString HalfConverter::scaleToUInt16(const std::shared_ptr<WritableFrame>& frame, float scale)
{
    // The picture's buffer fits one image size, so another size needs a new one.
    if (picture && (picture->width != imageWidth || picture->height != imageHeight)) {
        av_frame_free(&picture);
    }
    const Dimensions& d = frame->dimensions();
    if (!picture) {
        if (d.sampleType != Dimensions::UInt) {
            return ErrorMessage(translated("Can't scale exr input to pool that is not uint")).warning();
        }
        if (d.containerBits != 16) {
            return ErrorMessage(translated("Can't scale exr input to pool that is not uint16")).warning();
        }
        if (d.channels != 3) {
            return ErrorMessage(translated("Can't scale exr input that is not rgb")).warning();
        }
        picture = av_frame_alloc();
        if (picture) {
            // av_frame_get_buffer works out its allocation from format, width and height, so they
            // must be set before it is called.
            picture->format = AV_PIX_FMT_RGB48LE;
            picture->width = imageWidth;
            picture->height = imageHeight;
        }
        if (!picture || av_frame_get_buffer(picture, 32) < 0) {
            // Resets the pointer to null, so the next call tries the allocation again instead of
            // using a picture without a buffer.
            av_frame_free(&picture);
            return ErrorMessage(translated("Could not allocate temp frame.")).warning();
        }
    }
    // The picture holds three samples per pixel: so must the half buffer.
    if (channelCount != 3) {
        return ErrorMessage(translated("Can't scale exr input that is not rgb")).warning();
    }
    if (!scaler || scaledWidth != frame->width() || scaledHeight != frame->height()) {
        sws_freeContext(scaler);
        scaler = sws_getContext(imageWidth, imageHeight, AV_PIX_FMT_RGB48LE, frame->width(), frame->height(),
                                AV_PIX_FMT_RGB48LE, SWS_BICUBIC, nullptr, nullptr, nullptr);
        scaledWidth = frame->width();
        scaledHeight = frame->height();
        if (!scaler) {
            return ErrorMessage(translated("Failed to scale video: %1"))
                .arg(ffmpegErrorText(AVERROR(EINVAL)))
                .warning();
        }
    }
    const uint16_t* toUInt16 = uint16Table(scale);
    for (int y = 0; y < imageHeight; ++y) {
        // Rows are addressed by linesize, which is in bytes and may exceed the row's own length
        // because of the alignment. A row of 1001 pixels has 6006 bytes of samples, and padding
        // may follow.
        auto* out = reinterpret_cast<uint16_t*>(picture->data[0] + size_t(y) * picture->linesize[0]);
        const half* in = samples.data() + size_t(y) * imageWidth * 3;
        // Counts samples, not pixels, hence three per pixel.
        for (size_t i = 0; i < size_t(imageWidth) * 3; ++i) {
            out[i] = toUInt16[in[i].bits()];
        }
    }
    // RGB48 is a packed format with a single plane, so only the first pointer and stride are used.
    uint8_t* destination[4] = {static_cast<uint8_t*>(frame->hostData()), nullptr, nullptr, nullptr};
    // In bytes, with frame rows following each other without padding: 1920 pixels of 3 samples of
    // 2 bytes are 11520.
    const int destinationStride[4] = {frame->width() * d.channels * 2, 0, 0, 0};
    const int rows =
        sws_scale(scaler, picture->data, picture->linesize, 0, imageHeight, destination, destinationStride);
    // sws_scale returns the number of rows it wrote, or a negative error code. No rows at all
    // counts as a failure as well.
    if (rows <= 0) {
        return ErrorMessage(translated("Failed to scale video: %1")).arg(ffmpegErrorText(rows)).warning();
    }
    return QString();
}
