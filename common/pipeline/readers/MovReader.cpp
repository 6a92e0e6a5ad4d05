/*
 * Loads single SDI frames from a MOV or raw capture through libavformat and hands their bytes to
 * openSdiFrame. loadFrame opens the clip on first use through openVideo, which also derives the
 * numbers that turn a frame number into a stream timestamp. From then on loadedFrame tells which
 * frame was tried last and nextFrame where the demuxer stands; the two decide between returning at
 * once, reading on and seeking. A packet of the wrong size leaves metadataCodec empty, which is
 * how a repeated request recognises the failure.
 */
#include "MovReader.h"

#include "ErrorMessage.h"
#include "ReadersLogging.h"
#include "Ticket.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <climits>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("MovReader", text);
}

// The tag of the container, else that of the video stream: FFmpeg 5 keeps a MOV's timecode on
// its video and timecode streams, not in the container's metadata.
const char* timecodeTag(AVFormatContext* context, AVStream* video)
{
    if (const AVDictionaryEntry* entry = av_dict_get(context->metadata, "timecode", nullptr, 0)) {
        return entry->value;
    }
    if (const AVDictionaryEntry* entry = av_dict_get(video->metadata, "timecode", nullptr, 0)) {
        return entry->value;
    }
    return nullptr;
}

// a x b / c truncated toward zero, for numbers taken from the clip; INT64_MIN when the result does not
// fit 64 bits (or c is 0). The product is never formed in 64 bits.
int64_t scaled(int64_t a, int64_t b, int64_t c)
{
    // av_rescale_rnd takes only a non-negative b and a positive c, so the sign is removed first
    // and put back at the end. INT64_MIN has no positive counterpart to negate to, hence the early
    // exit. For 7, -2 and 3 the call gives 14 / 3 = 4 and the result is -4.
    if (c == 0 || b == INT64_MIN || c == INT64_MIN) {
        return INT64_MIN;
    }
    const bool negative = (b < 0) != (c < 0);
    const int64_t result = av_rescale_rnd(a, b < 0 ? -b : b, c < 0 ? -c : c, AV_ROUND_ZERO);
    return negative && result != INT64_MIN ? -result : result;
}

} // namespace

MovReader::MovReader()
{
    setObjectName(QStringLiteral("MovReader"));
    initFFmpeg();
}

MovReader::~MovReader() = default;

bool MovReader::canRead(const Ticket& ticket)
{
    static const QRegularExpression mov(QStringLiteral("\\.mov$"));
    static const QRegularExpression raw(QStringLiteral("\\.ixaraw$"));
    const QString path = QString::fromUtf8(ticket.clipName.c_str());
    return mov.match(path).hasMatch() || raw.match(path).hasMatch();
}

int MovReader::timecodeFrames(const char* tag, AVRational rate)
{
    if (!tag || rate.den == 0) {
        return 0;
    }
    // A drop-frame tag ("01:00:00;00") splits into three parts and is not read.
    const QStringList parts = QString::fromUtf8(tag).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() < 4) {
        return 0;
    }
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok, 10);
        if (!ok) {
            return 0;
        }
    }
    // "01:00:00:12" at 25/1 gives 3600 x 25 + 12 = 90012. At 30000/1001 the hour alone gives
    // 107892 frames, the fraction being dropped.
    const int64_t seconds = int64_t(values[0]) * 3600 + int64_t(values[1]) * 60 + values[2];
    const int64_t frames = scaled(seconds, rate.num, rate.den);
    if (frames == INT64_MIN) {
        return 0;
    }
    const int64_t count = values[3] + frames;
    return count < INT_MIN || count > INT_MAX ? 0 : int(count);
}

QString MovReader::openVideo(const QByteArray& path)
{
    OpenedClip opened = openClip(path);
    if (!opened.error.isEmpty()) {
        return opened.error;
    }
    const auto found = findStream(opened, AVMEDIA_TYPE_VIDEO, -1);
    if (!found.first.isEmpty()) {
        return found.first;
    }
    // The members change only once a video stream is found, so a failed first open leaves clip
    // empty and the next load tries again. Moving the clip keeps the context at its address, so
    // the stream pointer stays valid.
    clip = std::move(opened);
    videoStream = found.second;
    clipPath = path;
    AVRational rate = videoStream->r_frame_rate;
    if (rate.num == 0 || rate.den == 0) {
        rate = AVRational{30, 1};
    }
    // Frame n lies at n x multiplier / divisor in time base units. With a time base of 1/30000 and
    // a rate of 30000/1001, frame 10 gives 10 x 30030000 / 30000 = 10010.
    timestampMultiplier = int64_t(videoStream->time_base.den) * rate.den;
    timestampDivisor = int64_t(videoStream->time_base.num) * rate.num;
    timecodeStart = timecodeFrames(timecodeTag(clip.context, videoStream), videoStream->r_frame_rate);
    loadedFrame = -1;
    // -1 matches no valid frame, so the first load seeks even for frame 0.
    nextFrame = -1;
    return QString();
}

QString MovReader::loadFrame(Ticket& ticket)
{
    if (ticket.frameNumber < 0) {
        return ErrorMessage(translated("Invalid frame number %1")).arg(ticket.frameNumber).warning();
    }
    const QByteArray path = QByteArray::fromStdString(ticket.clipName);
    if (!clip.context) {
        const QString error = openVideo(path);
        if (!error.isEmpty()) {
            return error;
        }
    } else if (QString::fromUtf8(clipPath) != QString::fromUtf8(path)) {
        return ErrorMessage(translated("One MovReader can have only one .mov file open")).warning();
    }
    const int n = ticket.frameNumber;
    if (n == loadedFrame) {
        if (metadataCodec) {
            return QString();
        }
        return ErrorMessage(translated("Loading frame %2 from file %1 failed already earlier"))
            .arg(QString::fromUtf8(path))
            .arg(n)
            .warning();
    }
    if (n != nextFrame) {
        const int64_t timestamp = scaled(n, timestampMultiplier, timestampDivisor != 0 ? timestampDivisor : 1);
        const int code = av_seek_frame(clip.context, videoStream->index, timestamp, 0);
        if (code < 0) {
            // The demuxer's position is unknown after a failed seek, so the next load must seek
            // again.
            loadedFrame = -1;
            nextFrame = -1;
            return ErrorMessage(translated("Failed to seek video: %1")).arg(ffmpegErrorText(code)).warning();
        }
    }
    loadedFrame = n;
    AVPacket* packet = av_packet_alloc();
    for (;;) {
        const int code = av_read_frame(clip.context, packet);
        if (code < 0) {
            av_packet_free(&packet);
            qCDebug(lcReaders) << "-----------";
            qCDebug(lcReaders) << "End of file";
            qCDebug(lcReaders) << "-----------";
            // Unlike a wrong packet size, a read error is forgotten, so the same frame can be
            // tried again.
            loadedFrame = -1;
            nextFrame = -1;
            metadataCodec.reset();
            return ErrorMessage(translated("Could not read frame 0 from %1: %2"))
                .arg(QString::fromUtf8(path))
                .arg(ffmpegErrorText(code))
                .warning();
        }
        if (packet->stream_index != videoStream->index) {
            av_packet_unref(packet);
            continue;
        }
        // Advanced even when the size turns out wrong, because the packet is consumed and the next
        // video packet is frame n + 1.
        nextFrame = n + 1;
        const int size = packet->size;
        if (size != sdiFrameBytes) {
            av_packet_free(&packet);
            metadataCodec.reset();
            return ErrorMessage(translated("Invalid SDI frame size: %1")).arg(size).warning();
        }
        frameData.resize(sdiFrameBytes);
        std::memcpy(frameData.data(), packet->data, sdiFrameBytes);
        av_packet_free(&packet);
        return openSdiFrame();
    }
}
