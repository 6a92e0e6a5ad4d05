#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Writes one DPX, TIFF or PNG image through libavcodec's encoder of that format, from samples
// laid out as FFmpeg's packed format holds them (RGB48 and grey16 as native 16-bit words, RGB24
// as bytes). An empty text on success.
class StillImageWriter
{
public:
    enum class Format
    {
        Dpx,
        Tiff,
        Png,
    };
    enum class Samples
    {
        Rgb48,  // three 16-bit samples per pixel
        Grey16, // one 16-bit sample per pixel
        Rgb24,  // three 8-bit samples per pixel
    };

    static QString write(const QString& path, Format format, Samples samples, int width, int height,
                         const std::vector<uint16_t>& values);
    // A deterministic test picture: value of sample c of pixel (x, y) of image seed, below 2^bits.
    static uint16_t sample(int x, int y, int c, int seed, int bits);
    static std::vector<uint16_t> picture(int width, int height, int channels, int seed, int bits);
};
