/*
 * Answers questions about a frame description: whether it is filled in, whether two agree in size
 * or format, how many bytes a row takes, and how it reads as text. Size, channels and bit counts
 * start at -1, and isDefined is the gate the comparisons share, so an undefined value matches
 * nothing. The other calculations use the fields as they stand and expect a defined value.
 */
#include "Dimensions.h"

#include "PipelineComputeLogging.h"

#include <QDebug>

bool Dimensions::isDefined() const
{
    return width >= 0 && height >= 0 && bitDepth >= 0 && containerBits >= 0 && channels >= 0;
}

bool Dimensions::isValid() const
{
    // A 10-bit sample in 16 bits passes; 12 bits in a 12-bit container fails, since containers are
    // whole bytes.
    return isDefined() && containerBits >= bitDepth && containerBits % 8 == 0;
}

// Undefined values are unequal even to themselves, so operator!= is true for two default objects.
bool Dimensions::operator==(const Dimensions& other) const
{
    // image and unnormalized only say how the memory is bound, not what it holds.
    return isDefined() && other.isDefined() && width == other.width && height == other.height &&
           channels == other.channels && layout == other.layout && bitDepth == other.bitDepth &&
           containerBits == other.containerBits && sampleType == other.sampleType && xOffset == other.xOffset &&
           yOffset == other.yOffset && subframed == other.subframed;
}

bool Dimensions::sameFormat(const Dimensions& other) const
{
    return isDefined() && other.isDefined() && channels == other.channels && layout == other.layout;
}

bool Dimensions::sameSampleFormat(const Dimensions& other) const
{
    return isDefined() && other.isDefined() && bitDepth == other.bitDepth && containerBits == other.containerBits &&
           sampleType == other.sampleType;
}

bool Dimensions::sameSize(const Dimensions& other) const
{
    return isDefined() && other.isDefined() && width == other.width && height == other.height;
}

bool Dimensions::isBayer() const
{
    return layout == BayerRGGB || layout == BayerGBRG || layout == BayerGRBG || layout == BayerRGB;
}

int Dimensions::maxValue() const
{
    // Unsigned arithmetic: a shift by 32 wraps to 1 << 0 instead of being undefined.
    const uint32_t shift = static_cast<uint32_t>(bitDepth) % 32u;
    // Depth 10 gives 1024 - 1 = 1023; depth 32 gives shift 0 and so 0.
    return static_cast<int>((1u << shift) - 1u);
}

int Dimensions::planeCount() const
{
    return layout == Packed ? 1 : channels;
}

size_t Dimensions::rowBytes() const
{
    const int planes = planeCount();
    // Reached with zero channels in a layout other than Packed; avoids dividing by zero below.
    if (planes == 0) {
        return 0;
    }
    // Samples per row of one plane, widened before multiplying. Width 1920 with 3 channels in 16
    // bits gives 1920 * 3 * 2 = 11520 bytes when packed, and 3840 per plane when planar.
    const long long samples = static_cast<long long>(width) * channels / planes;
    return static_cast<size_t>(samples * containerBits / 8);
}

void Dimensions::clear()
{
    *this = Dimensions();
}

const char* Dimensions::layoutName(int32_t value)
{
    switch (value) {
    case Planar:
        return "Planar";
    case Packed:
        return "Packed";
    case BayerRGGB:
        return "BayerRGGB";
    case BayerGBRG:
        return "BayerGBRG";
    case BayerGRBG:
        return "BayerGRBG";
    case PlanarYUV:
        return "PlanarYUV";
    case PlanarYUV420:
        return "PlanarYUV420";
    case BayerRGB:
        return "BayerRGB";
    default:
        return "";
    }
}

const char* Dimensions::sampleTypeName(int32_t value)
{
    switch (value) {
    case UInt:
        return "UInt";
    case Int:
        return "Int";
    case Float:
        return "Float";
    default:
        return "";
    }
}

QString Dimensions::toString() const
{
    // Each arg call fills the lowest marker left, so the calls follow the numbers, not the text. A
    // result looks like "1920x1080+0+0 3x16bit UInt Packed, 10bit [0-1023]".
    return QStringLiteral("%1x%2+%8+%9 %3x%4bit %10 %7, %5bit [0-%6]")
        .arg(width)
        .arg(height)
        .arg(channels)
        .arg(containerBits)
        .arg(bitDepth)
        .arg(maxValue())
        .arg(QString::fromLatin1(layoutName(layout)))
        .arg(xOffset)
        .arg(yOffset)
        .arg(QString::fromLatin1(sampleTypeName(sampleType)));
}

void Dimensions::print() const
{
    qCDebug(lcPipelineCompute) << "Dimensions" << static_cast<const void*>(this) << toString()
                               << (subframed ? "subframed" : "");
}

std::ostream& operator<<(std::ostream& stream, const Dimensions& dimensions)
{
    return stream << "[0-" << dimensions.maxValue() << "]";
}
