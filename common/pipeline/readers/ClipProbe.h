#pragma once

#include "OpenedClip.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Inspection of camera clips through the FFmpeg layer: lengths, rates, sizes, the camera-clip test
// and the frames that carry camera metadata. The path forms open the clip themselves, pass an open
// failure on unchanged and close it before returning.

// One SDI frame read from a clip: sdiFrameBytes bytes from malloc, or none with the error set.
struct ClipFrame
{
    struct Free
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    QString error;
    std::unique_ptr<uint8_t, Free> bytes;
};

template <class T>
struct Probed
{
    QString error;
    T value{};
};

struct FrameSize
{
    int width = 0;
    int height = 0;
};

// Frames of a video stream (for a raw SDI capture the count openClip set), duration of an audio
// stream in its time base.
Probed<int64_t> clipStreamLength(const OpenedClip& clip, AVMediaType type, int index);
Probed<int64_t> clipStreamLength(const QByteArray& path, AVMediaType type, int index);
// Frame rate of a video stream (real, else average), sample rate / 1 of an audio stream.
Probed<AVRational> clipRate(const OpenedClip& clip, AVMediaType type, int index);
Probed<AVRational> clipRate(const QByteArray& path, AVMediaType type, int index);
Probed<double> clipRateValue(const QByteArray& path, AVMediaType type, int index);
Probed<FrameSize> clipFrameSize(const QByteArray& path, AVMediaType type, int index);
// Channels of the first audio stream.
Probed<int> clipAudioChannelCount(const QByteArray& path);
// A camera MOV clip: 2 or 3 streams, V210 video of 1920 x 1080 in yuv422p10le, 24-bit PCM of at
// least 8 channels; streams of other codecs are not examined.
Probed<bool> checkCameraMov(AVFormatContext* context);
QString seekToStart(const OpenedClip& clip);
// The next video packet from the current position, which must be one whole SDI frame.
ClipFrame readFirstVideoFrame(const OpenedClip& clip);
ClipFrame readFirstVideoFrame(const QByteArray& path);
// From the start, the first frame whose metadata opens (clean or corrected), as it was before
// opening; no frame and no error when none does.
ClipFrame firstMetadataFrame(const OpenedClip& clip);
// A camera clip carries camera metadata: frames are passed over only while their signature is
// missing; a frame with the signature ends the check successfully whatever else is wrong with it.
QString verifyCameraClip(const OpenedClip& clip);
QString verifyCameraClip(const QByteArray& path);
