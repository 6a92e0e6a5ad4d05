/*
 * Generates repeatable test pictures and encodes a picture as a single image file. picture fills
 * the row by row, channel-interleaved layout that write expects; write copies it into an AVFrame,
 * drains one packet from the encoder and saves its bytes unchanged. Once the encoder context
 * exists, failures only set the error text, so that all paths reach the same cleanup.
 */
#include "StillImageWriter.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

uint16_t StillImageWriter::sample(int x, int y, int c, int seed, int bits)
{
    // Unsigned arithmetic wraps by definition, so the result is the same everywhere. The shift by
    // 13 folds higher bits into the low ones that the mask keeps: x 0, y 1, c 0, seed 0 with 8
    // bits gives 40503, then 40503 ^ 4, whose low byte is 51. The 16-bit result limits bits to 16.
    const uint32_t v = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u + c * 977u + seed * 7919u);
    return uint16_t((v ^ (v >> 13)) & ((1u << bits) - 1u));
}

std::vector<uint16_t> StillImageWriter::picture(int width, int height, int channels, int seed, int bits)
{
    std::vector<uint16_t> values(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // With width 4 and 3 channels, channel 2 of pixel (1, 2) is at (2 * 4 + 1) * 3 + 2
                // = 29.
                values[(size_t(y) * width + x) * channels + c] = sample(x, y, c, seed, bits);
            }
        }
    }
    return values;
}

QString StillImageWriter::write(const QString& path, Format format, Samples samples, int width, int height,
                                const std::vector<uint16_t>& values)
{
    const AVCodecID id = format == Format::Dpx    ? AV_CODEC_ID_DPX
                         : format == Format::Tiff ? AV_CODEC_ID_TIFF
                                                  : AV_CODEC_ID_PNG;
    const AVPixelFormat pixels = samples == Samples::Rgb48    ? AV_PIX_FMT_RGB48
                                 : samples == Samples::Grey16 ? AV_PIX_FMT_GRAY16
                                                              : AV_PIX_FMT_RGB24;
    const int channels = samples == Samples::Grey16 ? 1 : 3;
    // This check and the encoder lookup come before any allocation, so their returns have nothing
    // to free.
    if (values.size() != size_t(width) * height * channels) {
        return QStringLiteral("wrong sample count");
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        return QStringLiteral("no encoder");
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = pixels;
    // avcodec_open2 rejects a video encoder without a valid time base, even for a still image.
    context->time_base = AVRational{1, 30};
    QString error;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(context, codec, nullptr) < 0) {
        error = QStringLiteral("cannot open encoder");
    } else {
        frame->format = pixels;
        frame->width = width;
        frame->height = height;
        av_frame_get_buffer(frame, 32);
        for (int y = 0; y < height; ++y) {
            // Rows are found through linesize, since the buffer's alignment may pad them: 10 RGB24
            // pixels fill 30 bytes, but the next row starts further on.
            uint8_t* row = frame->data[0] + size_t(y) * frame->linesize[0];
            for (int i = 0; i < width * channels; ++i) {
                const uint16_t v = values[size_t(y) * width * channels + i];
                // RGB24 keeps only the low byte, so 0x1234 is stored as 0x34; the other layouts
                // take the full native word.
                if (samples == Samples::Rgb24) {
                    row[i] = uint8_t(v);
                } else {
                    reinterpret_cast<uint16_t*>(row)[i] = v;
                }
            }
        }
        // The null frame marks the end of input, so an encoder that holds frames back releases its
        // packet before the receive call.
        if (avcodec_send_frame(context, frame) < 0 || avcodec_send_frame(context, nullptr) < 0 ||
            avcodec_receive_packet(context, packet) < 0) {
            error = QStringLiteral("encoding failed");
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(reinterpret_cast<const char*>(packet->data), packet->size) != packet->size) {
                error = QStringLiteral("cannot write ") + path;
            }
        }
    }
    // packet->data belongs to the packet, so this must come after the file is written.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return error;
}
