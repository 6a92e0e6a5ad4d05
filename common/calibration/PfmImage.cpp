/*
 * Decodes a one-channel PFM byte array into floats and gives out the values singly, in bulk or
 * packed as noise words. readPfm checks the header and compares the stated size with the data
 * before it allocates, so a failure leaves the image empty. The accessors rely on data holding
 * count() values whenever it is set, so width, height and data must change together.
 */
#include "PfmImage.h"

#include "CalibrationLogging.h"

#include <QDebug>
#include <QRegExp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

PfmImage::PfmImage(const PfmImage& other)
    : width(other.width)
    , height(other.height)
    , swapped(other.swapped)
{
    if (other.data && count() > 0) {
        data.reset(new float[size_t(count())]);
        std::memcpy(data.get(), other.data.get(), size_t(count()) * sizeof(float));
    }
}

PfmImage& PfmImage::operator=(const PfmImage& other)
{
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this image unchanged.
        PfmImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

float PfmImage::at(int column, int row) const
{
    // The index is computed in 64 bits and only the result is checked: at width 4, column -1 of
    // row 1 is index 3, the end of row 0.
    const int64_t index = int64_t(column) + int64_t(row) * int64_t(width);
    if (!data || index < 0 || index >= count()) {
        return 0.0f;
    }
    return data[size_t(index)];
}

bool PfmImage::copyTo(float* destination, int64_t count) const
{
    if (count == -1) {
        count = this->count();
    }
    if (!destination || !data || count < 0 || count > this->count()) {
        return false;
    }
    std::memcpy(destination, data.get(), size_t(count) * sizeof(float));
    return true;
}

int32_t PfmImage::packFixedPatternNoise(uint32_t* destination, int32_t capacity) const
{
    // An odd count leaves the last value unused.
    const int64_t n = count() / 2;
    if (!destination || !data || capacity < n) {
        return -1;
    }
    if (capacity > n) {
        qCDebug(lcCalibration) << "Caller expected" << capacity << "bytes, we have" << n << "bytes";
    }
    for (int64_t i = 0; i < n; ++i) {
        const float g = data[size_t(i)];
        const float o = data[size_t(n + i)];
        unsigned gain = 0;
        if (g < 0.96875f) {
            gain = 0;
        } else if (g > 1.03118896484375f) {
            gain = 1023;
        } else {
            // A gain step is 1/16384, and bit 9 marks gains from 1.0 up: 1.0 gives 512, 1.015625
            // gives 512 + 256 = 768, and 0.984375 gives 256. The limits above keep the remainder
            // below 512, clear of that bit.
            gain = (g >= 1.0f ? 512u : 0u) | unsigned(std::fmod(g, 0.03125f) * 16384.0f);
        }
        unsigned offset = 0;
        if (o < -1.984375f) {
            offset = 0xFF;
        } else if (o > 1.984375f) {
            offset = 0x7F;
        } else {
            // Sign and magnitude in steps of 1/64: 0.5 gives 32 and -0.5 gives 32 | 0x80 = 160.
            // The largest magnitude, 1.984375, gives 127.
            offset = unsigned(std::fabs(o) * 64.0f) | (o < 0.0f ? 0x80u : 0u);
        }
        destination[i] = (gain << 8) | offset;
    }
    return int32_t(n);
}

namespace {

// A decimal field of the header, refused when it does not fit an int32.
bool readDimension(const QString& text, int32_t& out)
{
    bool ok = false;
    // Parsed in 64 bits so that a size such as 4294967296 is seen as too large and does not wrap.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = int32_t(value);
    return true;
}

} // namespace

PfmImage readPfm(const QByteArray& bytes)
{
    PfmImage image;
    if (bytes.isEmpty()) {
        return image;
    }
    // The header is short; only its first bytes are looked at, as Latin-1.
    QRegExp header(QStringLiteral("Pf\\s(\\d+)\\s(\\d+)\\s([-+]?[0-9]*\\.?[0-9]+\\s)"));
    const QString head = QString::fromLatin1(bytes.constData(), std::min(bytes.size(), 1024));
    // The match must begin at the first byte. Latin-1 maps each byte to one character, so
    // matchedLength() also serves as the byte offset of the data.
    if (header.indexIn(head) != 0) {
        return image;
    }
    int32_t width = 0;
    int32_t height = 0;
    bool scaleOk = false;
    // The capture includes the single whitespace that ends the header, hence the trim.
    const double scale = header.cap(3).trimmed().toDouble(&scaleOk);
    if (!readDimension(header.cap(1), width) || !readDimension(header.cap(2), height) || !scaleOk) {
        return image;
    }
    // The sizes come from the file: they are compared with the data by division, so that no product
    // of them can overflow.
    const int64_t dataBytes = int64_t(bytes.size()) - int64_t(header.matchedLength());
    // For 4 x 3, 48 bytes are 12 values and pass. With 52 bytes, 13 / 4 is still 3, but the
    // remainder of 1 refuses them.
    if (width < 1 || height < 1 || dataBytes % 4 != 0 || dataBytes / 4 / width != height ||
        dataBytes / 4 % width != 0) {
        return image;
    }
    const int64_t values = dataBytes / 4;
    image.width = width;
    image.height = height;
    // In PFM a positive scale marks big-endian data, which is reversed below for a little-endian
    // host.
    image.swapped = scale > 0;
    image.data.reset(new float[size_t(values)]);
    const char* source = bytes.constData() + header.matchedLength();
    if (image.swapped) {
        for (int64_t i = 0; i < values; ++i) {
            char reversed[4] = {source[4 * i + 3], source[4 * i + 2], source[4 * i + 1], source[4 * i]};
            std::memcpy(&image.data[size_t(i)], reversed, 4);
        }
    } else {
        std::memcpy(image.data.get(), source, size_t(values) * 4);
    }
    return image;
}
