#include "ImageWriter.h"

#include "StitcherException.h"
#include "StitcherLogging.h"

#include <QDebug>
#include <QFile>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The writer's one error code: every failure is a file-output failure.
constexpr int32_t kWriterError = 6;

[[noreturn]] void fail(const char* message)
{
    checkStitcherError(kWriterError, QString::fromLatin1(message), QString());
    throw StitcherException(kWriterError); // not reached: the check raises for any code but 0
}

AVCodecID encoderForName(const QString& fileName)
{
    // Case-sensitive on purpose: the extension names the encoder exactly as the caller's option
    // text gives it.
    if (fileName.endsWith(QLatin1String(".png"))) {
        return AV_CODEC_ID_PNG;
    }
    if (fileName.endsWith(QLatin1String(".tiff"))) {
        return AV_CODEC_ID_TIFF;
    }
    if (fileName.endsWith(QLatin1String(".dpx"))) {
        return AV_CODEC_ID_DPX;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

ImageWriter::~ImageWriter()
{
    av_frame_free(&frame);
    if (headerWritten) {
        av_write_trailer(formatContext);
    }
    if (formatContext != nullptr) {
        avformat_free_context(formatContext);
    }
    av_packet_free(&packet);
    avcodec_free_context(&codecContext);
}

void ImageWriter::open(QString name, uint64_t imageWidth, uint64_t imageHeight, bool alpha)
{
    width = imageWidth;
    height = imageHeight;
    fileName = std::move(name);

    const QByteArray utf8 = fileName.toUtf8();
    if (avformat_alloc_output_context2(&formatContext, nullptr, nullptr, utf8.constData()) < 0 ||
        formatContext == nullptr) {
        fail("Failed to create output container");
    }
    const AVCodecID id = encoderForName(fileName);
    if (id == AV_CODEC_ID_NONE) {
        fail("Unknown file type");
    }
    const AVCodec* encoder = avcodec_find_encoder(id);
    if (encoder == nullptr) {
        fail("Couldn't find image writer codec");
    }
    // The image muxer would read a "%d" in the name as a frame-number pattern; one still image is
    // written under exactly the name given.
    if (formatContext->priv_data != nullptr && av_opt_find(formatContext->priv_data, "update", nullptr, 0, 0)) {
        av_opt_set_int(formatContext->priv_data, "update", 1, 0);
    }

    stream = avformat_new_stream(formatContext, nullptr);
    if (stream == nullptr) {
        fail("Failed to create output container");
    }
    stream->time_base = AVRational{1, 30};

    codecContext = avcodec_alloc_context3(encoder);
    if (codecContext == nullptr) {
        fail("avcodec_open2 failed");
    }
    codecContext->time_base = stream->time_base;
    codecContext->sample_aspect_ratio = AVRational{1, 1};
    // Sizes beyond the encoder's int range cannot be opened.
    codecContext->width = width <= uint64_t(INT_MAX) ? static_cast<int>(width) : 0;
    codecContext->height = height <= uint64_t(INT_MAX) ? static_cast<int>(height) : 0;
    switch (id) {
    case AV_CODEC_ID_PNG:
        codecContext->pix_fmt = alpha ? AV_PIX_FMT_RGBA64BE : AV_PIX_FMT_RGB48BE;
        break;
    case AV_CODEC_ID_TIFF:
    case AV_CODEC_ID_DPX:
        codecContext->pix_fmt = alpha ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGB48LE;
        break;
    default:
        fail("Unknown codec id");
    }
    // The DPX encoder takes its component depth from here for three components: 10-bit RGB DPX
    // files (with alpha it keeps 16 bits). PNG and TIFF keep 16-bit samples whatever it says.
    codecContext->bits_per_raw_sample = 10;
    if ((formatContext->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codecContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(codecContext, encoder, nullptr) < 0) {
        fail("avcodec_open2 failed");
    }
    // The muxer sees the encoder as configured, so the parameters go to the stream before the
    // header.
    if (avcodec_parameters_from_context(stream->codecpar, codecContext) < 0) {
        fail("avcodec_open2 failed");
    }
    // A refused header shows as the write's failure; the trailer is then not written.
    headerWritten = avformat_write_header(formatContext, nullptr) >= 0;

    frame = av_frame_alloc();
    if (frame == nullptr) {
        fail("av_frame_alloc failed");
    }
    frame->format = codecContext->pix_fmt;
    frame->width = codecContext->width;
    frame->height = codecContext->height;
    if (av_frame_get_buffer(frame, 32) < 0) {
        fail("av_frame_get_buffer failed");
    }
    packet = av_packet_alloc();
    if (packet == nullptr) {
        fail("av_frame_alloc failed");
    }
}

bool ImageWriter::write(const float* pixels)
{
    if (frame == nullptr || packet == nullptr || !headerWritten || pixels == nullptr) {
        fail("Image write to disk failed!");
    }
    if (QFile::exists(fileName)) {
        QFile::remove(fileName);
    }
    if (av_frame_make_writable(frame) < 0) {
        fail("Image write to disk failed!");
    }
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane] != nullptr; ++plane) {
        if (frame->linesize[plane] > 0) {
            std::memset(frame->data[plane], 0, static_cast<size_t>(frame->linesize[plane]) * frame->height);
        }
    }
    switch (codecContext->pix_fmt) {
    case AV_PIX_FMT_RGB48LE:
        packRgb48(pixels);
        break;
    case AV_PIX_FMT_RGB48BE:
        packRgb48Swapped(pixels);
        break;
    case AV_PIX_FMT_RGBA64LE:
        packRgba64(pixels);
        break;
    case AV_PIX_FMT_RGBA64BE:
        packRgba64Swapped(pixels);
        break;
    default:
        qCDebug(lcStitcher) << "ERROR: Unknown pix_fmt: " << codecContext->pix_fmt;
        break;
    }
    frame->pts = 1;

    // An image encoder answers one frame with one packet; without it there is nothing to write.
    int status = avcodec_send_frame(codecContext, frame);
    if (status >= 0) {
        status = avcodec_receive_packet(codecContext, packet);
    }
    if (status >= 0) {
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, codecContext->time_base, stream->time_base);
        status = av_write_frame(formatContext, packet);
    }
    av_packet_unref(packet);
    if (status != 0) {
        fail("Image write to disk failed!");
    }
    return true;
}

int ImageWriter::bitsPerPixel(AVCodecContext* context)
{
    return av_get_bits_per_pixel(av_pix_fmt_desc_get(context->pix_fmt));
}

int ImageWriter::paddedBitsPerPixel(AVCodecContext* context)
{
    return av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(context->pix_fmt));
}

uint16_t ImageWriter::sampleValue(float value)
{
    // Out-of-range values would wrap around in 16 bits (1.5 to 32766, -0.1 to 59000): a highlight
    // above white would come out dark. NaN counts as black.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return 65535;
    }
    return static_cast<uint16_t>(static_cast<int>(value * 65535.0f));
}

void ImageWriter::packRgb48(const float* pixels)
{
    pack(pixels, 3, false);
}

void ImageWriter::packRgb48Swapped(const float* pixels)
{
    pack(pixels, 3, true);
}

void ImageWriter::packRgba64(const float* pixels)
{
    pack(pixels, 4, false);
}

void ImageWriter::packRgba64Swapped(const float* pixels)
{
    pack(pixels, 4, true);
}

void ImageWriter::pack(const float* pixels, int samples, bool bigEndian)
{
    // The images hold B, G, R, A: the file's R, G, B come from floats 2, 1, 0.
    static const int order[4] = {2, 1, 0, 3};
    const size_t rowBytes = static_cast<size_t>(frame->linesize[0]);
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + y * rowBytes;
        for (uint64_t x = 0; x < width; ++x) {
            const float* f = pixels + (y * width + x) * 4;
            uint8_t* out = row + x * samples * 2;
            for (int s = 0; s < samples; ++s) {
                const uint16_t v = sampleValue(f[order[s]]);
                out[2 * s + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
                out[2 * s + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v & 0xff);
            }
        }
    }
}
