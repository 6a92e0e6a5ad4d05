#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
}

// The thin layer over libavformat that the clip readers share: one-time set-up, opening camera MOV
// clips and raw SDI captures, finding a stream, and error codes as text. Every failure is an error
// text (logged at warning level) returned beside the value; an empty text means success.

// A clip opened by openClip: the format context it owns and the function that releases it.
// Movable, not copyable; used on the one thread of the reader that opened it.
struct OpenedClip
{
    using Release = void (*)(AVFormatContext*);

    OpenedClip() = default;
    OpenedClip(QString error, AVFormatContext* context, Release release);
    OpenedClip(OpenedClip&& other) noexcept;
    OpenedClip& operator=(OpenedClip&& other) noexcept;
    OpenedClip(const OpenedClip&) = delete;
    OpenedClip& operator=(const OpenedClip&) = delete;
    ~OpenedClip();

    // The file name the context was opened with, or an empty text.
    QString fileName() const;

    QString error;
    AVFormatContext* context = nullptr;
    Release release = nullptr;
};

// The size of one camera SDI frame: 1920 x 1080 v210 words.
constexpr int sdiFrameBytes = 5529600;

// Sets FFmpeg up once per process (logging at fatal level only); true on every call.
bool initFFmpeg();
// A raw SDI capture by its name: ".ixaraw" or ".ixaexb", case-sensitive.
bool isRawSdiFile(const QByteArray& fileName);
// path is UTF-8. A raw SDI capture is opened as raw video whose packets are whole SDI frames.
OpenedClip openClip(const QByteArray& path);
void closeClip(AVFormatContext* context);
// index 0 or more: that stream, whatever its type; -1: stream 0 of a raw SDI capture, else the
// first stream of the media type.
std::pair<QString, AVStream*> findStream(const OpenedClip& clip, AVMediaType type, int index);
QString ffmpegErrorText(int code);
