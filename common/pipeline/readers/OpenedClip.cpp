/*
 * Opens clips through libavformat and wraps the format context so that one owner closes it.
 * openClip returns an OpenedClip holding either an error text or a context with its release
 * function; a move hands the context on and leaves the source without one. findStream passes on
 * the error of the clip it is given, so a caller can chain the two calls and check just the last
 * text. Raw captures do not describe themselves, so openClip supplies their picture format and
 * frame count.
 */
#include "OpenedClip.h"

#include "ErrorMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("FFmpeg", text);
}

void releaseNothing(AVFormatContext*) {}

bool endsWith(const QByteArray& name, const char* suffix)
{
    return name.endsWith(QByteArray(suffix));
}

} // namespace

// Without a context the given function is dropped, so failure results can pass null for it.
OpenedClip::OpenedClip(QString error, AVFormatContext* context, Release release)
    : error(std::move(error))
    , context(context)
    , release(context ? release : &releaseNothing)
{
}

// The source loses its context, so only the new object releases it.
OpenedClip::OpenedClip(OpenedClip&& other) noexcept
    : error(std::move(other.error))
    , context(std::exchange(other.context, nullptr))
    , release(std::exchange(other.release, &releaseNothing))
{
}

OpenedClip& OpenedClip::operator=(OpenedClip&& other) noexcept
{
    // Assigning a clip to itself would otherwise close the context it is meant to keep. The old
    // context is released before the new one is taken over.
    if (this != &other) {
        if (context && release) {
            release(context);
        }
        error = std::move(other.error);
        context = std::exchange(other.context, nullptr);
        release = std::exchange(other.release, &releaseNothing);
    }
    return *this;
}

OpenedClip::~OpenedClip()
{
    if (context && release) {
        release(context);
    }
}

QString OpenedClip::fileName() const
{
    return context && context->url ? QString::fromUtf8(context->url) : QString();
}

bool initFFmpeg()
{
    // FFmpeg 5 registers its formats and codecs itself and locks internally, so there is neither
    // a registration nor a lock manager to install; only the log level is ours to set.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
    return true;
}

bool isRawSdiFile(const QByteArray& fileName)
{
    return endsWith(fileName, ".ixaraw") || endsWith(fileName, ".ixaexb");
}

// Clears only its own copy of the pointer; the caller's still holds the old address afterwards and
// must not be used.
void closeClip(AVFormatContext* context)
{
    if (!context) {
        return;
    }
    // avformat_close_input closes the I/O context that avformat_open_input opened and frees the rest.
    avformat_close_input(&context);
}

OpenedClip openClip(const QByteArray& path)
{
    initFFmpeg();
    const QString name = QString::fromUtf8(path);
    AVDictionary* options = nullptr;
    AVFormatContext* context = nullptr;
    const AVInputFormat* format = nullptr;
    const bool raw = isRawSdiFile(path);
    // One pixel takes two samples of two bytes, so a picture has 1920 x 720 x 4 = 5529600 bytes,
    // equal to sdiFrameBytes. MovReader relies on this when it checks the packet size.
    if (raw) {
        // 1920 x 720 samples of 10-bit 4:2:2 in 16-bit words are exactly one SDI frame's bytes.
        av_dict_set(&options, "video_size", "1920x720", 0);
        av_dict_set(&options, "pixel_format", "yuv422p10le", 0);
        av_dict_set_int(&options, "framerate", 30, 0);
        context = avformat_alloc_context();
        if (!context) {
            av_dict_free(&options);
            return OpenedClip(ErrorMessage(translated("Could not create format context for %1")).arg(name).warning(),
                              nullptr, nullptr);
        }
        format = av_find_input_format("rawvideo");
        if (!format) {
            // avformat_open_input has not run yet, so both the options and the context must be
            // freed by hand.
            av_dict_free(&options);
            avformat_free_context(context);
            return OpenedClip(ErrorMessage(translated("Could not find input format rawvideo")).warning(), nullptr,
                              nullptr);
        }
    }
    // On failure avformat_open_input frees the context itself.
    const int opened = avformat_open_input(&context, path.constData(), format, &options);
    // The call leaves the options it did not use in the dictionary, so it is freed after success
    // and failure alike.
    av_dict_free(&options);
    if (opened != 0) {
        return OpenedClip(
            ErrorMessage(translated("Could not open file '%1': %2")).arg(name).arg(ffmpegErrorText(opened)).warning(),
            nullptr, nullptr);
    }
    const int found = avformat_find_stream_info(context, nullptr);
    if (found < 0) {
        // The context is open by now but no OpenedClip owns it yet, so this path has to close it.
        closeClip(context);
        return OpenedClip(
            ErrorMessage(translated("Could not parse file %1: %2")).arg(name).arg(ffmpegErrorText(found)).warning(),
            nullptr, nullptr);
    }
    // A raw file states no frame count, so it comes from the size: 12000000 / 5529600 gives 2.
    if (raw && context->nb_streams > 0) {
        // A partial frame at the end is not a frame.
        context->streams[0]->nb_frames = QFileInfo(name).size() / sdiFrameBytes;
    }
    return OpenedClip(QString(), context, &closeClip);
}

std::pair<QString, AVStream*> findStream(const OpenedClip& clip, AVMediaType type, int index)
{
    if (!clip.error.isEmpty()) {
        return {clip.error, nullptr};
    }
    AVFormatContext* context = clip.context;
    if (!context) {
        return {ErrorMessage(translated("Did not find video stream in file %1")).arg(QString()).warning(), nullptr};
    }
    const QString name = clip.fileName();
    if (index >= 0) {
        if (unsigned(index) < context->nb_streams) {
            return {QString(), context->streams[index]};
        }
        return {ErrorMessage(translated("No stream %1 found in file %2")).arg(index).arg(name).warning(), nullptr};
    }
    if (isRawSdiFile(name.toUtf8()) && context->nb_streams > 0) {
        return {QString(), context->streams[0]};
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == type) {
            return {QString(), context->streams[i]};
        }
    }
    QString text;
    if (type == AVMEDIA_TYPE_VIDEO) {
        text = translated("Did not find video stream in file %1");
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        text = translated("Did not find audio stream in file %1");
    } else {
        text = translated("Did not find stream of type %1 in file %1");
    }
    // Every %1 is the file name, the one of the typeless text included.
    return {ErrorMessage(text).arg(name).warning(), nullptr};
}

QString ffmpegErrorText(int code)
{
    char buffer[64];
    // Zero filling and passing the size less one keep the text terminated, however long it is.
    std::memset(buffer, 0, sizeof(buffer));
    av_strerror(code, buffer, sizeof(buffer) - 1);
    return QString::fromUtf8(buffer, int(strnlen(buffer, sizeof(buffer))));
}
