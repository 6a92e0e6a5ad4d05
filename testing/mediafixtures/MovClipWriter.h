#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Writes a QuickTime clip through libavformat's MOV muxer: a video stream whose packets are the
// given bytes (V210 1920 x 1080 for camera clips, or small raw RGB video), optionally PCM audio and
// a "timecode" tag (which the muxer writes as a timecode track). An empty text on success.
class MovClipWriter
{
public:
    enum class Video
    {
        V210,     // 1920 x 1080, yuv422p10le: packets are SDI frames
        RawRgb24, // 64 x 64 rgb24, packets of 12,288 bytes
    };
    enum class Audio
    {
        None,
        S24le,
        S16le,
    };

    Video video = Video::V210;
    Audio audio = Audio::S24le;
    int audioChannels = 8;
    // Empty: no timecode.
    QString timecode;
    // Frames per second: rate / rateDenominator.
    int rate = 30;
    int rateDenominator = 1;
    // Ticks per second of the video track; 0: the rate.
    int timeScale = 0;

    QString write(const QString& path, const std::vector<QByteArray>& videoPackets) const;
};
