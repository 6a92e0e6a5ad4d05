#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <ostream>

// What a frame holds: size, channels and their arrangement, sample format, whether it is an
// OpenCL image or a buffer, and where it sits in a larger picture. A plain value.
class Dimensions
{
public:
    enum Layout : int32_t
    {
        Planar = 0,
        Packed = 1,
        BayerRGGB = 2,
        BayerGBRG = 3,
        BayerGRBG = 4,
        PlanarYUV = 5,
        PlanarYUV420 = 6,
        BayerRGB = 7,
    };
    enum SampleType : int32_t
    {
        UInt = 0,
        Int = 1,
        Float = 2,
    };

    Dimensions() = default;
    Dimensions(const Dimensions&) = default;
    Dimensions& operator=(const Dimensions&) = default;
    virtual ~Dimensions() = default;

    bool isDefined() const;
    bool isValid() const;
    bool operator==(const Dimensions& other) const;
    bool operator!=(const Dimensions& other) const { return !(*this == other); }
    bool sameFormat(const Dimensions& other) const;
    bool sameSampleFormat(const Dimensions& other) const;
    bool sameSize(const Dimensions& other) const;
    bool isBayer() const;
    int maxValue() const;
    int planeCount() const;
    size_t rowBytes() const;
    void clear();
    QString toString() const;
    void print() const;

    static const char* layoutName(int32_t layout);
    static const char* sampleTypeName(int32_t sampleType);

    int32_t width = -1;
    int32_t height = -1;
    int32_t channels = -1;
    int32_t layout = Planar;
    int32_t sampleType = UInt;
    int32_t image = 0;
    int32_t unnormalized = 0;
    int32_t containerBits = -1;
    int32_t bitDepth = -1;
    bool subframed = false;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
};

// Writes the value range, "[0-<maxValue>]".
std::ostream& operator<<(std::ostream& stream, const Dimensions& dimensions);
