#pragma once

#include <QString>
#include <cstdint>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// Writes one host image of float RGBA pixels (B, G, R, A as the stitcher's images hold them) to a
// 16-bit still image file through FFmpeg: ".png", ".tiff" or ".dpx" by the name's suffix, RGB
// DPX with 10-bit components. Used once per file on the calling thread: open, write, destroy, which
// finishes the file. Every failure raises StitcherException with code 6.
class ImageWriter
{
public:
    ImageWriter() = default;
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // alpha: four samples per pixel instead of three.
    void open(QString fileName, uint64_t width, uint64_t height, bool alpha);
    // width x height pixels of four floats, rows packed; values are clamped to [0, 1].
    bool write(const float* pixels);

    static int bitsPerPixel(AVCodecContext* context);
    static int paddedBitsPerPixel(AVCodecContext* context);

    // One float sample as the file stores it: clamped to [0, 1], scaled to 65535 and truncated.
    static uint16_t sampleValue(float value);

private:
    void packRgb48(const float* pixels);
    void packRgb48Swapped(const float* pixels);
    void packRgba64(const float* pixels);
    void packRgba64Swapped(const float* pixels);
    void pack(const float* pixels, int samples, bool bigEndian);

    AVFormatContext* formatContext = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;
    QString fileName;
    // The encoder, owned here: the stream only carries a copy of its parameters.
    AVCodecContext* codecContext = nullptr;
    // The trailer may only follow a header the muxer accepted.
    bool headerWritten = false;
};
