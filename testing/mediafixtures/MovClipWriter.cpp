/*
 * Muxes ready-made video packets into a MOV file without encoding anything. The order is fixed by
 * libavformat: allocate the context, describe the streams, open the file, write the header, then
 * the packets, then the trailer. Each video packet is followed, if audio is on, by a generated PCM
 * packet for the same frame. A failure returns a text naming a libav call.
 */
#include "MovClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

QString averror(const char* what, int code)
{
    char text[128] = {};
    av_strerror(code, text, sizeof(text) - 1);
    return QString("%1: %2").arg(what, text);
}

} // namespace

QString MovClipWriter::write(const QString& path, const std::vector<QByteArray>& videoPackets) const
{
    AVFormatContext* context = nullptr;
    const QByteArray file = path.toUtf8();
    int code = avformat_alloc_output_context2(&context, nullptr, "mov", file.constData());
    if (code < 0 || !context) {
        return averror("avformat_alloc_output_context2", code);
    }
    // Frees the context on every return from here on; it is created after the null check because
    // the destructor dereferences context. pb stays null until avio_open succeeds, and it is
    // closed first because avformat_free_context does not close it.
    struct Closer
    {
        AVFormatContext* context;
        ~Closer()
        {
            if (context->pb) {
                avio_closep(&context->pb);
            }
            avformat_free_context(context);
        }
    } closer{context};

    AVStream* videoStream = avformat_new_stream(context, nullptr);
    AVCodecParameters* v = videoStream->codecpar;
    v->codec_type = AVMEDIA_TYPE_VIDEO;
    if (video == Video::V210) {
        v->codec_id = AV_CODEC_ID_V210;
        v->width = 1920;
        v->height = 1080;
        v->format = AV_PIX_FMT_YUV422P10LE;
        v->bits_per_coded_sample = 20;
    } else {
        v->codec_id = AV_CODEC_ID_RAWVIDEO;
        v->width = 64;
        v->height = 64;
        v->format = AV_PIX_FMT_RGB24;
        v->bits_per_coded_sample = 24;
    }
    // Only a request: the muxer may choose another time base in avformat_write_header, which is
    // why packets are rescaled to the stream's value later.
    videoStream->time_base = AVRational{1, timeScale > 0 ? timeScale : rate};
    videoStream->avg_frame_rate = AVRational{rate, rateDenominator};
    if (!timecode.isEmpty()) {
        av_dict_set(&videoStream->metadata, "timecode", timecode.toUtf8().constData(), 0);
    }

    AVStream* audioStream = nullptr;
    const int bytesPerSample = audio == Audio::S24le ? 3 : 2;
    if (audio != Audio::None) {
        audioStream = avformat_new_stream(context, nullptr);
        AVCodecParameters* a = audioStream->codecpar;
        a->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codec_id = audio == Audio::S24le ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S16LE;
        a->sample_rate = 48000;
        av_channel_layout_default(&a->ch_layout, audioChannels);
        a->bits_per_coded_sample = bytesPerSample * 8;
        // Bytes of one sample across all channels: 24 for eight channels of S24le.
        a->block_align = bytesPerSample * audioChannels;
        audioStream->time_base = AVRational{1, 48000};
    }

    code = avio_open(&context->pb, file.constData(), AVIO_FLAG_WRITE);
    if (code < 0) {
        return averror("avio_open", code);
    }
    code = avformat_write_header(context, nullptr);
    if (code < 0) {
        return averror("avformat_write_header", code);
    }
    AVPacket* packet = av_packet_alloc();
    // Integer division drops the fraction: 30/1 gives 1600 samples, 30000/1001 gives 1601 from
    // 1601.6.
    const int samplesPerFrame = int(48000ll * rateDenominator / rate);
    // With no packets, code keeps the header's non-negative result, so the trailer is still
    // written.
    for (size_t i = 0; i < videoPackets.size(); ++i) {
        const QByteArray& bytes = videoPackets[i];
        code = av_new_packet(packet, bytes.size());
        if (code < 0) {
            break;
        }
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->stream_index = videoStream->index;
        // Counted in frames, then rescaled: at 30000/1001 with a 1/30000 time base, frame 2
        // becomes tick 2002. Decode and presentation times are equal because no frame is
        // reordered.
        packet->pts = packet->dts = int64_t(i);
        packet->duration = 1;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet, AVRational{rateDenominator, rate}, videoStream->time_base);
        // The muxer takes over the packet's data and leaves the packet blank, so the same AVPacket
        // can be filled again for audio and for the next frame.
        code = av_interleaved_write_frame(context, packet);
        if (code < 0) {
            break;
        }
        if (audioStream) {
            const int size = samplesPerFrame * bytesPerSample * audioChannels;
            code = av_new_packet(packet, size);
            if (code < 0) {
                break;
            }
            for (int b = 0; b < size; ++b) {
                // A repeatable byte pattern that shifts with the frame: byte 40 of frame 3 is 283
                // & 0xFF = 27.
                packet->data[b] = uint8_t((b * 7 + int(i)) & 0xFF);
            }
            packet->stream_index = audioStream->index;
            // Counted in samples: at 1600 samples per frame, frame 2 starts at 3200.
            packet->pts = packet->dts = int64_t(i) * samplesPerFrame;
            packet->duration = samplesPerFrame;
            packet->flags |= AV_PKT_FLAG_KEY;
            av_packet_rescale_ts(packet, AVRational{1, 48000}, audioStream->time_base);
            code = av_interleaved_write_frame(context, packet);
            if (code < 0) {
                break;
            }
        }
    }
    av_packet_free(&packet);
    // Every break in the loop arrives here with the packet already freed, and the trailer is
    // skipped.
    if (code < 0) {
        return averror("av_interleaved_write_frame", code);
    }
    code = av_write_trailer(context);
    return code < 0 ? averror("av_write_trailer", code) : QString();
}
