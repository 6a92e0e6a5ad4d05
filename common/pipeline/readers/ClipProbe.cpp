/*
 * Answers questions about a clip by looking up a stream and reading its FFmpeg fields, or by
 * pulling packets from the clip and testing them for camera metadata. Results travel with an error
 * text, and an empty text means success. Functions taking a path open a clip and hand over to the
 * same logic as those taking an opened one. The packet readers share the read position inside the
 * clip's format context: each read moves it on, which is how the metadata searches advance, and
 * only a seek takes it back.
 */
#include "ClipProbe.h"

#include "ErrorMessage.h"
#include "SdiMetadataCodec.h"

#include <QCoreApplication>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// One fixed context for the lookups, so the messages here share a single set of translations.
QString translated(const char* text)
{
    return QCoreApplication::translate("FFmpeg", text);
}

// Owns one packet for a scope, so each return path of a read loop frees it. Copying is deleted
// because two holders would free the same packet.
struct PacketHolder
{
    PacketHolder()
        : packet(av_packet_alloc())
    {
    }
    ~PacketHolder() { av_packet_free(&packet); }
    PacketHolder(const PacketHolder&) = delete;
    PacketHolder& operator=(const PacketHolder&) = delete;
    AVPacket* packet;
};

// Works on the caller's buffer directly, without a copy, so a caller that needs the bytes as they
// were read must copy them first. The result is the codec's status code.
int decodeMetadata(uint8_t* frame)
{
    SdiMetadataCodec codec;
    return codec.decodeFrame(reinterpret_cast<uint32_t*>(frame), std::size_t(sdiFrameBytes),
                             SdiMetadataCodec::frameWidth, SdiMetadataCodec::frameHeight);
}

} // namespace

// On failure the value is 0, which a stream can also report, so the error text has to be tested
// rather than the number.
Probed<int64_t> clipStreamLength(const OpenedClip& clip, AVMediaType type, int index)
{
    const auto found = findStream(clip, type, index);
    if (!found.first.isEmpty()) {
        return {found.first, 0};
    }
    const AVStream* stream = found.second;
    if (type == AVMEDIA_TYPE_AUDIO) {
        return {QString(), stream->duration};
    }
    return {QString(), stream->nb_frames};
}

Probed<int64_t> clipStreamLength(const QByteArray& path, AVMediaType type, int index)
{
    const OpenedClip clip = openClip(path);
    return clipStreamLength(clip, type, index);
}

// Failures return 0/1 rather than 0/0, which keeps the denominator usable.
Probed<AVRational> clipRate(const OpenedClip& clip, AVMediaType type, int index)
{
    const auto found = findStream(clip, type, index);
    if (!found.first.isEmpty()) {
        return {found.first, AVRational{0, 1}};
    }
    AVStream* stream = found.second;
    if (type == AVMEDIA_TYPE_AUDIO) {
        if (!stream->codecpar) {
            return {ErrorMessage(translated("No audio codec found")).warning(), AVRational{0, 1}};
        }
        return {QString(), AVRational{stream->codecpar->sample_rate, 1}};
    }
    AVRational rate = stream->r_frame_rate;
    // A zero numerator means FFmpeg set no rate. The average is tried next, and only when that is
    // zero too is the rate reported as unknown.
    if (rate.num == 0) {
        rate = stream->avg_frame_rate;
    }
    if (rate.num == 0) {
        return {ErrorMessage(translated("Could not determine video frame rate")).warning(), AVRational{0, 1}};
    }
    return {QString(), rate};
}

Probed<AVRational> clipRate(const QByteArray& path, AVMediaType type, int index)
{
    const OpenedClip clip = openClip(path);
    return clipRate(clip, type, index);
}

Probed<double> clipRateValue(const QByteArray& path, AVMediaType type, int index)
{
    const Probed<AVRational> rate = clipRate(path, type, index);
    // Tested before dividing, so a failed lookup yields its message and 0.0. A rate of 30000/1001
    // becomes about 29.97.
    if (!rate.error.isEmpty()) {
        return {rate.error, 0.0};
    }
    return {QString(), double(rate.value.num) / double(rate.value.den)};
}

Probed<FrameSize> clipFrameSize(const QByteArray& path, AVMediaType type, int index)
{
    const OpenedClip clip = openClip(path);
    const auto found = findStream(clip, type, index);
    if (!found.first.isEmpty()) {
        return {found.first, {}};
    }
    const AVCodecParameters* parameters = found.second->codecpar;
    // The type is the caller's choice, so the stream found may not be video; its width and height
    // would then mean nothing.
    if (parameters->codec_type != AVMEDIA_TYPE_VIDEO) {
        return {ErrorMessage(translated("Cannot read frame size from stream")).warning(), {}};
    }
    return {QString(), FrameSize{parameters->width, parameters->height}};
}

// The count is copied out of the stream before the local clip goes out of scope.
Probed<int> clipAudioChannelCount(const QByteArray& path)
{
    const OpenedClip clip = openClip(path);
    const auto found = findStream(clip, AVMEDIA_TYPE_AUDIO, -1);
    if (!found.first.isEmpty()) {
        return {found.first, 0};
    }
    return {QString(), found.second->codecpar->ch_layout.nb_channels};
}

// Needs an open context and reads only its stream parameters, so the read position is untouched.
// The first mismatch decides the message; the stream count is tested before any stream is looked
// at.
Probed<bool> checkCameraMov(AVFormatContext* context)
{
    const unsigned count = context->nb_streams;
    if (count < 2 || count > 3) {
        return {ErrorMessage(translated("Not a IXA mov. Wrong number of streams: %1")).arg(int(count)).warning(),
                false};
    }
    for (unsigned i = 0; i < count; ++i) {
        const AVCodecParameters* p = context->streams[i]->codecpar;
        // The codec id selects which tests apply. V210 must match in width, height and pixel
        // format, while 24-bit little-endian PCM is refused with 6 channels and accepted with 8 or
        // 16.
        if (p->codec_id == AV_CODEC_ID_V210) {
            if (p->width != 1920) {
                return {ErrorMessage(translated("Not a IXA mov. Wrong frame width: %1")).arg(p->width).warning(),
                        false};
            }
            if (p->height != 1080) {
                return {ErrorMessage(translated("Not a IXA mov. Wrong frame height: %1")).arg(p->height).warning(),
                        false};
            }
            if (p->format != AV_PIX_FMT_YUV422P10LE) {
                return {ErrorMessage(translated("Not a IXA mov. Wrong frame codec.")).warning(), false};
            }
        } else if (p->codec_id == AV_CODEC_ID_PCM_S24LE && p->ch_layout.nb_channels < 8) {
            return {ErrorMessage(translated("Not a IXA mov. Wrong number of audio channels.")).warning(), false};
        }
    }
    return {QString(), true};
}

QString seekToStart(const OpenedClip& clip)
{
    const auto found = findStream(clip, AVMEDIA_TYPE_VIDEO, -1);
    if (!found.first.isEmpty()) {
        return found.first;
    }
    // The flag lets the seek land on any frame, not just a keyframe. The position moves for later
    // reads of this clip too.
    if (av_seek_frame(clip.context, found.second->index, 0, AVSEEK_FLAG_ANY) < 0) {
        return ErrorMessage(translated("Failed to seek to the beginning of the file.")).warning();
    }
    return QString();
}

// Repeated calls on the same clip step through its video frames, since packets are consumed as
// they are read. An end of file, a read failure and a wrong packet size each return their own
// message.
ClipFrame readFirstVideoFrame(const OpenedClip& clip)
{
    ClipFrame result;
    const auto found = findStream(clip, AVMEDIA_TYPE_VIDEO, -1);
    if (!found.first.isEmpty()) {
        result.error = found.first;
        return result;
    }
    const int streamIndex = found.second->index;
    PacketHolder holder;
    for (;;) {
        const int code = av_read_frame(clip.context, holder.packet);
        // Tested before the general negative case, because the end of file is itself a negative
        // code and would otherwise be reported as a read failure.
        if (code == AVERROR_EOF) {
            result.error = ErrorMessage(translated("No more frames in file, reached end of file")).warning();
            return result;
        }
        if (code < 0) {
            result.error = ErrorMessage(translated("Could not read frame 0 from %1: %2"))
                               .arg(clip.fileName())
                               .arg(ffmpegErrorText(code))
                               .warning();
            return result;
        }
        if (holder.packet->stream_index != streamIndex) {
            // Packets of other streams are released before the next read, which fills the same
            // packet again.
            av_packet_unref(holder.packet);
            continue;
        }
        // The size must match exactly, because the copy below and the metadata decoder both work
        // on sdiFrameBytes bytes.
        if (holder.packet->size != sdiFrameBytes) {
            av_packet_unref(holder.packet);
            result.error = ErrorMessage(translated("Invalid video packet size found in frame 0 in file %1"))
                               .arg(clip.fileName())
                               .warning();
            return result;
        }
        // Allocated with malloc to match the free in the result's deleter. If the allocation
        // fails, the result has neither bytes nor an error, so callers test both.
        result.bytes.reset(static_cast<uint8_t*>(std::malloc(sdiFrameBytes)));
        if (result.bytes) {
            std::memcpy(result.bytes.get(), holder.packet->data, sdiFrameBytes);
        }
        // The packet's data belongs to FFmpeg and may go with this release, so the frame has to be
        // copied before it.
        av_packet_unref(holder.packet);
        return result;
    }
}

ClipFrame readFirstVideoFrame(const QByteArray& path)
{
    const OpenedClip clip = openClip(path);
    // An open failure is returned here, before any packet is requested from the clip.
    if (!clip.error.isEmpty()) {
        ClipFrame failed;
        failed.error = clip.error;
        return failed;
    }
    return readFirstVideoFrame(clip);
}

// Seeks first, so the outcome does not depend on earlier reads. A seek failure is reported; once
// reading has begun, failures give an empty result. Afterwards the clip stands behind the last
// packet read.
ClipFrame firstMetadataFrame(const OpenedClip& clip)
{
    ClipFrame result;
    result.error = seekToStart(clip);
    if (!result.error.isEmpty()) {
        return result;
    }
    for (;;) {
        ClipFrame frame = readFirstVideoFrame(clip);
        if (!frame.error.isEmpty() || !frame.bytes) {
            // No frame with readable metadata: nothing, and nothing to report.
            return ClipFrame();
        }
        ClipFrame copy;
        copy.bytes.reset(static_cast<uint8_t*>(std::malloc(sdiFrameBytes)));
        if (!copy.bytes) {
            return ClipFrame();
        }
        // Taken before decoding, which gets the other buffer to work on; the caller receives these
        // untouched bytes.
        std::memcpy(copy.bytes.get(), frame.bytes.get(), sdiFrameBytes);
        const int opened = decodeMetadata(frame.bytes.get());
        // A corrected frame counts as much as a clean one. With any other status both buffers are
        // freed at the end of the pass and the next frame is tried.
        if (opened == SdiMetadataCodec::Ok || opened == SdiMetadataCodec::Corrected) {
            return copy;
        }
    }
}

// Starts at the clip's current position and does not seek, so frames read earlier are not
// examined. An empty string means the clip was accepted.
QString verifyCameraClip(const OpenedClip& clip)
{
    if (!clip.error.isEmpty()) {
        return clip.error;
    }
    const QString name = clip.fileName();
    // The container test runs only for names with this ending; other clips are judged by their
    // frames alone.
    if (name.endsWith(QLatin1String(".mov"))) {
        const Probed<bool> camera = checkCameraMov(clip.context);
        if (!camera.error.isEmpty()) {
            return camera.error;
        }
    }
    for (;;) {
        ClipFrame frame = readFirstVideoFrame(clip);
        // Reached when the frames run out or one cannot be read. The reader's own message goes
        // into the parentheses, so the cause stays visible.
        if (!frame.error.isEmpty() || !frame.bytes) {
            return ErrorMessage(translated("No IXA metadata found from %1 (%2)")).arg(name).arg(frame.error).warning();
        }
        if (decodeMetadata(frame.bytes.get()) != SdiMetadataCodec::SignatureMismatch) {
            return QString();
        }
    }
}

// An open failure needs no test here, because the other overload returns the clip's error first.
QString verifyCameraClip(const QByteArray& path)
{
    const OpenedClip clip = openClip(path);
    return verifyCameraClip(clip);
}
