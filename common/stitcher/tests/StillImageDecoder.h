/*
 * Reads a still image through FFmpeg into plain 16-bit samples, so tests can compare a written
 * file with what a separate reader sees. decodeStill opens the file, takes the first picture its
 * single stream yields and copies it row by row into a DecodedStill. Failures come back as text in
 * error, so check that before using at(), which needs samples to be filled.
 */
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

// A still image file as FFmpeg's own demuxer and decoder read it: the peer our writer must
// satisfy. Samples are kept in the file's depth, components in R, G, B(, A) order.
struct DecodedStill
{
    // Empty on success. The codec may be set even when decoding failed, as it is recorded before
    // the decoder opens.
    std::string error;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    int components = 0;
    int depth = 0; // bits of component 0
    std::vector<uint16_t> samples;

    uint16_t at(int x, int y, int component) const
    {
        // Interleaved rows without padding: with width 4 and 3 components, at(2, 1, 1) reads index
        // (1 * 4 + 2) * 3 + 1 = 19.
        return samples[(static_cast<size_t>(y) * width + x) * components + component];
    }
    int maximum() const { return (1 << depth) - 1; }
};

inline DecodedStill decodeStill(const QString& path)
{
    DecodedStill result;
    AVFormatContext* format = nullptr;
    const QByteArray name = path.toUtf8();
    // A failed open leaves no context behind, and nothing else is allocated yet, so this return
    // needs no cleanup.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0) {
        result.error = "the demuxer does not open the file";
        return result;
    }
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVCodecParameters* parameters = format->streams[0]->codecpar;
        result.codec = parameters->codec_id;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (decoder != nullptr && avcodec_parameters_to_context(decoder, parameters) >= 0 &&
            avcodec_open2(decoder, codec, nullptr) >= 0) {
            while (!decoded && av_read_frame(format, packet) >= 0) {
                if (avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, frame) >= 0) {
                    decoded = true;
                }
                av_packet_unref(packet);
            }
            // A null packet starts draining: a decoder that holds its picture back until the end
            // of input releases it here.
            if (!decoded && avcodec_send_packet(decoder, nullptr) >= 0 && avcodec_receive_frame(decoder, frame) >= 0) {
                decoded = true;
            }
        }
    }
    if (decoded) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
        result.width = frame->width;
        result.height = frame->height;
        result.components = descriptor->nb_components;
        result.depth = descriptor->comp[0].depth;
        result.samples.resize(static_cast<size_t>(result.width) * result.height * result.components);
        std::vector<uint16_t> line(static_cast<size_t>(result.width));
        const uint8_t* planes[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
        for (int y = 0; y < result.height; ++y) {
            for (int c = 0; c < result.components; ++c) {
                // The descriptor locates component c whether the format is packed or planar. The
                // last argument is the output element size in bytes and must match line's
                // uint16_t.
                av_read_image_line2(line.data(), planes, frame->linesize, descriptor, 0, y, c, result.width, 0, 2);
                for (int x = 0; x < result.width; ++x) {
                    result.samples[(static_cast<size_t>(y) * result.width + x) * result.components + c] = line[x];
                }
            }
        }
    } else {
        result.error = "no picture decoded";
    }
    // Reached with or without a picture; decoder may still be null, which its free function
    // accepts.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return result;
}
