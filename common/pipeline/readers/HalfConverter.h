#pragma once

#include <Imath/half.h>
#include <OpenEXR/ImfForward.h>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;
class WritableFrame;

// Turns the half samples of an EXR image into a frame's samples: a same-size or 2:1 copy, nearest
// neighbour resampling into float frames, and bicubic scaling through swscale into 16-bit frames.
// The half buffer, the temporary picture and the scaling context are kept while their sizes stay.
// Used by one reader on its thread.
class HalfConverter
{
public:
    HalfConverter();
    virtual ~HalfConverter();
    HalfConverter(const HalfConverter&) = delete;
    HalfConverter& operator=(const HalfConverter&) = delete;

    // Points one HALF slice per channel into the interleaved buffer.
    QString setupFrameBuffer(Imf::InputFile& file, Imf::FrameBuffer& frameBuffer, int width, int height,
                             const std::vector<std::string>& channels);
    half* buffer(int width, int height, int channels);
    QString convert(const std::shared_ptr<WritableFrame>& frame, int step, bool scaling, float scale);
    // lroundf(value x scale), limited to 0 ... 65535 (negative values and NaN give 0).
    static void halfToUInt16(uint16_t* destination, const half* source, size_t count, float scale);
    QString resampleToFloat(const std::shared_ptr<WritableFrame>& frame);
    QString scaleToUInt16(const std::shared_ptr<WritableFrame>& frame, float scale);

private:
    // halfToUInt16 of every half bit pattern at the scale of the last 16-bit conversion.
    const uint16_t* uint16Table(float scale);

    std::vector<half> samples;
    std::vector<uint16_t> table;
    float tableScale = 0.0f;
    int imageWidth = 0;
    int imageHeight = 0;
    int channelCount = 0;
    int scaledWidth = 0;
    int scaledHeight = 0;
    AVFrame* picture = nullptr;
    SwsContext* scaler = nullptr;
};
